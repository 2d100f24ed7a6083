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

void Connection::endRecording() {
    if (session_) sqlite3session_delete(session_);
    session_ = nullptr;
}

}  // namespace datalib
