#include "datalib/ReadOnlyFile.h"

#include <sqlite3.h>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace datalib {

namespace {
// A file kept busy by another program is waited for this long at most.
constexpr int kBusyMs = 2000;
}  // namespace

ReadOnlyFile::ReadOnlyFile(const QString& path) {
    // A reader of a file in WAL mode makes its log and shared memory beside
    // it when they are not there. Without a log there is nothing but the
    // file to read: it is read as a file nobody changes, which makes none.
    // With a log, the shared memory made to read it goes again at the end.
    const bool withLog = QFileInfo::exists(path + QStringLiteral("-wal"));
    const QString shm = path + QStringLiteral("-shm");
    if (withLog && !QFileInfo::exists(shm)) madeShm_ = shm;
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded() +
                           (withLog ? QByteArrayLiteral("?mode=ro") : QByteArrayLiteral("?immutable=1"));
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(uri.constData(), &db,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        error_ = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        if (!madeShm_.isEmpty()) QFile::remove(madeShm_);
        return;
    }
    db_ = db;
    sqlite3_busy_timeout(db_, kBusyMs);
    // As every file the program opens: its own definitions run nothing.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
}

ReadOnlyFile::~ReadOnlyFile() {
    if (db_) sqlite3_close(db_);
    if (!madeShm_.isEmpty()) QFile::remove(madeShm_);
}

QStringList ReadOnlyFile::column(const QString& sql) {
    QStringList out;
    if (!db_) return out;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    if (rc == SQLITE_DONE) {
        error_.clear();
        return out;
    }
    error_ = QString::fromUtf8(sqlite3_errmsg(db_));
    return {};
}

ReadOnlyFile::Rows ReadOnlyFile::rows(const QString& sql, const std::vector<SqlValue>& params) {
    Rows out;
    if (!db_) return out;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &st, nullptr);
    if (rc == SQLITE_OK) rc = bindSqlValues(st, params);
    if (rc == SQLITE_OK) {
        const int n = sqlite3_column_count(st);
        for (int c = 0; c < n; ++c) out.columns << QString::fromUtf8(sqlite3_column_name(st, c));
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            std::vector<SqlValue>& row = out.values.emplace_back();
            row.reserve(size_t(n));
            for (int c = 0; c < n; ++c) row.push_back(columnSqlValue(st, c));
        }
    }
    if (rc == SQLITE_DONE) {
        sqlite3_finalize(st);
        error_.clear();
        return out;
    }
    error_ = QString::fromUtf8(sqlite3_errmsg(db_));
    sqlite3_finalize(st);
    return {};
}

}  // namespace datalib
