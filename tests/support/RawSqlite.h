#pragma once
// A database file read with SQLite alone, as a tool of the agent would, and
// a file's bytes: what a test compares after the program is done with it.

#include <sqlite3.h>
#include <QByteArray>
#include <QFile>
#include <QString>

namespace testsupport {

// The first value of the first row of a query on the file, opened read-only
// (empty when there is none).
inline QString rawScalar(const QString& file, const QString& sql) {
    sqlite3* h = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &st, nullptr);
    QString out;
    if (st && sqlite3_step(st) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

inline QByteArray bytesOf(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace testsupport
