#pragma once
// Archives moved outside the online exchange: an exported archive (a
// database file of ours) read into the current view's table, and the current
// view written out as a new archive.

#include "platform/Paths.h"

#include <QString>

#include <memory>

namespace datalib {
class Database;
class DataSource;
class Engine;
class itfProgress;
}  // namespace datalib

namespace exchange {

// An archive chosen for an import, opened from a private copy in the
// program's data folder (the chosen file is never written) with the local definitions: first without a
// password, then with the agent's. Raises with an Italian description.
class ImportArchive {
  public:
    ImportArchive(const QString& file, datalib::Database& local, const QString& agentPassword);
    ~ImportArchive();
    ImportArchive(const ImportArchive&) = delete;
    ImportArchive& operator=(const ImportArchive&) = delete;

    // True when the file held the table.
    bool HasTable(const QString& table) const;
    std::shared_ptr<datalib::DataSource> Rows(const QString& table) const;
    void Close();

  private:
    platform::WorkFolder dir_{platform::kImportWorkFolders};
    std::unique_ptr<datalib::Engine> engine_;
    std::shared_ptr<datalib::Database> db_;
};

// Copies every row of `source` (with its child rows) into `target`'s table in
// one transaction of `local`: committed only when the copy ran to its end;
// a failure or a stop rolls it back. True when committed.
bool ImportRows(datalib::Database& local, datalib::DataSource& source, datalib::DataSource& target,
                datalib::itfProgress* progress);

// Why an archive may not be saved at `file` while `local` is open, in
// Italian; empty when it may. The name is followed through its links, as
// every file the program writes: the file at their end must not be the open
// database's nor one of its companions (its log, its shared memory, its
// journal: by what they are, or by name when they are not there yet), nor
// a file the program holds open; and no companion of another database may
// lie beside it (it would be read with the archive; the program does not
// remove what it did not make).
QString ArchiveTargetRefusal(const datalib::Database& local, const QString& file);

// Writes the rows of `view` with their child rows and the rows they refer to
// into a new archive `file` (no password, one file without a log beside it),
// made under a name of its own beside it and moved onto the name once whole:
// the name holds the old archive or the new one, never a part. A name that
// is a link keeps it: the file at its end is replaced. The archive holds no
// other table and no row of its own; the view keeps its current row. False
// when stopped (no file is left). Raises on failure, also when the file
// being made is removed or renamed meanwhile (nothing is left then either),
// and, before anything is written, when the name is refused
// (ArchiveTargetRefusal, with the view's database).
bool ExportView(datalib::DataSource& view, const QString& file, datalib::itfProgress* progress);

}  // namespace exchange
