#include "exchange/ArchiveFile.h"

#include "core/Variant.h"
#include "datalib/Connection.h"
#include "datalib/DataSource.h"
#include "datalib/Database.h"
#include "datalib/Engine.h"
#include "datalib/Errors.h"
#include "datalib/Interfaces.h"
#include "datalib/MovedFile.h"
#include "platform/SafeFile.h"
#include "startup/DatabaseFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace exchange {

namespace {

core::AppError failure(const QString& text) { return datalib::errors::make(datalib::errors::Storage, text); }

// A name as the system finds it: its folder with every link resolved, and
// its own name (the file need not be there).
QString resolvedName(const QString& path) {
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
}

// The companions of another database beside the file the archive replaces.
QString companionsRefusal(const QString& shown, const QString& target) {
    QStringList found;
    for (const char* suffix : startup::kDatabaseCompanions) {
        const QString companion = target + QLatin1String(suffix);
        if (platform::nameTaken(companion)) found << QFileInfo(companion).fileName();
    }
    if (found.isEmpty()) return QString();
    return QStringLiteral(
               "Accanto al file \"%1\" si trovano i file di lavoro di un altro archivio (%2), "
               "forse ancora in uso: il programma non li elimina e non vi salva la vista. "
               "Scegliere un altro nome.")
        .arg(shown, found.join(QStringLiteral(", ")));
}

core::AppError workFileGone(const QString& file) {
    return datalib::errors::make(
        datalib::errors::FileMoved,
        QStringLiteral("Il file \"%1\" non è stato salvato: il file che il programma stava preparando "
                       "accanto a esso è stato eliminato, rinominato o sostituito mentre veniva scritto. "
                       "Ripetere il salvataggio.")
            .arg(QFileInfo(file).fileName()));
}

}  // namespace

ImportArchive::ImportArchive(const QString& file, datalib::Database& local, const QString& agentPassword) {
    if (!QFileInfo(file).isFile()) throw failure(QStringLiteral("Il file \"%1\" non esiste.").arg(file));
    if (!dir_.isValid())
        throw failure(QStringLiteral("Impossibile creare la cartella di lavoro dell'importazione."));
    const QString copy = dir_.filePath(QStringLiteral("Archivio"));
    if (!QFile::copy(file, copy))
        throw failure(QStringLiteral("Impossibile leggere il file \"%1\".").arg(file));
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    engine_ = std::make_unique<datalib::Engine>();
    try {
        const QString shown = QFileInfo(file).fileName();
        try {
            engine_->OpenForeign(copy, QString(), shown);
        } catch (const core::AppError& e) {
            if (datalib::errors::code(e) != datalib::errors::WrongPassword) throw;
            engine_->OpenForeign(copy, agentPassword, shown);
        }
        // The import's own copy in a folder of its own: if it goes while open,
        // there is nothing of the agent's in it to keep.
        engine_->connection()->setWorkCopy();
        db_ = local.Attach(*engine_);
    } catch (const core::AppError& e) {
        db_.reset();
        engine_.reset();
        if (datalib::errors::code(e) == datalib::errors::ForeignSchema) throw;
        if (datalib::errors::code(e) == datalib::errors::WrongPassword)
            throw failure(
                QStringLiteral("L'archivio \"%1\" è protetto da una password sconosciuta.").arg(file));
        throw failure(
            QStringLiteral("Il file \"%1\" non è un archivio esportato valido o è danneggiato.").arg(file));
    }
}

ImportArchive::~ImportArchive() { Close(); }

void ImportArchive::Close() {
    if (db_) db_->Close();
    db_.reset();
    if (engine_) engine_->Close();
    engine_.reset();
}

bool ImportArchive::HasTable(const QString& table) const {
    // The tables the file did not hold were made empty when it was opened.
    return db_ && db_->TableExists(table) && db_->foundVersionOf(table) > 0;
}

std::shared_ptr<datalib::DataSource> ImportArchive::Rows(const QString& table) const {
    return db_->OpenDataSource(table);
}

bool ImportRows(datalib::Database& local, datalib::DataSource& source, datalib::DataSource& target,
                datalib::itfProgress* progress) {
    local.BeginTrans();
    try {
        const long total = source.RowCount();
        const long copied = source.CopyAllTo(target, progress);
        if (copied < total) {
            local.Rollback();
            return false;
        }
        local.CommitTrans();
        return true;
    } catch (...) {
        try {
            local.Rollback();
        } catch (...) {
        }
        throw;
    }
}

