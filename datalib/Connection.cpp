#include "datalib/Connection.h"
#include "platform/PrivateFiles.h"
#include "platform/SafeFile.h"

#include "datalib/Errors.h"
#include "datalib/FileAccess.h"
#include "datalib/Interfaces.h"

#include <sqlite3.h>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <utility>

namespace datalib {

namespace {

// Steps of SQLite's virtual machine between two looks at the clock: a few
// tens of microseconds of work.
constexpr int kProgressSteps = 4000;
// A statement polls the stop once it has run this long, then at this pace.
constexpr qint64 kPollMs = 100;

int& stepsBetweenChecks() {
    static int steps = kProgressSteps;
    return steps;
}

int& defaultLimit() {
    static int ms = 120000;
    return ms;
}

}  // namespace

int Connection::defaultStatementTimeLimit() { return defaultLimit(); }
void Connection::setDefaultStatementTimeLimit(int ms) { defaultLimit() = ms; }
int Connection::progressSteps() { return stepsBetweenChecks(); }
void Connection::setProgressSteps(int steps) { stepsBetweenChecks() = steps; }

void Connection::startStatement() {
    if (inPoll_)
        throw errors::make(errors::Busy,
                           QStringLiteral("Il database è impegnato in un'operazione lunga: riprovare al "
                                          "suo termine."));
    clock_.start();
    lastPoll_ = 0;
    interrupted_ = Interrupt::None;
}

int Connection::onProgress(void* self) {
    auto* c = static_cast<Connection*>(self);
    if (c->inPoll_ || !c->clock_.isValid()) return 0;
    const qint64 t = c->clock_.elapsed();
    if (c->limitMs_ > 0 && t > c->limitMs_) {
        c->interrupted_ = Interrupt::TimeLimit;
        return 1;
    }
    if (c->stopPoll_ && t - c->lastPoll_ >= kPollMs) {
        c->lastPoll_ = t;
        c->inPoll_ = true;
        bool goOn = true;
        try {
            goOn = c->stopPoll_();
        } catch (...) {
            goOn = false;
        }
        c->inPoll_ = false;
        if (!goOn) {
            c->interrupted_ = Interrupt::Stop;
            return 1;
        }
    }
    return 0;
}

StopPollScope::StopPollScope(Connection& conn, itfProgress* progress)
    : StopPollScope(conn, progress ? Connection::StopPoll([progress] {
                        bool goOn = true;
                        progress->OnWaiting(goOn);
                        return goOn;
                    })
                                   : conn.stopPoll()) {}

StopPollScope::StopPollScope(Connection& conn, Connection::StopPoll poll) : conn_(conn) {
    previous_ = conn_.stopPoll();
    conn_.setStopPoll(std::move(poll));
}

StopPollScope::~StopPollScope() { conn_.setStopPoll(std::move(previous_)); }

namespace {

// SQLite counts the memory it uses under a lock of its own at every
// allocation, for statistics the program never reads; set before SQLite
// starts (when something started it earlier, it keeps counting).
void configureSqlite() {
    static const bool once = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    Q_UNUSED(once);
}

}  // namespace

Connection::Connection(const QString& path, bool create) : path_(path), limitMs_(defaultLimit()) {
    configureSqlite();
    if (!create && !QFile::exists(path))
        throw errors::make(
            errors::FileNotFound,
            QStringLiteral("Il file del database \"%1\" non esiste.").arg(QFileInfo(path).fileName()));
    if (!create) RefuseReadOnlyFile(path);
    // A new file is the user's alone from its first byte; SQLite gives its
    // -wal and -shm the file's own rights.
    if (create) platform::createPrivateFile(path);
    openHandle(create);
}

void Connection::openHandle(bool create) {
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path_.toUtf8().constData(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        const int code = db_ ? sqlite3_extended_errcode(db_) : rc;
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
        if ((code & 0xff) == SQLITE_CANTOPEN)
            throw errors::make(errors::FileNotFound,
                               QStringLiteral("Impossibile aprire il file del database \"%1\".")
                                   .arg(QFileInfo(path_).fileName()));
        raise(code, path_);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyMs);
    if (stepsBetweenChecks() > 0)
        sqlite3_progress_handler(db_, stepsBetweenChecks(), &Connection::onProgress, this);
    // A file's own definitions (a received or imported archive's) may not
    // call functions with side effects, nor alter the schema tables.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    try {
        // A large copy in one transaction (a receive from head office) keeps
        // its changed pages in a page cache of up to 64 MiB instead of
        // writing them out to the log again and again, and the undo record of
        // each row's savepoint in memory instead of a temporary file. The
        // closing read opens the log and the shared memory, which a file
        // switched from rollback-journal mode here would otherwise get only
        // with its next statement.
        exec(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=%1; PRAGMA foreign_keys=OFF; "
                            "PRAGMA cache_size=-65536; PRAGMA temp_store=MEMORY; "
                            "SELECT count(*) FROM sqlite_master;")
                 .arg(bulkSync_ ? QStringLiteral("NORMAL") : QStringLiteral("FULL")));
    } catch (...) {
        close();
        throw;
    }
    // Every commit first asks whether the file is still at its name, and the
    // log is copied into the file by our own hook (SQLite's would do it into
    // a file that moved).
    sqlite3_commit_hook(db_, &Connection::onCommit, this);
    sqlite3_wal_hook(db_, &Connection::onLog, this);
    // The log and the shared memory are open from here on (the first read
    // made them, also for a file that came in rollback-journal mode): known
    // by the files SQLite holds, so that only those are ever set aside.
    logName_ = QFile::encodeName(path_ + QLatin1String("-wal"));
    logId_ = shmId_ = {};
    logLeft_ = false;
    takeCompanionIds();
}

