#pragma once
// The open SQLite file behind an engine: prepared statements kept for reuse,
// the mapping of SQLite failures to the library's errors, and the nesting of
// transactions as savepoints.
//
// Its work is spread by job: Connection.cpp opens and closes the file, keeps
// the statements and times them; Statement.cpp binds and steps one;
// ConnectionTransactions.cpp holds the transactions, the library's operations
// and the bulk bracket; ConnectionMoved.cpp the file moved under its name.

#include "core/Variant.h"
#include "datalib/MovedFile.h"
#include "datalib/SqlValue.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_session;

namespace datalib {

class Connection;
class itfProgress;

// A table or column name as an SQL identifier: between double quotes.
inline QString sqlIdent(const QString& name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

// A prepared statement borrowed from the connection's cache; reset and given
// back when it goes out of scope.
class Statement {
  public:
    Statement() = default;
    Statement(Connection* owner, sqlite3_stmt* stmt, bool cached)
        : owner_(owner), stmt_(stmt), cached_(cached) {}
    Statement(Statement&& o) noexcept { *this = std::move(o); }
    Statement& operator=(Statement&& o) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    sqlite3_stmt* handle() const { return stmt_; }

    // Binds ?1..?n; values beyond the statement's parameters are skipped.
    Statement& bind(const std::vector<SqlValue>& values, int first = 1);
    Statement& bind(int index, const SqlValue& value);
    // True while a row is there; raises the library's error on failure.
    bool step();
    // Runs to the end.
    void run();

    int columnCount() const;
    bool isNull(int col) const;
    qint64 int64(int col) const;
    double real(int col) const;
    QString text(int col) const;
    QString columnName(int col) const;
    int columnType(int col) const;

  private:
    Connection* owner_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    bool cached_ = false;
    std::vector<std::unique_ptr<char[]>> texts_;  // bound without a copy of SQLite's
};

// A read left open between calls on the connection (the rest of a long
// keyset, read as it is needed). The connection has it finish before
// anything changes the data or the transaction, and before it closes, so a
// pending read never sees a change half made.
class PendingRead {
  public:
    virtual void finishRead() = 0;

  protected:
    ~PendingRead() = default;
};

class Connection {
  public:
    // Opens an existing file (create False) or makes a new one; WAL with
    // synchronous FULL, so a commit that returned is on disk.
    Connection(const QString& path, bool create);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const QString& path() const { return path_; }
    bool isOpen() const { return db_ != nullptr; }
    void close();
    sqlite3* handle() const { return db_; }

    // A statement for the SQL, taken from the cache when it is there and not
    // in use (hooks may run the same statement while an outer one steps).
    Statement prepare(const QString& sql);
    // Runs one or more statements without results.
    void exec(const QString& sql);
    // One value of the first row, Null when there is none.
    SqlValue scalar(const QString& sql, const std::vector<SqlValue>& params = {});
    // SQLite's integrity check of the whole file: empty when it is sound,
    // otherwise the first problem it names.
    QString integrityProblem();

    // Raises the library's error for an SQLite result code.
    [[noreturn]] void raise(int rc, const QString& context) const;

    // The program's transactions, nested as savepoints. The level counted
    // always follows what SQLite holds: after some failures (a full disk, an
    // I/O error, no memory) SQLite undoes the whole transaction by itself,
    // savepoints and all, and the levels its holders still keep are lost
    // ones: each ends with its holder's commit, which raises (nothing of it
    // is saved), or rollback, which has nothing left to undo. A commit of the
    // outermost level that fails has lost its writes too (SQLite keeps them
    // no longer, even where it still shows a transaction open): it raises the
    // failure and leaves no transaction behind, so the next one starts anew
    // and reaches the file. A rollback with nothing open does nothing.
    // copyMovedFile False: the outermost transaction is begun on the file
    // as it stands even when it moved, without the copy made first (its
    // commit is then refused as the move): for putting back what a failed
    // commit lost, where a full disk leaves no room for a copy.
    void beginTrans(bool copyMovedFile = true);
    void commitTrans();
    void rollbackTrans();
    // A long run of commits that a second run brings again when they are
    // lost (a receive), nested: meanwhile a commit does not wait for the
    // disk (it is whole, and kept by a crash of the program, but a power cut
    // may lose the last ones whole), and the log is copied into the file
    // once at the end, not again and again as it grows. At the end the log
    // is forced onto the disk and copied, and commits wait for the disk
    // again (when a transaction is still open, at its end).
    void beginBulkWrite();
    // copyLog False (a run stopped or failed, which should end at once):
    // the log is left to the next commits.
    void endBulkWrite(bool copyLog = true);
    // Inside a bulk bracket and a transaction, for a table filled from next
    // to empty: its plain (not unique) indexes are dropped, so that its rows
    // are written without them, and made again whole by restoreIndexes at the
    // end of the fill. A fill that stopped or failed leaves them to be made
    // again as soon as events run after its bracket (and by the next bracket,
    // and by the next opening of the file, which makes every index declared).
    // Returns how many were set aside.
    int setIndexesAside(const QString& table);
    void restoreIndexes();
    // 0 whenever SQLite holds no transaction.
    int transLevel() const;
    // Told whenever the outermost transaction was committed or undone.
    int connectTransactionEnd(std::function<void()> observer);
    void disconnectTransactionEnd(int id);

    // The library's own savepoint around one operation.
    int beginOperation();
    void endOperation(int id, bool commit);

    // Counts every change made through this connection, so that data sources
    // know when their kept rows may be stale.
    quint64 dataVersion() const { return dataVersion_; }
    void touchData() { ++dataVersion_; }

    // Long statements. SQLite asks every few thousand steps of a statement
    // whether to go on: one that runs past the time limit is interrupted
    // (errors::TimedOut), and while a stop poll is set, a statement that runs
    // longer than a moment asks it a few times a second (false: interrupted,
    // errors::Cancelled). The poll may let events run: meanwhile this
    // connection refuses any other use with errors::Busy.
    using StopPoll = std::function<bool()>;
    void setStopPoll(StopPoll poll) { stopPoll_ = std::move(poll); }
    const StopPoll& stopPoll() const { return stopPoll_; }
    // Milliseconds one statement may run; 0 for no limit.
    void setStatementTimeLimit(int ms) { limitMs_ = ms; }
    int statementTimeLimit() const { return limitMs_; }
    // The limit every new connection starts with (tests shorten it).
    static int defaultStatementTimeLimit();
    static void setDefaultStatementTimeLimit(int ms);
    // SQLite steps between two checks of the time limit and the stop, for
    // the connections opened afterwards; 0 checks nothing (the benchmarks
    // measure what the checks cost).
    static int progressSteps();
    static void setProgressSteps(int steps);

    // The file removed, renamed or replaced under its name while open, or
    // its log removed or renamed (a cleaning tool that takes it for a
    // temporary file): what is committed would go with the program. SQLite
    // is asked before each write transaction and at every commit whether the
    // file at the path is still the one open, and the log at "<path>-wal"
    // the one it writes. From the first time either is not, nothing more
    // reaches the file or the name: the log and the shared memory at the
    // name, when still the ones SQLite holds open, take names of their own,
    // and no checkpoint copies the log into the file, along the way or at
    // close. A commit that finds the file moved is refused (SQLite undoes
    // it) and raises errors::FileMoved: nothing is ever committed where no
    // start would read it. The next write transaction begun outside a
    // transaction copies everything into a new file beside the name, goes
    // on on that copy and raises errors::FileMoved naming it (the write is
    // not made). A work copy of the program's own (setWorkCopy) is not
    // copied: the write is refused with errors::FileMoved.
    //
    // True when the file moved (asks SQLite when not known yet).
    bool fileMoved();
    // What the agent is told of the move: the file, or its log, by name.
    QString movedText() const;
    // Copies everything into a new file and goes on on it; no write
    // transaction may be open. Returns the copy's path (empty for a work
    // copy); raises (leaving the connection as it was) when the copy fails.
    QString rescueMoved();
    // Before a moved file is closed: what was committed is copied into a new
    // file in `folder` (empty: beside the name), an open transaction undone
    // first. Returns the copy (empty when the file did not move, or is a
    // work copy); raises, the connection still open, when it cannot be made.
    // A close without the copy made tries it beside the name once.
    QString copyBeforeClose(const QString& folder = QString());
    // The owner closes a moved file without a copy: what was written after
    // the move goes with it, and so do the logs set aside.
    void closeWithoutCopy() { abandoned_ = true; }
    bool closedWithoutCopy() const { return abandoned_; }
    // The copy made before the close, empty when none.
    const QString& closedIntoCopy() const { return closedIntoCopy_; }
    // The file made one file again (rollback-journal mode), its log copied
    // into it: SQLite removes the log, which is then no move.
    void leaveLogMode();
    // A work copy of the program's own, given up when it moved: never copied.
    void setWorkCopy() { workCopy_ = true; }
    bool isWorkCopy() const { return workCopy_; }
    // Frames past which a commit copies the log into the file (0: never).
    int checkpointFrames() const { return checkpointFrames_; }

    // What the outermost transaction open now writes, whoever writes it (the
    // order window's transaction holds what other windows save meanwhile),
    // recorded from now until it ends: to be written again into a new
    // transaction when this one cannot be committed (a full disk, a file
    // that moved). Raises when SQLite cannot record it.
    void recordChanges();
    // What was recorded so far, as one set of changes (empty when nothing
    // was, or nothing is recorded).
    QByteArray recordedChanges();
    // Writes a set of changes recorded against the file as it stood before
    // (recordedChanges) into the transaction open now; a row found otherwise
    // takes the recorded values.
    void applyChanges(const QByteArray& changes);
    // One row a set of changes writes, and its values as the changes hold
    // them: every column of a row inserted (its new values) or deleted (its
    // old ones); the key and the new values of the columns changed of a row
    // updated.
    struct ChangedRow {
        enum class Kind { Inserted, Updated, Deleted };
        QString table;
        Kind kind = Kind::Updated;
        std::vector<std::pair<QString, SqlValue>> values;
    };
    // The rows a set of changes (recordedChanges) writes, in its order.
    std::vector<ChangedRow> changedRows(const QByteArray& changes);

    // Pending reads register while they stay open.
    void addPendingRead(PendingRead* read);
    void removePendingRead(PendingRead* read);
    // Has every pending read finish (before a change or the end).
    void finishPendingReads();

  private:
    friend class Statement;
    // How long a statement waits for another connection's lock.
    static constexpr int kBusyMs = 5000;
    void openHandle(bool create);
    void dropStatements();
    // What SQLite says of the file at the path.
    bool askMoved() const;
    // The log at the name is no longer the one SQLite writes.
    bool logMoved();
    // The log and the shared memory as SQLite holds them open, where not
    // known yet (a file opened in rollback-journal mode gets them only once
    // it is read in the log's mode).
    void takeCompanionIds();
    // Sets the log and the shared memory aside and stops checkpoints.
    void noteMoved();
    // Before a write outside a transaction.
    void guardWrite();
    void removeAside();
    void closeMoved();
    // Why a commit was refused: the file moved, nothing of it saved.
    QString commitRefusedText() const;
    static int onCommit(void* self);
    static int onLog(void* self, sqlite3* db, const char* name, int frames);
    movedfile::FileId logId_, shmId_;
    QByteArray logName_;  // "<path>-wal" as the system names it
    QString movedLogs_;   // the log's and the shared memory's own names, without the suffix
    bool moved_ = false;
    bool logGone_ = false;  // the log went, not the file
    bool logLeft_ = false;  // the file left the log's mode (leaveLogMode)
    QString closedIntoCopy_;
    bool abandoned_ = false;
    bool workCopy_ = false;
    int checkpointFrames_ = 1000;  // the log copied into the file past this size (0: never)
    // SQLite holds no transaction while we count one open.
    bool transactionLost() const;
    // Turns the levels counted into lost ones when SQLite holds no
    // transaction; true when it did.
    bool followSQLite();
    // After a failed commit or rollback of the outermost level: whatever
    // SQLite still keeps open of it is undone, and no level is left.
    void endFailedOutermost();
    [[noreturn]] void raiseLost() const;
    void giveBack(sqlite3_stmt* stmt);
    // Every statement starts its clock here; refuses use from inside a poll.
    void startStatement();
    static int onProgress(void* self);
    enum class Interrupt { None, Stop, TimeLimit };

    QString path_;
    sqlite3* db_ = nullptr;
    QHash<QString, sqlite3_stmt*> cache_;
    QHash<sqlite3_stmt*, bool> inUse_;
    // The statements of the texts asked for lately, found by the text's data.
    struct Recent {
        QString sql;
        sqlite3_stmt* stmt = nullptr;
    };
    std::array<Recent, 8> recent_;
    size_t nextRecent_ = 0;
    void remember(const QString& sql, sqlite3_stmt* stmt);
    int transLevel_ = 0;
    int lostLevels_ = 0;        // held by their holders, undone by SQLite
    bool opOutermost_ = false;  // the operation's savepoint began the transaction
    int bulkDepth_ = 0;
    bool bulkSync_ = false;  // commits do not wait for the disk
    bool bulkCopyLog_ = true;
    int nextOp_ = 0;
    quint64 dataVersion_ = 1;
    std::vector<PendingRead*> pending_;
    StopPoll stopPoll_;
    int limitMs_ = 0;
    QElapsedTimer clock_;
    qint64 lastPoll_ = 0;
    bool inPoll_ = false;
    Interrupt interrupted_ = Interrupt::None;
    std::map<int, std::function<void()>> transactionEnd_;
    int nextObserver_ = 0;
    void transactionEnded();
    sqlite3_session* session_ = nullptr;  // recordChanges
    void endRecording();
    void endBulkSync();
    // Inside the bulk bracket: the log's new pages start on their way to the
    // disk after each commit, without waiting for them, so that forcing the
    // log onto the disk at the end has little left to write.
    void startLogWriteback();
    void closeLog();
    int logFd_ = -1;
    struct AsideIndex {
        QString name, sql;
    };
    std::vector<AsideIndex> aside_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // for what runs later
    void restoreIndexesLater();
    bool indexThere(const QString& name);
};

// Sets a stop poll on a connection for a scope (the previous one comes back):
// the progress sink's OnWaiting, or no poll without a sink.
class StopPollScope {
  public:
    StopPollScope(Connection& conn, itfProgress* progress);
    StopPollScope(Connection& conn, Connection::StopPoll poll);
    ~StopPollScope();
    StopPollScope(const StopPollScope&) = delete;
    StopPollScope& operator=(const StopPollScope&) = delete;

  private:
    Connection& conn_;
    Connection::StopPoll previous_;
};

}  // namespace datalib