QString ArchiveTargetRefusal(const datalib::Database& local, const QString& file) {
    const QString shown = QFileInfo(file).fileName();
    const platform::LinkEnd target = platform::followLinksOf(file);
    if (target.error)
        return QStringLiteral("Impossibile scrivere il file \"%1\": %2.")
            .arg(shown, target.cause.isEmpty() ? platform::fileErrorCause(target.error) : target.cause);
    // The open database's files: under the name it was opened by and under
    // the name its links lead to (where SQLite keeps its companions).
    const QString database = local.connection()->path();
    QStringList own;
    for (const QString& base : {database, platform::followLinksOf(database).path}) {
        own << base;
        for (const char* suffix : startup::kDatabaseCompanions) own << base + QLatin1String(suffix);
    }
    const QString name = resolvedName(target.path);
    const datalib::movedfile::FileId id =
        target.exists ? datalib::movedfile::idOf(target.path) : datalib::movedfile::FileId{};
    bool ours = target.exists && datalib::movedfile::heldOpen({target.path}).front().valid;
    for (const QString& f : own)
        ours = ours || resolvedName(f) == name || (id.valid && datalib::movedfile::idOf(f) == id);
    if (ours)
        return QStringLiteral(
                   "Il file \"%1\" è l'archivio dei dati in uso in questo momento, o uno dei file "
                   "che lo accompagnano: la vista non viene salvata su di esso. Scegliere un "
                   "altro nome.")
            .arg(shown);
    return companionsRefusal(shown, target.path);
}

bool ExportView(datalib::DataSource& view, const QString& file, datalib::itfProgress* progress) {
    const QString refused = ArchiveTargetRefusal(*view.Database(), file);
    if (!refused.isEmpty()) throw failure(refused);
    // Made under a name of its own beside the file the name leads to and
    // moved onto it only once whole: the chosen name keeps what it held
    // until then, and a link at it stays.
    const QString target = platform::followLinksOf(file).path;
    const QString temp = platform::newFilePathFor(target);
    std::unique_ptr<platform::NewFileLock> held;
    const core::Variant at = view.Bookmark();
    bool complete = false;
    try {
        datalib::Engine engine;
        engine.Create(3, temp, QString(), QString());
        held = std::make_unique<platform::NewFileLock>(temp);
        engine.Open(3, temp, QString(), QString());
        // A file of the program's own until it is whole: if it goes while it
        // is written, the save fails; nothing of it is copied or kept.
        engine.connection()->setWorkCopy();
        // The archive holds the view's rows and what they take along (child
        // rows, the rows they refer to), not the rows of a new database
        // nor the tables the copy left empty (the operators among them).
        auto db = view.Database()->Attach(engine, false);
        auto target = db->OpenDataSource(view.tableDef().name());
        const long total = view.RowCount();
        complete = view.CopyAllTo(*target, progress) >= total;
        target.reset();
        if (complete) db->DropEmptyTables({view.tableDef().name()});
        db->Close();
        if (engine.connection()->fileMoved()) throw workFileGone(file);
        // One file, its log copied in: what lies at the name is read alone.
        if (complete) engine.connection()->leaveLogMode();
        engine.Close();
    } catch (const core::AppError& e) {
        if (!at.isEmptyOrNull()) view.MoveToBookmark(at);
        // A file that went is not looked for: what has the name now is not ours.
        if (datalib::errors::code(e) == datalib::errors::FileMoved) throw workFileGone(file);
        startup::RemoveDatabaseFiles(temp);
        throw;
    }
    if (!at.isEmptyOrNull()) view.MoveToBookmark(at);
    if (!complete) {
        startup::RemoveDatabaseFiles(temp);
        return false;
    }
    // Companions of another database that came beside the name meanwhile
    // are not removed: the archive does not take the name.
    const QString late = companionsRefusal(QFileInfo(file).fileName(), target);
    if (!late.isEmpty()) {
        startup::RemoveDatabaseFiles(temp);
        throw failure(late);
    }
    if (const int error = platform::renameReplacing(temp, target); error != 0) {
        startup::RemoveDatabaseFiles(temp);
        throw failure(QStringLiteral("Impossibile scrivere il file \"%1\": %2.")
                          .arg(QFileInfo(file).fileName(), platform::replaceRefusalCause(target, error)));
    }
    return true;
}

}  // namespace exchange
