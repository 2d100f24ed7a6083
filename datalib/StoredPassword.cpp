/*
 * Computes and checks the salted, iterated SHA-256 hash kept in a file's "_Accesso" table. check
 * first looks the table up in sqlite_master, then reads its first row. Before hashing the
 * candidate password, it refuses a salt size, hash size or round count other than what the program
 * writes.
 */
#include "datalib/StoredPassword.h"

#include <sqlite3.h>
#include <QCryptographicHash>

namespace datalib::storedpassword {

namespace {

// A file asking for more rounds than this (a count of its own making) is
// refused before any hashing: 2147483647 rounds would take about an hour.
constexpr int kMaxHashRounds = 20000;
constexpr int kHashBytes = 32;

// The one row of the statement: SQLITE_ROW, SQLITE_DONE or the failure.
struct Statement {
    // sqlite3_finalize accepts a null statement, so a failed prepare leaves nothing to clean up.
    sqlite3_stmt* st = nullptr;
    ~Statement() { sqlite3_finalize(st); }
};

}  // namespace

QByteArray hash(const QByteArray& salt, const QString& password, int rounds) {
    QByteArray h = salt + password.toUtf8();
    // Each round hashes the salt again in front of the previous result; at 2000 rounds a password
    // costs 2000 SHA-256 computations.
    for (int i = 0; i < rounds; ++i) h = QCryptographicHash::hash(salt + h, QCryptographicHash::Sha256);
    return h;
}

Check check(sqlite3* db, const QString& password) {
    const auto failed = [db] { return Check{Verdict::Failed, sqlite3_extended_errcode(db)}; };
    {
        Statement s;
        if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' AND name='_Accesso'",
                               -1, &s.st, nullptr) != SQLITE_OK)
            return failed();
        const int rc = sqlite3_step(s.st);
        // A missing table is no failure: the file is simply not one of the program's.
        if (rc == SQLITE_DONE) return {Verdict::NoTable};
        if (rc != SQLITE_ROW) return failed();
    }
    Statement q;
    if (sqlite3_prepare_v2(db, "SELECT Sale, Impronta, Iterazioni FROM _Accesso LIMIT 1", -1, &q.st,
                           nullptr) != SQLITE_OK)
        return failed();
    const int rc = sqlite3_step(q.st);
    // A table with no row says nothing about any password and is treated like no table.
    if (rc == SQLITE_DONE) return {Verdict::NoTable};
    if (rc != SQLITE_ROW) return failed();
    // A round count stored as anything but an integer becomes -1 and fails the range check below.
    const qint64 rounds = sqlite3_column_type(q.st, 2) == SQLITE_INTEGER ? sqlite3_column_int64(q.st, 2) : -1;
    const int saltBytes = sqlite3_column_bytes(q.st, 0);
    const int hashBytes = sqlite3_column_bytes(q.st, 1);
    if (rounds < 1 || rounds > kMaxHashRounds || saltBytes != kSaltBytes || hashBytes != kHashBytes)
        return {Verdict::NotValid};
    const QByteArray salt(static_cast<const char*>(sqlite3_column_blob(q.st, 0)), saltBytes);
    const QByteArray stored(static_cast<const char*>(sqlite3_column_blob(q.st, 1)), hashBytes);
    return {hash(salt, password, int(rounds)) == stored ? Verdict::Matches : Verdict::Wrong};
}

}  // namespace datalib::storedpassword
