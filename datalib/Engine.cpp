#include "datalib/Engine.h"
#include "core/Prompt.h"
#include "platform/PrivateFiles.h"
#include "platform/SafeFile.h"

#include "datalib/Connection.h"
#include "datalib/Database.h"
#include "datalib/Errors.h"
#include "datalib/ForeignSchema.h"
#include "datalib/Interfaces.h"
#include "datalib/MovedFile.h"
#include "datalib/Salvage.h"
#include "datalib/StoredPassword.h"
#include "datalib/query/QueryTranslator.h"

#include <sqlite3.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>

namespace datalib {

namespace {

void removeWithCompanions(const QString& file) {
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
    QFile::remove(file + QStringLiteral("-journal"));
}

// Checks the password stored in an open file; raises when it is wrong or the
// file is not one of ours.
void verifyPassword(Connection& conn, const QString& password) {
    // The file by its name, as every message of the library names it.
    const QString name = QFileInfo(conn.path()).fileName();
    const storedpassword::Check check = storedpassword::check(conn.handle(), password);
    switch (check.verdict) {
        case storedpassword::Verdict::Matches:
            return;
        case storedpassword::Verdict::Failed:
            conn.raise(check.rc, name);
        case storedpassword::Verdict::NoTable:
            throw errors::make(errors::CorruptFile,
                               QStringLiteral("Il file \"%1\" non è un database di Zelt Order.").arg(name));
        case storedpassword::Verdict::NotValid:
            throw errors::make(errors::CorruptFile,
                               QStringLiteral("Il file \"%1\" non è un database di Zelt Order valido: la "
                                              "protezione con password non è quella scritta dal programma.")
                                   .arg(name));
        case storedpassword::Verdict::Wrong:
            throw errors::make(errors::WrongPassword,
                               QStringLiteral("Password del database \"%1\" non valida.").arg(name));
    }
}

// The program defines no triggers and no views. A file that brings its own
// (a received or imported archive) would run them on our first write, or
// read a view where a table belongs: they go before anything is written.
// So do SQLite's statistics, which the program never gathers and which
// would choose how every query of the file is run.
void dropTriggersAndViews(Connection& conn) {
    std::vector<std::pair<QString, QString>> found;
    {
        Statement st = conn.prepare(
            QStringLiteral("SELECT type, name FROM sqlite_master WHERE type IN ('trigger', 'view') OR "
                           "(type = 'table' AND name LIKE 'sqlite\\_stat%' ESCAPE '\\')"));
        while (st.step()) found.emplace_back(st.text(0), st.text(1));
    }
    if (found.empty()) return;
    QString sql = QStringLiteral("BEGIN;");
    for (const auto& [type, name] : found)
        sql += QStringLiteral(" DROP %1 IF EXISTS %2;").arg(type.toUpper(), sqlIdent(name));
    try {
        conn.exec(sql + QStringLiteral(" COMMIT;"));
    } catch (...) {
        try {
            conn.exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        throw;
    }
}

std::function<void(const QString&)>& repairObserver() {
    static std::function<void(const QString&)> observer;
    return observer;
}

void repairStep(const char* what) {
    if (repairObserver()) repairObserver()(QLatin1String(what));
}

// The file also under a free name beside it (".BAK", ".BAK2" ...): a second
// link, the file staying at its name. Where the file system has no second
// names (FAT and the like) it is copied. The name; raises when it cannot be
// kept, `copy` then removed and the file untouched.
QString keepUnderFreeName(const QString& file, const QString& copy) {
    QString backup = file + QStringLiteral(".BAK");
    for (int n = 2; platform::nameTaken(backup); ++n) backup = file + QStringLiteral(".BAK%1").arg(n);
    int why = platform::linkNoReplace(file, backup);
    if (platform::noHardLinks(why)) {
        why = QFile::copy(file, backup) ? platform::syncFileToDisk(backup) : EIO;
        if (why != 0) QFile::remove(backup);
    }
    if (why != 0) {
        removeWithCompanions(copy);
        throw errors::make(errors::RepairFailed,
                           QStringLiteral("Impossibile conservare il database danneggiato come \"%1\" (%2): "
                                          "recupero non eseguito.")
                               .arg(QFileInfo(backup).fileName(), platform::fileErrorCause(why)));
    }
    platform::syncFolderOf(backup);
    return backup;
}

// What a close that asked about a moved file ended in.
struct LettingGo {
    bool keptOpen = false;  // the agent keeps the database open: no close
    QString copy;           // the copy made, empty when none was due or given up
};

enum class AfterFailedCopy { TryAgain, KeepOpen, WithoutCopy };

// The questions after a copy that failed: try again beside the file, or in
// another folder (into `folder`), keep the database open (the default and Esc
// of every question), or, once told plainly what is lost, close without a copy.
AfterFailedCopy askAfterFailedCopy(Connection& conn, const QString& cause, QString& folder) {
    for (;;) {
        const int answer = core::messageBox(
            conn.movedText() + QStringLiteral("\r\r") + movedfile::copyFailedText(cause, folder),
            core::kYesNoCancel | core::kCritical | core::kDefaultButton3);
        if (answer == core::kAnswerYes) {
            folder.clear();
            return AfterFailedCopy::TryAgain;
        }
        if (answer != core::kAnswerNo) return AfterFailedCopy::KeepOpen;
        const int other = core::messageBox(movedfile::otherChoicesText(),
                                           core::kYesNoCancel | core::kExclamation | core::kDefaultButton3);
        if (other == core::kAnswerYes) {
            const std::optional<QString> chosen =
                core::folderBox(movedfile::copyFolderTitle(), QDir::homePath());
            if (!chosen) continue;  // no folder: the first question again
            folder = *chosen;
            return AfterFailedCopy::TryAgain;
        }
        if (other != core::kAnswerNo) return AfterFailedCopy::KeepOpen;
        return core::messageBox(movedfile::closeWithoutCopyText(conn.path()),
                                core::kYesNo | core::kCritical | core::kDefaultButton2) == core::kAnswerYes
                   ? AfterFailedCopy::WithoutCopy
                   : AfterFailedCopy::KeepOpen;
    }
}

// A file that moved is not let go before what it holds is copied: while the
// copy cannot be made, the agent is told why and chooses (askAfterFailedCopy).
LettingGo copyBeforeLettingGo(Connection& conn) {
    if (!conn.isOpen() || conn.isWorkCopy() || conn.closedWithoutCopy() || !conn.fileMoved()) return {};
    QString folder;  // empty: beside the file
    for (;;) {
        QString cause;
        try {
            return {false, conn.copyBeforeClose(folder)};
        } catch (const core::AppError& e) {
            cause = e.description();
        }
        // Nobody to ask (a tool of the program's): the close tries once more.
        if (!core::currentPrompt()) return {};
        switch (askAfterFailedCopy(conn, cause, folder)) {
            case AfterFailedCopy::TryAgain:
                break;
            case AfterFailedCopy::KeepOpen:
                return {true, {}};
            case AfterFailedCopy::WithoutCopy:
                conn.closeWithoutCopy();
                return {};
        }
    }
}

}  // namespace

Engine::Engine() = default;

Engine::~Engine() {
    // Nobody is left to keep the file open, nor asked: a moved file is
    // copied beside its name when it can be (the connection's own try).
    if (auto db = db_.lock()) db->Close();
    if (conn_) conn_->close();
}

void Engine::Create(int, const QString& file, const QString&, const QString& password) {
    if (QFile::exists(file))
        throw errors::make(
            errors::FileExists,
            QStringLiteral("Il file del database \"%1\" esiste già.").arg(QFileInfo(file).fileName()));
    try {
        Connection conn(file, true);
        QByteArray salt(storedpassword::kSaltBytes, '\0');
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), 4);
        conn.exec(QStringLiteral(
            "BEGIN; CREATE TABLE _Accesso (Sale BLOB NOT NULL, Impronta BLOB NOT NULL, Iterazioni INTEGER "
            "NOT NULL);"
            "CREATE TABLE _Catalogo (Tabella TEXT PRIMARY KEY COLLATE NOCASE, Versione REAL NOT NULL, "
            "Colonne TEXT NOT NULL DEFAULT '');"));
        Statement st = conn.prepare(QStringLiteral("INSERT INTO _Accesso VALUES (?1, ?2, ?3)"));
        const QByteArray hash = storedpassword::hash(salt, password, storedpassword::kHashRounds);
        sqlite3_bind_blob(st.handle(), 1, salt.constData(), int(salt.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(st.handle(), 2, hash.constData(), int(hash.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st.handle(), 3, storedpassword::kHashRounds);
        st.run();
        st = Statement();
        conn.exec(QStringLiteral("COMMIT"));
        conn.close();
    } catch (...) {
        removeWithCompanions(file);
        throw;
    }
}

void Engine::Open(int, const QString& file, const QString&, const QString& password, int, int, int, int, int,
                  int) {
    openFile(file, password, nullptr);
}

void Engine::OpenForeign(const QString& file, const QString& password, const QString& shownName) {
    openFile(file, password, &shownName);
}

void Engine::openFile(const QString& file, const QString& password, const QString* foreignName) {
    if (!Close())
        throw errors::make(
            errors::Cancelled,
            QStringLiteral("Il database aperto non è stato chiuso: nessun altro è stato aperto."));
    auto conn = std::make_shared<Connection>(file, false);
    if (foreignName) CheckForeignSchema(*conn, *foreignName);
    verifyPassword(*conn, password);
    dropTriggersAndViews(*conn);
    conn_ = std::move(conn);
}

bool Engine::ReadyToClose() { return !conn_ || !copyBeforeLettingGo(*conn_).keptOpen; }

bool Engine::Close(int) {
    QString file, copy, told;
    if (conn_) {
        if (conn_->isOpen() && conn_->transLevel() > 0) {
            try {
                conn_->exec(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
        }
        const LettingGo letGo = copyBeforeLettingGo(*conn_);
        // The agent keeps it open: nothing is closed.
        if (letGo.keptOpen) return false;
        file = conn_->path();
        copy = letGo.copy;
        if (!copy.isEmpty()) told = conn_->movedText();
    }
    if (auto db = db_.lock()) db->Close();
    db_.reset();
    if (!conn_) return true;
    conn_->close();
    conn_.reset();
    // The file moved while it was open: the agent learns where its data are.
    if (!copy.isEmpty())
        core::messageBox(told + QStringLiteral("\r\r") + movedfile::copiedAtCloseText(copy, file),
                         core::kOkOnly | core::kExclamation);
    return true;
}

bool Engine::IsOpen() const { return conn_ && conn_->isOpen(); }
QString Engine::FileName() const { return conn_ ? conn_->path() : QString(); }

static Connection& openConn(const std::shared_ptr<Connection>& c) {
    if (!c || !c->isOpen()) throw errors::make(errors::Storage, QStringLiteral("Nessun database aperto."));
    return *c;
}

void Engine::BeginTrans() { openConn(conn_).beginTrans(); }
void Engine::CommitTrans() { openConn(conn_).commitTrans(); }
void Engine::Rollback() { openConn(conn_).rollbackTrans(); }
bool Engine::InTransaction() const { return conn_ && conn_->transLevel() > 0; }
int Engine::TransactionLevel() const { return conn_ ? conn_->transLevel() : 0; }

void Engine::Execute(const QString& statement, int options) {
    auto db = db_.lock();
    if (!db) throw errors::make(errors::Storage, QStringLiteral("Nessun database aperto."));
    db->Execute(statement, options);
}

RepairReport Engine::Repair(const QString& file, const QString& password,
                            const std::function<QString(const QString&)>& check, itfProgress* progress) {
    if (!QFile::exists(file))
        throw errors::make(errors::FileNotFound,
                           QStringLiteral("Nessun file del database da recuperare: \"%1\".")
                               .arg(QFileInfo(file).fileName()));
    const QString copy = file + QStringLiteral(".NEW");
    removeWithCompanions(copy);
    RepairReport report;
    {
        Connection conn(file, false);
        verifyPassword(conn, password);
        try {
            conn.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        } catch (const core::AppError&) {
            // A damaged file may refuse it; its log is then read as it is.
        }
        platform::createPrivateFile(copy);
        Statement st = conn.prepare(QStringLiteral("VACUUM INTO ?1"));
        st.bind(1, SqlValue(copy));
        try {
            StopPollScope poll(conn, progress);
            st.run();
        } catch (const core::AppError& e) {
            st = Statement();
            removeWithCompanions(copy);
            // Damaged pages: copy what can still be read, table by table.
            if (errors::code(e) != errors::CorruptFile) throw;
            report.salvaged = true;
        }
    }
    if (report.salvaged) report.tables = SalvageDatabase(file, copy, progress);
    QString result;
    if (check) {
        result = check(copy);
    } else {
        try {
            Connection c(copy, false);
            result = c.integrityProblem();
            if (result.isEmpty()) result = QStringLiteral("ok");
        } catch (const core::AppError& e) {
            result = e.description();
        }
    }
    if (result.trimmed().compare(QLatin1String("ok"), Qt::CaseInsensitive) != 0) {
        removeWithCompanions(copy);
        throw errors::make(
            errors::RepairFailed,
            QStringLiteral("Il controllo della copia compattata non è riuscito (%1): il database "
                           "originale \"%2\" non è stato modificato.")
                .arg(result, QFileInfo(file).fileName()));
    }
    // The copy is sound. It goes on the disk before it takes the name
    // (SQLite does not flush what VACUUM INTO writes), and takes it in one
    // rename: at every moment one whole file is at the name.
    QFile::remove(copy + QStringLiteral("-wal"));
    QFile::remove(copy + QStringLiteral("-shm"));
    if (const int why = platform::syncFileToDisk(copy); why != 0) {
        removeWithCompanions(copy);
        throw errors::make(errors::RepairFailed,
                           QStringLiteral("Impossibile scrivere su disco la copia compattata (%1): il "
                                          "database originale \"%2\" non è stato modificato.")
                               .arg(platform::fileErrorCause(why), QFileInfo(file).fileName()));
    }
    repairStep("copia sul disco");
    if (QFile::exists(file + QStringLiteral("-wal")) && QFile(file + QStringLiteral("-wal")).size() > 0) {
        removeWithCompanions(copy);
        throw errors::make(errors::RepairFailed,
                           QStringLiteral("Il database \"%1\" è ancora in uso: recupero non eseguito.")
                               .arg(QFileInfo(file).fileName()));
    }
    if (report.salvaged) {
        // The damaged original is kept under a free name; nothing already
        // there is touched (an earlier repair's, or the agent's own).
        report.backup = keepUnderFreeName(file, copy);
        repairStep("originale conservato");
    }
    // The original's companions go first (its log is empty: checkpointed
    // above, nobody else writing), so that the copy is never read with them.
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
    if (const int why = platform::renameReplacing(copy, file); why != 0) {
        removeWithCompanions(copy);
        throw errors::make(
            errors::RepairFailed,
            QStringLiteral("Impossibile sostituire il database \"%1\" con la copia compattata (%2): "
                           "il database originale non è stato modificato.")
                .arg(QFileInfo(file).fileName(), platform::fileErrorCause(why)));
    }
    repairStep("sostituito");
    return report;
}

void Engine::SetRepairStepObserver(std::function<void(const QString& step)> observer) {
    repairObserver() = std::move(observer);
}

// ---- Application --------------------------------------------------------------

static QString& documentsFolder() {
    static QString folder;
    return folder;
}

std::shared_ptr<Database> Application::OpenDatabase(Engine& engine, itfDefDatabase& definition,
                                                    const QString&, itfNotifyEvent* notify, itfProgress*,
                                                    int) {
    if (!engine.IsOpen()) throw errors::make(errors::Storage, QStringLiteral("Nessun database aperto."));
    auto schema = Database::define(definition);
    auto db = Database::create(engine.connection(), std::move(schema), notify);
    engine.setDatabase(db);
    return db;
}

void Application::SetDocumentsFolder(const QString& folder) { documentsFolder() = folder; }
QString Application::DocumentsFolder() { return documentsFolder(); }

QString Application::MessageText(int number) {
    switch (number) {
        case errors::Cancelled:
            return QStringLiteral("Operazione annullata.");
        case errors::FileNotFound:
            return QStringLiteral("File del database non trovato.");
        case errors::WrongPassword:
            return QStringLiteral("Password del database non valida.");
        case errors::CorruptFile:
            return QStringLiteral("Il file del database è danneggiato.");
        case errors::DiskFull:
            return QStringLiteral("Spazio su disco esaurito.");
        default:
            return QStringLiteral("Errore del database n. %1.").arg(number);
    }
}

QString Application::EventText(int code) { return event::text(code); }

QString event::text(int code) {
    switch (code) {
        case Opening:
            return QStringLiteral("Apertura del database");
        case Checking:
            return QStringLiteral("Controllo delle tabelle");
        case Updating:
            return QStringLiteral("Aggiornamento della struttura");
        case Copying:
            return QStringLiteral("Copia dei dati");
        case Ready:
            return QStringLiteral("Database pronto");
        default:
            return QStringLiteral("Evento %1").arg(code);
    }
}

}  // namespace datalib
