// The connection's file removed, renamed or replaced under its name while
// open, or its log removed: nothing more reaches the file or its name, and
// everything the connection holds is copied into a new file beside it (or,
// at close, in a folder the owner names).

#include "datalib/Connection.h"

#include "datalib/Errors.h"

#include <sqlite3.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace datalib {

bool Connection::askMoved() const {
    int moved = 0;
    return db_ && sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
           moved != 0;
}

bool Connection::logMoved() {
    if (logLeft_) return false;
    if (!logId_.valid) {
        // Not held when the file was opened: taken now, when SQLite has it.
        if (!movedfile::idOf(logName_.constData()).valid) return false;
        takeCompanionIds();
        return false;
    }
    // Removed, renamed, or another file at its name.
    return movedfile::idOf(logName_.constData()) != logId_;
}

void Connection::leaveLogMode() {
    logLeft_ = true;
    exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
}

void Connection::takeCompanionIds() {
    if (logId_.valid && shmId_.valid) return;
    const std::vector<movedfile::FileId> held =
        movedfile::heldOpen({path_ + QLatin1String("-wal"), path_ + QLatin1String("-shm")});
    if (!logId_.valid) logId_ = held[0];
    if (!shmId_.valid) shmId_ = held[1];
}

bool Connection::fileMoved() {
    if (!moved_ && db_) {
        if (askMoved())
            noteMoved();
        else if (logMoved()) {
            logGone_ = true;
            noteMoved();
        }
    }
    return moved_;
}

QString Connection::movedText() const {
    return logGone_ ? movedfile::logMovedText(path_) : movedfile::movedText(path_);
}

void Connection::noteMoved() {
    moved_ = true;
    // Nor at close: SQLite would copy the log into a file still at the name
    // (its log gone), and remove the log at the name, whoever's it is now.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Only the files SQLite holds open: one that another file's owner put at
    // the name stays as it is.
    takeCompanionIds();
    movedLogs_ = movedfile::freeNameBeside(path_, QStringLiteral("spostato"));
    movedfile::moveIfSame(path_ + QLatin1String("-wal"), logId_, movedLogs_ + QLatin1String("-wal"));
    movedfile::moveIfSame(path_ + QLatin1String("-shm"), shmId_, movedLogs_ + QLatin1String("-shm"));
}

void Connection::removeAside() {
    if (movedLogs_.isEmpty()) return;
    for (const char* suffix : {"-wal", "-shm"}) QFile::remove(movedLogs_ + QLatin1String(suffix));
    movedLogs_.clear();
}

int Connection::onCommit(void* self) {
    // Nothing more goes into a file that moved: a commit that finds it moved
    // would land in a log set aside (or in one with no name at all) that no
    // start reads. SQLite turns it into a rollback, raised as the move
    // (raise); what was committed before the move goes into the copy, made
    // by the next write before anything is written, or at close.
    return static_cast<Connection*>(self)->fileMoved() ? 1 : 0;
}

QString Connection::commitRefusedText() const {
    if (workCopy_) return movedfile::workCopyMovedText(path_);
    return movedText() + QStringLiteral("\r\rLe modifiche non sono state salvate.");
}

int Connection::onLog(void* self, sqlite3* db, const char* name, int frames) {
    const auto* c = static_cast<const Connection*>(self);
    // As SQLite's own automatic checkpoint, passive; never into a file that moved.
    if (!c->moved_ && c->checkpointFrames_ > 0 && frames >= c->checkpointFrames_)
        sqlite3_wal_checkpoint(db, name);
    return SQLITE_OK;
}

void Connection::guardWrite() {
    if (!fileMoved()) return;
    if (workCopy_) throw errors::make(errors::FileMoved, movedfile::workCopyMovedText(path_));
    const QString told = movedText();
    const QString copy = rescueMoved();
    throw errors::make(errors::FileMoved,
                       told + QStringLiteral("\r\r") + movedfile::copiedText(copy) +
                           QStringLiteral("\r\rL'operazione non è stata eseguita: ripeterla."));
}

QString Connection::rescueMoved() {
    if (!moved_ || !db_ || workCopy_) return {};
    if (!sqlite3_get_autocommit(db_))
        throw errors::make(
            errors::Transaction,
            QStringLiteral("Il database non può essere copiato mentre una transazione è aperta."));
    finishPendingReads();
    const QString copy = movedfile::freeNameBeside(path_, QStringLiteral("recupero"));
    movedfile::copyInto(db_, copy);
    // The copy holds everything: the connection goes on there.
    dropStatements();
    sqlite3_close_v2(db_);
    db_ = nullptr;
    removeAside();
    moved_ = false;
    logGone_ = false;
    path_ = copy;
    touchData();
    openHandle(false);
    return copy;
}

QString Connection::copyBeforeClose(const QString& folder) {
    if (!db_ || workCopy_ || !fileMoved()) return {};
    if (!closedIntoCopy_.isEmpty()) return closedIntoCopy_;
    finishPendingReads();
    // A transaction still open at close is undone, as it is for a file that
    // stayed; what was committed goes into the copy.
    if (!sqlite3_get_autocommit(db_)) exec(QStringLiteral("ROLLBACK"));
    transLevel_ = 0;
    const QString name = folder.isEmpty() ? path_ : QDir(folder).filePath(QFileInfo(path_).fileName());
    const QString copy = movedfile::freeNameBeside(name, QStringLiteral("recupero"));
    movedfile::copyInto(db_, copy);
    closedIntoCopy_ = copy;
    return copy;
}

void Connection::closeMoved() {
    if (abandoned_ || !closedIntoCopy_.isEmpty()) return;
    try {
        copyBeforeClose();
    } catch (...) {
        // Nobody asked to keep it (a close at the end of the object): the
        // logs set aside stay where they are.
    }
}

}  // namespace datalib
