// The changes of the outermost transaction, recorded by SQLite's session
// extension, so that what a transaction held can be written again into
// another one: one that a full disk refused to commit, or the copy of a
// file that moved while the transaction was open.

// The session interface of the SQLite library (built with it, as Debian's).
#define SQLITE_ENABLE_SESSION 1
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include <sqlite3.h>

#include "datalib/Connection.h"

#include "datalib/Errors.h"

namespace datalib {

void Connection::recordChanges() {
    if (session_ || !db_) return;
    int rc = sqlite3session_create(db_, "main", &session_);
    if (rc == SQLITE_OK) rc = sqlite3session_attach(session_, nullptr);
    if (rc != SQLITE_OK) {
        endRecording();
        raise(rc, QStringLiteral("registrazione delle modifiche"));
    }
}

QByteArray Connection::recordedChanges() {
    if (!session_) return {};
    int size = 0;
    void* data = nullptr;
    const int rc = sqlite3session_changeset(session_, &size, &data);
    QByteArray changes;
    if (rc == SQLITE_OK && data) changes = QByteArray(static_cast<const char*>(data), size);
    sqlite3_free(data);
    if (rc != SQLITE_OK) raise(rc, QStringLiteral("registrazione delle modifiche"));
    return changes;
}

void Connection::applyChanges(const QByteArray& changes) {
    if (changes.isEmpty()) return;
    const auto onConflict = [](void*, int conflict, sqlite3_changeset_iter*) {
        return conflict == SQLITE_CHANGESET_DATA || conflict == SQLITE_CHANGESET_CONFLICT
                   ? SQLITE_CHANGESET_REPLACE
                   : SQLITE_CHANGESET_OMIT;
    };
    const int rc = sqlite3changeset_apply(db_, int(changes.size()), const_cast<char*>(changes.constData()),
                                          nullptr, onConflict, nullptr);
    touchData();
    if (rc != SQLITE_OK) raise(sqlite3_extended_errcode(db_), QStringLiteral("ripristino delle modifiche"));
}

namespace {

SqlValue valueOf(sqlite3_value* v) {
    switch (v ? sqlite3_value_type(v) : SQLITE_NULL) {
        case SQLITE_INTEGER:
            return qint64(sqlite3_value_int64(v));
        case SQLITE_FLOAT:
            return sqlite3_value_double(v);
        case SQLITE_TEXT:
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                                     sqlite3_value_bytes(v));
        default:
            return {};
    }
}

}  // namespace

std::vector<Connection::ChangedRow> Connection::changedRows(const QByteArray& changes) {
    std::vector<ChangedRow> rows;
    if (changes.isEmpty()) return rows;
    sqlite3_changeset_iter* it = nullptr;
    int rc = sqlite3changeset_start(&it, int(changes.size()), const_cast<char*>(changes.constData()));
    QHash<QString, QStringList> columnsOf;
    while (rc == SQLITE_OK && sqlite3changeset_next(it) == SQLITE_ROW) {
        const char* table = nullptr;
        int count = 0, op = 0;
        rc = sqlite3changeset_op(it, &table, &count, &op, nullptr);
        if (rc != SQLITE_OK) break;
        unsigned char* key = nullptr;
        sqlite3changeset_pk(it, &key, nullptr);
        ChangedRow row;
        row.table = QString::fromUtf8(table);
        row.kind = op == SQLITE_INSERT   ? ChangedRow::Kind::Inserted
                   : op == SQLITE_DELETE ? ChangedRow::Kind::Deleted
                                         : ChangedRow::Kind::Updated;
        // The changes hold the columns by position, as the table declares them.
        QStringList& columns = columnsOf[row.table];
        if (columns.isEmpty()) {
            Statement st = prepare(QStringLiteral("SELECT name FROM pragma_table_info(?1)"));
            st.bind(1, row.table);
            while (st.step()) columns << st.text(0);
        }
        for (int c = 0; c < count && c < columns.size(); ++c) {
            sqlite3_value* value = nullptr;
            if (op == SQLITE_DELETE || (op == SQLITE_UPDATE && key && key[c]))
                sqlite3changeset_old(it, c, &value);
            else
                sqlite3changeset_new(it, c, &value);
            // An updated row holds only the columns it changed (and its key).
            if (value) row.values.emplace_back(columns.at(c), valueOf(value));
        }
        rows.push_back(std::move(row));
    }
    const int end = sqlite3changeset_finalize(it);
    if (rc == SQLITE_OK) rc = end;
    if (rc != SQLITE_OK) raise(rc, QStringLiteral("lettura delle modifiche"));
    return rows;
}

void Connection::endRecording() {
    if (session_) sqlite3session_delete(session_);
    session_ = nullptr;
}

}  // namespace datalib
