#pragma once
// A database file read with SQLite alone, as a tool of the agent would, and
// a file's bytes: what a test compares after the program is done with it.

#include <sqlite3.h>
#include <QByteArray>
#include <QFile>
#include <QString>

namespace testsupport {

// The first value of the statement's first row as it stands in the file for
// any other reader (a connection of its own, read-only): what a commit
// really stored. "(error: ...)" when the statement is refused.
inline QString StoredScalar(const QString& file, const char* sql) {
    sqlite3* h = nullptr;
    QString out;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &h, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        out = QStringLiteral("(error: %1)").arg(QString::fromUtf8(sqlite3_errmsg(h)));
        sqlite3_close(h);
        return out;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) != SQLITE_OK)
        out = QStringLiteral("(error: %1)").arg(QString::fromUtf8(sqlite3_errmsg(h)));
    else if (sqlite3_step(st) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

inline QString StoredScalar(const QString& file, const QString& sql) {
    return StoredScalar(file, sql.toUtf8().constData());
}

inline QByteArray bytesOf(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace testsupport