Connection::~Connection() {
    alive_.reset();
    close();
}

QString Connection::integrityProblem() {
    const SqlValue answer = scalar(QStringLiteral("PRAGMA integrity_check"));
    if (!std::holds_alternative<QString>(answer)) return QStringLiteral("?");
    const QString& text = std::get<QString>(answer);
    return text == QLatin1String("ok") ? QString() : text.section(QLatin1Char('\n'), 0, 0);
}

void Connection::dropStatements() {
    endRecording();
    try {
        finishPendingReads();
    } catch (...) {
        // An unreadable rest of a keyset is left unread: the file is closing.
    }
    // Statements still borrowed are finalised when they are given back; v2
    // closes the file once they are.
    for (sqlite3_stmt* s : std::as_const(cache_))
        if (!inUse_.value(s)) sqlite3_finalize(s);
    cache_.clear();
    inUse_.clear();
    recent_ = {};
    closeLog();
}

void Connection::close() {
    if (!db_) return;
    closeMoved();
    dropStatements();
    sqlite3_close_v2(db_);
    db_ = nullptr;
    // Everything the log held is in the copy (a work copy's is not wanted,
    // nor one the owner gave up): a log left at our own name would only be
    // mixed into a file that takes it.
    if (!closedIntoCopy_.isEmpty() || workCopy_ || abandoned_) removeAside();
}

void Connection::addPendingRead(PendingRead* read) { pending_.push_back(read); }

void Connection::removePendingRead(PendingRead* read) {
    pending_.erase(std::remove(pending_.begin(), pending_.end(), read), pending_.end());
}

void Connection::finishPendingReads() {
    // Each read removes itself when it is done; one that fails is dropped.
    while (!pending_.empty()) {
        PendingRead* read = pending_.back();
        try {
            read->finishRead();
        } catch (...) {
            removePendingRead(read);
            throw;
        }
        removePendingRead(read);
    }
}

void Connection::giveBack(sqlite3_stmt* stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    auto it = inUse_.find(stmt);
    if (it != inUse_.end())
        it.value() = false;
    else
        sqlite3_finalize(stmt);  // the cache was dropped meanwhile
}

void Connection::remember(const QString& sql, sqlite3_stmt* stmt) {
    recent_[nextRecent_] = {sql, stmt};
    nextRecent_ = (nextRecent_ + 1) % recent_.size();
}

