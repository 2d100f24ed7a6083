#pragma once
// A database file read without writing anything to it: opened for reading
// alone, its log read as it stands and never copied into the file; the
// shared memory SQLite makes beside it to read a log goes again at the end. What the start reads of a file
// before it decides to open it (the agent's file beside a rescue copy, a mark left by an earlier version),
// when a log lying at the file's name may not even be the file's own.

#include "datalib/SqlValue.h"

#include <QString>
#include <QStringList>
#include <vector>

struct sqlite3;

namespace datalib {

class ReadOnlyFile {
  public:
    // Never raises: a file that cannot be opened says why in error().
    explicit ReadOnlyFile(const QString& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool isOpen() const { return db_ != nullptr; }
    // SQLite's handle of the file, for a reading of its own; null when not open.
    sqlite3* handle() const { return db_; }
    // Why the file could not be opened or the last statement read (SQLite's
    // words); empty when it could.
    const QString& error() const { return error_; }
    // The first column of every row of the statement, as text; empty, with
    // error() set, when the statement fails.
    QStringList column(const QString& sql);

    // What a statement read: the names of its columns and every row's values
    // as the file stores them.
    struct Rows {
        QStringList columns;
        std::vector<std::vector<SqlValue>> values;
    };
    // Every row of the statement, ?1..?n bound to `params`; empty, with
    // error() set, when the statement fails.
    Rows rows(const QString& sql, const std::vector<SqlValue>& params = {});

  private:
    sqlite3* db_ = nullptr;
    QString error_;
    QString madeShm_;  // the shared memory made by this reading, removed at the end
};

}  // namespace datalib
