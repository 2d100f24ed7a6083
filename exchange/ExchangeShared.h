#pragma once
// What the receive and the send share of their writes into a database: the
// bulk bracket and a transaction rolled back unless committed.

#include "datalib/Database.h"

namespace exchange {

// Ends the bulk bracket of a receive on every path out of it. Meanwhile the
// commits do not wait for the disk: what a power cut loses of them is only
// rows that the next receive brings again, since the versions that say what
// was received are written after them (and a commit is never kept without
// those before it); the end of the bracket forces them all onto the disk.
struct BulkBracket {
    explicit BulkBracket(datalib::Database& db) : db_(db) {
        db_.BeginUpdate();
        try {
            db_.BeginBulkWrite();
        } catch (...) {
            db_.EndUpdate();
            throw;
        }
    }
    ~BulkBracket() {
        db_.EndUpdate();
        try {
            // A stop or a failure is served at once: the log it leaves is
            // copied by the next commits.
            db_.EndBulkWrite(done_);
        } catch (...) {
            // The next commit of the file waits for the disk again.
        }
    }
    void done() { done_ = true; }
    datalib::Database& db_;
    bool done_ = false;
};

// A local transaction rolled back unless committed.
struct Transaction {
    explicit Transaction(datalib::Database& db) : db_(db) { db_.BeginTrans(); }
    ~Transaction() {
        if (open_) try {
                db_.Rollback();
            } catch (...) {
            }
    }
    void commit() {
        db_.CommitTrans();
        open_ = false;
    }
    void rollback() {
        open_ = false;
        db_.Rollback();
    }
    // Commits what is written so far and goes on in a new transaction.
    void commitAndGoOn() {
        db_.CommitTrans();
        db_.BeginTrans();
    }
    datalib::Database& db_;
    bool open_ = true;
};

}  // namespace exchange