Statement Connection::prepare(const QString& sql) {
    if (!db_) throw errors::make(errors::Storage, QStringLiteral("Il database è chiuso."));
    if (inPoll_) startStatement();  // refuses
    // The same text as one asked for lately (a copy of it, so its data
    // cannot have been given to another text meanwhile): found without
    // hashing it, which for a long INSERT costs more than its step.
    for (const Recent& r : recent_)
        if (r.stmt && r.sql.constData() == sql.constData() && r.sql.size() == sql.size()) {
            auto use = inUse_.find(r.stmt);
            if (use == inUse_.end() || use.value()) break;
            use.value() = true;
            return Statement(this, r.stmt, true);
        }
    auto it = cache_.find(sql);
    if (it != cache_.end() && !inUse_.value(it.value())) {
        inUse_[it.value()] = true;
        remember(sql, it.value());
        return Statement(this, it.value(), true);
    }
    sqlite3_stmt* stmt = nullptr;
    const QByteArray u = sql.toUtf8();
    const int rc =
        sqlite3_prepare_v3(db_, u.constData(), int(u.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) raise(rc, sql);
    if (it == cache_.end() && cache_.size() < 512) {
        cache_.insert(sql, stmt);
        inUse_.insert(stmt, true);
        remember(sql, stmt);
        return Statement(this, stmt, true);
    }
    return Statement(this, stmt, false);
}

void Connection::exec(const QString& sql) {
    if (!db_) throw errors::make(errors::Storage, QStringLiteral("Il database è chiuso."));
    startStatement();
    finishPendingReads();
    char* msg = nullptr;
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &msg);
    if (msg) sqlite3_free(msg);
    if (rc != SQLITE_OK) raise(sqlite3_extended_errcode(db_), sql);
}

SqlValue Connection::scalar(const QString& sql, const std::vector<SqlValue>& params) {
    Statement st = prepare(sql);
    st.bind(params);
    if (!st.step()) return {};
    return columnSqlValue(st.handle(), 0);
}

void Connection::raise(int rc, const QString& context) const {
    const QString detail =
        db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
    // The database by its name: the agent's folders are nobody's business
    // in a message (and the name is all the agent knows it by).
    const QString name = QFileInfo(path_).fileName();
    // Only the connection's own commit hook refuses a commit: the file moved.
    if (rc == SQLITE_CONSTRAINT_COMMITHOOK) throw errors::make(errors::FileMoved, commitRefusedText());
    // What the system said when a file of the database could not be written
    // or made (a full disk shows as an I/O error where SQLite makes its
    // shared memory, or as a file it cannot open).
    const int system = db_ && ((rc & 0xff) == SQLITE_IOERR || (rc & 0xff) == SQLITE_CANTOPEN)
                           ? sqlite3_system_errno(db_)
                           : 0;
    if (system == ENOSPC || system == EDQUOT) rc = SQLITE_FULL;
    switch (rc & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            throw errors::make(errors::CorruptFile,
                               QStringLiteral("Il file del database \"%1\" è danneggiato o non è un database "
                                              "valido (%2).")
                                   .arg(name, detail));
        case SQLITE_FULL:
            throw errors::make(
                errors::DiskFull,
                QStringLiteral("Spazio su disco esaurito: impossibile scrivere nel database \"%1\".")
                    .arg(name));
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            throw errors::make(
                errors::Busy,
                QStringLiteral("Il database \"%1\" è in uso da un'altra operazione.").arg(name));
        case SQLITE_CONSTRAINT:
            throw errors::make(
                errors::DuplicateKey,
                QStringLiteral("Esiste già un elemento con gli stessi valori chiave (%1).").arg(detail));
        case SQLITE_INTERRUPT:
            if (interrupted_ == Interrupt::Stop)
                throw errors::make(errors::Cancelled, QStringLiteral("Operazione interrotta dall'operatore."),
                                   true);
            throw errors::make(
                errors::TimedOut,
                QStringLiteral("Un'operazione sul database \"%1\" è durata più di %2 secondi ed è stata "
                               "interrotta.")
                    .arg(name)
                    .arg(limitMs_ / 1000));
        case SQLITE_CANTOPEN:
            throw errors::make(errors::FileNotFound,
                               QStringLiteral("Impossibile aprire il file del database \"%1\".").arg(name));
        case SQLITE_READONLY:
        case SQLITE_IOERR:
        case SQLITE_PERM:
            throw errors::make(errors::Storage,
                               QStringLiteral("Errore di scrittura sul database \"%1\" (%2).")
                                   .arg(name, system ? platform::fileErrorCause(system) : detail));
        default:
            throw errors::make(errors::Storage,
                               QStringLiteral("Errore del database: %1.\n%2").arg(detail, context));
    }
}

}  // namespace datalib
