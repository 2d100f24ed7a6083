// The connection's transactions: the program's levels as savepoints that
// follow what SQLite holds, the library's own operations, and the bulk
// bracket of a long run of commits with the indexes set aside meanwhile.

#include "datalib/Connection.h"

#include "datalib/Errors.h"

#include <sqlite3.h>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>

#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>
#endif

namespace datalib {

void Connection::beginTrans(bool copyMovedFile) {
    followSQLite();
    if (transLevel_ == 0 && copyMovedFile) guardWrite();
    exec(QStringLiteral("SAVEPOINT zt%1").arg(transLevel_ + 1));
    ++transLevel_;
}

bool Connection::transactionLost() const { return db_ && sqlite3_get_autocommit(db_) != 0; }

int Connection::transLevel() const { return transactionLost() ? 0 : transLevel_; }

bool Connection::followSQLite() {
    if (transLevel_ == 0 || !transactionLost()) return false;
    lostLevels_ += transLevel_;
    transLevel_ = 0;
    touchData();
    transactionEnded();
    return true;
}

void Connection::endFailedOutermost() {
    // A failed commit has lost the writes, but SQLite may still show the
    // transaction open (the savepoint, with nothing under it): a later commit
    // would "succeed" and store nothing, and every transaction begun
    // meanwhile would nest in it.
    if (db_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (db_ && !sqlite3_get_autocommit(db_)) return;  // still held (a statement of a read left open)
    transLevel_ = 0;
    touchData();
    transactionEnded();
}

void Connection::raiseLost() const {
    throw errors::make(errors::Transaction,
                       QStringLiteral("Le modifiche al database \"%1\" sono state annullate dopo un "
                                      "errore e non sono state salvate.")
                           .arg(QFileInfo(path_).fileName()));
}

void Connection::commitTrans() {
    if (followSQLite() || (transLevel_ == 0 && lostLevels_ > 0)) {
        --lostLevels_;
        raiseLost();
    }
    if (transLevel_ == 0)
        throw errors::make(errors::Transaction, QStringLiteral("Nessuna transazione aperta da confermare."));
    try {
        exec(QStringLiteral("RELEASE SAVEPOINT zt%1").arg(transLevel_));
    } catch (...) {
        if (transLevel_ == 1)
            endFailedOutermost();
        else if (followSQLite())
            --lostLevels_;
        throw;
    }
    --transLevel_;
    if (transLevel_ == 0 && bulkSync_) startLogWriteback();
    transactionEnded();
}

int Connection::setIndexesAside(const QString& table) {
    if (bulkDepth_ == 0 || transLevel_ == 0 || !db_) return 0;
    std::vector<AsideIndex> found;
    {
        Statement st = prepare(
            QStringLiteral("SELECT l.name, m.sql FROM pragma_index_list(?1) AS l JOIN sqlite_master AS m ON "
                           "m.type = 'index' AND m.name = l.name WHERE NOT l.\"unique\" AND l.origin = 'c' "
                           "AND m.sql IS NOT NULL"));
        st.bind(1, SqlValue(table));
        while (st.step()) found.push_back({st.text(0), st.text(1)});
    }
    for (const AsideIndex& index : found) {
        exec(QStringLiteral("DROP INDEX %1").arg(sqlIdent(index.name)));
        aside_.push_back(index);
    }
    return int(found.size());
}

bool Connection::indexThere(const QString& name) {
    return !std::holds_alternative<std::monostate>(
        scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1"), {name}));
}

void Connection::restoreIndexes() {
    // Each made again only where it is missing: a fill undone before its
    // first commit took the drop back with it.
    for (const AsideIndex& index : aside_)
        if (!indexThere(index.name)) exec(index.sql);
    // Made inside a transaction, an index is undone with it: it is known to
    // stay once no transaction is open.
    if (transLevel_ == 0) aside_.clear();
}

void Connection::restoreIndexesLater() {
    if (aside_.empty()) return;
    const std::weak_ptr<int> alive = alive_;
    QTimer::singleShot(0, [this, alive] {
        if (alive.expired() || !db_ || transLevel_ > 0 || bulkDepth_ > 0) return;
        try {
            restoreIndexes();
        } catch (...) {
            // Made by the next bracket, or by the next opening of the file.
        }
    });
}

void Connection::startLogWriteback() {
#ifdef __linux__
    if (logFd_ < 0) {
        const char* file = sqlite3_db_filename(db_, "main");
        if (!file || !*file) return;
        logFd_ = ::open((QByteArray(file) + "-wal").constData(), O_RDONLY | O_CLOEXEC);
        if (logFd_ < 0) return;
    }
    // Only a start: nothing waits for the disk here. SQLite locks the file
    // and its shared memory, never its log, so that closing this descriptor
    // of the log takes no lock of its own away.
    ::sync_file_range(logFd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

void Connection::closeLog() {
    if (logFd_ >= 0) ::close(logFd_);
    logFd_ = -1;
}

void Connection::rollbackTrans() {
    // Already undone by SQLite itself: only our level goes.
    if (followSQLite() || (transLevel_ == 0 && lostLevels_ > 0)) {
        --lostLevels_;
        return;
    }
    // Nothing open, nothing to undo: a commit that failed has undone its
    // transaction already (its holder's clean-up comes here after it).
    if (transLevel_ == 0) return;
    try {
        exec(QStringLiteral("ROLLBACK TO SAVEPOINT zt%1; RELEASE SAVEPOINT zt%1").arg(transLevel_));
    } catch (...) {
        if (transLevel_ == 1) {
            endFailedOutermost();
            if (transLevel_ == 0) return;  // undone whole all the same
        } else if (followSQLite()) {
            --lostLevels_;
            return;
        }
        throw;
    }
    --transLevel_;
    touchData();
    transactionEnded();
}

int Connection::connectTransactionEnd(std::function<void()> observer) {
    transactionEnd_.emplace(++nextObserver_, std::move(observer));
    return nextObserver_;
}

void Connection::disconnectTransactionEnd(int id) { transactionEnd_.erase(id); }

void Connection::beginBulkWrite() {
    if (bulkDepth_ == 0 && transLevel_ == 0 && db_) try {
            restoreIndexes();
        } catch (...) {
            // Made by the next opening of the file.
        }
    if (bulkDepth_++ > 0 || bulkSync_ || transLevel_ > 0 || !db_) return;
    // Outside a transaction only: SQLite keeps the level of a transaction.
    // Marked first, so that a switch half made is undone as well.
    bulkSync_ = true;
    try {
        exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        checkpointFrames_ = 0;
    } catch (...) {
        --bulkDepth_;
        try {
            endBulkSync();
        } catch (...) {
            // Tried again at the end of the next transaction.
        }
        throw;
    }
}

void Connection::endBulkWrite(bool copyLog) {
    if (bulkDepth_ == 0) return;
    bulkCopyLog_ = bulkCopyLog_ && copyLog;
    if (--bulkDepth_ > 0) return;
    // A fill that stopped or failed is served at once: its indexes are made
    // again when events run next.
    if (transLevel_ == 0) try {
            aside_.erase(std::remove_if(aside_.begin(), aside_.end(),
                                        [this](const AsideIndex& index) { return indexThere(index.name); }),
                         aside_.end());
        } catch (...) {
            // Looked at again when they are made.
        }
    restoreIndexesLater();
    if (transLevel_ == 0) endBulkSync();
}

void Connection::endBulkSync() {
    if (!bulkSync_ || !db_ || !sqlite3_get_autocommit(db_)) return;
    exec(QStringLiteral("PRAGMA synchronous=FULL"));
    checkpointFrames_ = 1000;
    bulkSync_ = false;
    closeLog();
    const bool copyLog = bulkCopyLog_;
    bulkCopyLog_ = true;
    if (!copyLog || moved_) return;
    // The checkpoint forces the log onto the disk before it copies it, and
    // then empties it (the run made it several times the file's size). It
    // waits for nobody: a reader of another connection may leave the rest to
    // the next commits.
    sqlite3_busy_timeout(db_, 0);
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(db_, kBusyMs);
}

void Connection::transactionEnded() {
    if (transLevel_ > 0) return;
    endRecording();
    if (bulkSync_ && bulkDepth_ == 0) try {
            endBulkSync();
        } catch (...) {
            // Tried again at the end of the next transaction.
        }
    const auto observers = transactionEnd_;
    for (const auto& [id, observer] : observers) observer();
}

int Connection::beginOperation() {
    if (db_ && sqlite3_get_autocommit(db_)) guardWrite();
    const int id = ++nextOp_;
    opOutermost_ = db_ && sqlite3_get_autocommit(db_);
    prepare(QStringLiteral("SAVEPOINT zop")).run();
    return id;
}

void Connection::endOperation(int, bool commit) {
    if (!db_) return;
    if (transactionLost()) {
        // SQLite undid the operation with the whole transaction.
        touchData();
        if (commit)
            throw errors::make(errors::Transaction,
                               QStringLiteral("Le modifiche al database \"%1\" sono state annullate dopo un "
                                              "errore e non sono state salvate.")
                                   .arg(QFileInfo(path_).fileName()));
        return;
    }
    if (commit) {
        try {
            prepare(QStringLiteral("RELEASE SAVEPOINT zop")).run();
        } catch (...) {
            // The commit of an operation outside a transaction failed (a
            // full disk): its writes are lost, and SQLite may still show
            // the savepoint open; it goes, or every later operation would
            // nest in it and never reach the file.
            if (opOutermost_ && !sqlite3_get_autocommit(db_))
                sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            touchData();
            throw;
        }
    } else {
        prepare(QStringLiteral("ROLLBACK TO SAVEPOINT zop")).run();
        prepare(QStringLiteral("RELEASE SAVEPOINT zop")).run();
        touchData();
    }
}

}  // namespace datalib
