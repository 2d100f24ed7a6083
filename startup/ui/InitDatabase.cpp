#include "startup/ui/InitDatabase.h"

#include "core/Clock.h"
#include "core/ItalianText.h"
#include "datalib/Connection.h"
#include "datalib/DataSource.h"
#include "datalib/Database.h"
#include "datalib/Engine.h"
#include "platform/PrivateFiles.h"
#include "platform/ui/MessageBox.h"
#include "startup/Common.h"
#include "startup/DatabaseFiles.h"
#include "startup/HeadOfficeLogin.h"
#include "startup/OSWinUtil.h"
#include "startup/RunContext.h"
#include "startup/ShowError.h"
#include "startup/modGlobal.h"
#include "startup/ui/ErrorWindow.h"
#include "startup/ui/FilesBesideAtStart.h"
#include "startup/ui/frmMessage.h"
#include "startup/ui/frmSplashCustom.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <unistd.h>

namespace startup {

namespace {

// Database type code of the engine's create and open calls.
constexpr int kDatabaseType = 3;
// The splash stays at least this long once it shows the branding.
constexpr int kSplashMilliseconds = 3000;
// Size of one step of the archive copy.
constexpr qint64 kCopyChunk = 1 << 20;

ArchiveReceiver& archiveReceiver() {
    static ArchiveReceiver receiver;
    return receiver;
}

std::function<void(const QString&)>& stepObserver() {
    static std::function<void(const QString&)> observer;
    return observer;
}

void step(const char* name) {
    if (stepObserver()) stepObserver()(QString::fromLatin1(name));
}

QString exeName() { return QFileInfo(QCoreApplication::applicationFilePath()).fileName(); }

// Closes whatever InitDatabase showed.
void unloadWindows(frmSplashCustom* splash) {
    if (splash) splash->hide();
    frmMessage::Unload();
}

// The work folder of an agent already configured is never made by the start:
// a missing one is most often a drive not mounted, and an empty database made
// in its place would only hide it. Tells the agent which folder is missing.
bool workFolderReachable(const QString& fileName, QWidget* parent) {
    const QString folder = QFileInfo(fileName).absolutePath();
    if (QFileInfo(folder).isDir()) return true;
    platform::messageBox(QStringLiteral("La cartella di lavoro \"%1\" non è presente (un disco non "
                                        "collegato?).\r\rCollegare il disco o indicare la cartella "
                                        "dell'archivio nelle impostazioni.")
                             .arg(QDir::toNativeSeparators(folder)),
                         platform::kOkOnly | platform::kExclamation, QString(), parent);
    return false;
}

// A new engine of the run opens the file (made first, when `create`) and
// the program's definition over it.
datalib::Database& openAt(const QString& file, bool create, DatabaseHost& host) {
    RunContext& g = runContext();
    auto engine = std::make_shared<datalib::Engine>();
    g.engine = engine;
    if (create) {
        engine->Create(kDatabaseType, file, QString(), DatabasePassword());
        step("creato");
    }
    engine->Open(kDatabaseType, file, QString(), DatabasePassword(), 5, 1, 0, 2, 0, -2);
    // A file still being made is the program's own: gone meanwhile, nothing of it is rescued.
    if (create) engine->connection()->setWorkCopy();
    std::unique_ptr<datalib::itfDefDatabase> definition = NewDatabaseDefinition();
    if (!definition) RaiseGenericError("DATABASE", QStringLiteral("Definizione del database mancante."));
    g.database =
        datalib::Application::OpenDatabase(*engine, *definition, exeName(), host.notifySink(), nullptr, 0);
    return *g.database;
}

// What the start looks at beside the agent's file before it opens it: a
// set of the agent's files a killed start left half moved comes back whole
// to the agent's name; a file a killed start left under the name of its own
// goes (it is never opened); a file an earlier version marked as not
// finished is set aside; a log left at the name without its file is set
// aside, so that no file taking the name is read with it; then a rescue
// copy or, with no file at the name, every whole file of the agent's is
// offered (FilesBesideAtStart.h). Returns the files examined.
QList<BesideFile> lookBeside(const QString& file, const QString& agent, QWidget* parent) {
    UndoInterruptedMoves(file);
    RemoveLeftProvisional(file);
    const QString unfinished = SetAsideUnfinishedStart(file);
    if (!unfinished.isEmpty())
        platform::messageBox(
            QStringLiteral("Il file \"%1\" è stato lasciato a metà da un avvio interrotto di una versione "
                           "precedente del programma, e non è mai stato usato: è stato messo da parte con il "
                           "nome \"%2\".")
                .arg(QFileInfo(file).fileName(), QFileInfo(unfinished).fileName()),
            platform::kOkOnly | platform::kExclamation, QString(), parent);
    SetAsideOrphanCompanions(file);
    return OfferFileBeside(file, agent, parent);
}

// What becomes of a database the open makes.
enum class NewFile {
    TakesTheName,      // once the start on it has finished
    StaysProvisional,  // for the caller to fill (the download) and name
};

bool openAgentDatabase(QString& strAgent, frmSplashCustom* objSplash, bool bNoChecks, DatabaseHost& host,
                       NewFile newFile) {
    RunContext& g = runContext();
    QString firstRunURL;  // the address typed in the first-run window
    // The file this call makes, under its name of its own until the start
    // on it has finished; removed when the call fails.
    QString provisional;
    // The files beside the agent's examined before the open.
    QList<BesideFile> beside;
    try {
        // The file of the agent asked for (the configured one at start).
        QString fileName = GetDatabaseFileName(strAgent);

        if (!strAgent.isEmpty()) {
            if (!bNoChecks) {
                beside = lookBeside(fileName, strAgent, host.hostWindow());
                if (!FileExists(fileName)) {
                    workFolderReachable(fileName, host.hostWindow());
                    if (!host.showOptionsModal()) return false;
                    // The options may have changed the work folder or the agent;
                    // confirmed as they were, the files beside are offered again.
                    const QString confirmed = GetDatabaseFileName(strAgent);
                    if (confirmed != fileName || !FileExists(confirmed)) {
                        fileName = confirmed;
                        beside = lookBeside(fileName, strAgent, host.hostWindow());
                    }
                    if (!FileExists(fileName) && !workFolderReachable(fileName, host.hostWindow()))
                        return false;
                }
            }
        } else {
            FirstRunValues values;
            bool made = false;
            if (!host.askFirstRunValues(values) ||
                !PrepareLocalArchive(host.hostWindow(), values, host, &made)) {
                host.endProgram();
                return false;
            }
            // The configuration holds the agent and the workstation already,
            // and a file the first run made the address typed.
            strAgent = values.agent;
            if (!made) firstRunURL = values.onLineServicesURL.trimmed();
            host.releaseDatabase();
            fileName = GetDatabaseFileName(strAgent);
        }

        if (!objSplash) {
            frmMessage::instance()->ShowMsg(QStringLiteral("Inizializzazione del database..."),
                                            host.hostWindow(), -1, -1);
        } else {
            // Centred on the screen of the main window (or the primary one).
            QWidget* owner = host.hostWindow();
            const QScreen* screen =
                owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
            if (screen) {
                objSplash->adjustSize();
                objSplash->move(screen->availableGeometry().center() - objSplash->rect().center());
            }
            objSplash->show();
            objSplash->raise();
            objSplash->repaint();
        }

        platform::makePrivatePath(QFileInfo(fileName).absolutePath());
        // A file of an earlier version may be readable by others.
        platform::makeDatabasePrivate(fileName);
        // A new database is made whole under a name of its own: a start
        // killed meanwhile leaves nothing at the agent's name.
        if (!FileExists(fileName)) {
            provisional = ProvisionalName(fileName);
            RemoveDatabaseFiles(provisional);
        }
        datalib::Database& db =
            openAt(provisional.isEmpty() ? fileName : provisional, !provisional.isEmpty(), host);

        if (objSplash) {
            QString name = db.GetSysParam(QStringLiteral("SoftwareName"), QString());
            if (name.trimmed().isEmpty()) name = QStringLiteral("Zelt Order");
            platform::setSoftwareName(name);
            g.registerName = db.GetSysParam(QStringLiteral("RegisterName"), QString());
            g.startImagePath = db.GetSysParam(QStringLiteral("StartImagePath"), QString());
            objSplash->strApplicationName = name + QStringLiteral(" - ") + g.registerName;
            objSplash->strBackgroungImagePath =
                g.startImagePath.trimmed().isEmpty() ? QString() : GetAbsolutePath(g.startImagePath);
            objSplash->SetControl();
            objSplash->repaint();
            objSplash->KeepOnScreen(kSplashMilliseconds);
        }

        g.baseDescription = db.GetSysParam(QStringLiteral("BaseDescription"), QStringLiteral("BASE"));

        db.CheckTables(frmMessage::IsLoaded() ? frmMessage::instance() : nullptr);

        if (!bNoChecks) CheckAgentAndWorkstation(strAgent, g.codePostazione);
        if (!firstRunURL.isEmpty())
            db.SetSysParam(QStringLiteral("OnLineServicesURL"), TakeLoginFromAddress(strAgent, firstRunURL));
        // A login still inside the address (an earlier version) moves to the settings.
        SeparateHeadOfficeLogin(db, strAgent);

        UpdateDataUltimoAccesso();
        // The confirmed orders that lie only in the program's files beside it.
        QString broughtIn;
        if (!bNoChecks && provisional.isEmpty())
            broughtIn = BringInFromBeside(fileName, strAgent, beside, host.hostWindow());
        if (!provisional.isEmpty() && newFile == NewFile::TakesTheName) {
            // Closed (its log copied into it and gone), it takes the agent's
            // name and is opened again there.
            ReleaseEngine();
            GiveAgentName(provisional, fileName);
            provisional.clear();
            openAt(fileName, false, host);
        }
        unloadWindows(objSplash);
        if (!broughtIn.isEmpty())
            platform::messageBox(broughtIn, platform::kOkOnly | platform::kInformation, QString(),
                                 host.hostWindow());
        return true;
    } catch (...) {
        const core::AppError error = CurrentError();
        unloadWindows(objSplash);
        ReleaseEngine();
        if (!provisional.isEmpty()) RemoveDatabaseFiles(provisional);
        platform::messageBox(QStringLiteral("Inizializzazione database fallita: \r\r") + error.description(),
                             platform::kOkOnly | platform::kCritical, QString(), host.hostWindow());
        return false;
    }
}

// The installation archive copied under the name of its own is used only
// when it opens as a database of ours, whole. The address, when one is
// given, is then written into it as the program's open writes it. A refusal
// names the archive the agent chose, not the name of the copy.
void checkCopiedArchive(const QString& copy, const QString& shownName, const QString& address) {
    try {
        datalib::Engine engine;
        engine.OpenForeign(copy, DatabasePassword(), shownName);
        datalib::Connection& conn = *engine.connection();
        conn.setWorkCopy();
        if (const QString problem = conn.integrityProblem(); !problem.isEmpty())
            RaiseGenericError("DATABASE",
                              QStringLiteral("L'archivio \"%1\" è danneggiato: il controllo di integrità ha "
                                             "trovato errori (%2).")
                                  .arg(shownName, problem));
        if (!address.isEmpty()) {
            std::unique_ptr<datalib::itfDefDatabase> definition = NewDatabaseDefinition();
            if (!definition)
                RaiseGenericError("DATABASE", QStringLiteral("Definizione del database mancante."));
            std::shared_ptr<datalib::Database> db =
                datalib::Application::OpenDatabase(engine, *definition, exeName(), nullptr, nullptr, 0);
            db->SetSysParam(QStringLiteral("OnLineServicesURL"), address);
            db->Close();
        }
        engine.Close();
    } catch (const core::AppError& e) {
        throw core::AppError(e.number(), e.source(),
                             QString(e.description()).replace(QFileInfo(copy).fileName(), shownName));
    }
}

// The agent and the workstation of the first-run window become the
// configuration, once the agent's file is at its name.
void keepFirstRunValues(const FirstRunValues& values, QWidget* parent) {
    RunContext& g = runContext();
    g.codeAgente = values.agent;
    g.codePostazione = static_cast<std::int16_t>(values.workstation);
    QString error;
    if (!SaveConfiguration(&error))
        platform::messageBox(QStringLiteral("Impossibile salvare la configurazione: l'Agente e la postazione "
                                            "andranno indicati di nuovo al prossimo avvio.\r\r") +
                                 error,
                             platform::kOkOnly | platform::kExclamation, QString(), parent);
    step("configurato");
}

// The address typed in the first-run window as the file the first run makes
// keeps it: its login moved to the agent's settings. Empty when none was
// typed (the file keeps the address it holds).
QString typedAddress(const FirstRunValues& values) {
    const QString typed = values.onLineServicesURL.trimmed();
    return typed.isEmpty() ? QString() : TakeLoginFromAddress(values.agent, typed);
}

}  // namespace

void SetArchiveReceiver(ArchiveReceiver receiver) { archiveReceiver() = std::move(receiver); }

void SetStartStepObserver(std::function<void(const QString& step)> observer) {
    stepObserver() = std::move(observer);
}

bool InitDatabase(QString& strAgent, frmSplashCustom* objSplash, bool bNoChecks, DatabaseHost& host) {
    return openAgentDatabase(strAgent, objSplash, bNoChecks, host, NewFile::TakesTheName);
}

bool CopyInstallationArchive(const QString& source, const QString& target, QString* error,
                             const QString& onLineServicesURL) {
    const auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Impossibile leggere il file \"%1\": %2")
                        .arg(QDir::toNativeSeparators(source), in.errorString()));
    platform::makePrivatePath(QFileInfo(target).absolutePath());
    const QString temp = ProvisionalName(target);
    RemoveDatabaseFiles(temp);
    platform::createPrivateFile(temp);
    QFile out(temp);
    if (!out.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("Impossibile scrivere il file \"%1\": %2")
                        .arg(QFileInfo(temp).fileName(), out.errorString()));
    const auto abandon = [&](const QString& why) {
        out.close();
        RemoveDatabaseFiles(temp);
        return fail(why);
    };

    frmMessage* progress = frmMessage::IsLoaded() ? frmMessage::instance() : nullptr;
    const qint64 size = in.size();
    if (progress) progress->StartProgress(static_cast<long>((size + kCopyChunk - 1) / kCopyChunk), true);
    for (;;) {
        const QByteArray chunk = in.read(kCopyChunk);
        if (chunk.isEmpty()) {
            if (in.error() != QFileDevice::NoError)
                return abandon(QStringLiteral("Lettura di \"%1\" non riuscita: %2")
                                   .arg(QDir::toNativeSeparators(source), in.errorString()));
            break;
        }
        if (out.write(chunk) != chunk.size())
            return abandon(QStringLiteral("Scrittura di \"%1\" non riuscita: %2")
                               .arg(QFileInfo(temp).fileName(), out.errorString()));
        if (progress && !progress->Progress())
            return abandon(QStringLiteral("Copia interrotta dall'operatore."));
    }
    if (progress) progress->EndProgress();
    if (!out.flush() || ::fsync(out.handle()) != 0 || (out.close(), out.error() != QFileDevice::NoError))
        return abandon(QStringLiteral("Scrittura di \"%1\" non riuscita: %2")
                           .arg(QFileInfo(temp).fileName(), out.errorString()));
    if (out.size() != size)
        return abandon(QStringLiteral("Copia incompleta di \"%1\".").arg(QDir::toNativeSeparators(source)));
    step("copiato");
    // Checked, closed, and only then at the agent's name.
    try {
        checkCopiedArchive(temp, QFileInfo(source).fileName(), onLineServicesURL);
        GiveAgentName(temp, target);
    } catch (...) {
        return abandon(CurrentError().description());
    }
    return true;
}

bool PrepareLocalArchive(QWidget* frmParent, const FirstRunValues& values, DatabaseHost& host, bool* made) {
    if (made) *made = false;
    host.releaseDatabase();
    const QString file = GetDatabaseFileName(values.agent);
    // What a first run killed meanwhile left is never used.
    UndoInterruptedMoves(file);
    RemoveLeftProvisional(file);
    SetAsideOrphanCompanions(file);

    if (!FileExists(file)) {
        const QString folder = values.installFolder;
        const int answer = platform::messageBox(
            QStringLiteral("L'archivio locale risulta vuoto quindi è necessario inizializzarlo... \r\r"
                           "Vuoi acquisire i dati iniziali dal disco (") +
                QDir::toNativeSeparators(folder) + QStringLiteral(") di installazione ?"),
            platform::kYesNo | platform::kQuestion, QString(), frmParent);
        if (answer == platform::kAnswerYes) {
            const QString archiveName = GetAgentArchivePath(values.agent, true);
            const QString source =
                QDir(QDir(folder).filePath(QLatin1String(kInstallArchiveFolder))).filePath(archiveName);
            frmMessage::instance()->ShowMsg(QStringLiteral("Copia archivio da disco intallazione..."),
                                            frmParent, -1, -1);
            QString why;
            const bool copied = CopyInstallationArchive(source, file, &why, typedAddress(values));
            frmMessage::Unload();
            if (!copied) {
                platform::messageBox(QStringLiteral("Copia da ") +
                                         QDir::toNativeSeparators(
                                             QDir(folder).filePath(QLatin1String(kInstallArchiveFolder))) +
                                         QDir::separator() + archiveName +
                                         QStringLiteral(" non riuscita...\r\r") + why,
                                     platform::kOkOnly | platform::kExclamation, QString(), frmParent);
                return false;
            }
            if (made) *made = true;
            step("nominato");
        }
    }

    if (!FileExists(file) && archiveReceiver()) {
        const int answer = platform::messageBox(
            QStringLiteral("Vuoi scaricare l'archivio dalla Sede ?\r\r"
                           "NOTA: Durante questa operazione sarà attivata la connessione ad Internet."),
            platform::kYesNo | platform::kQuestion, QString(), frmParent);
        if (answer == platform::kAnswerYes) {
            // The new agent's file is made and filled under its name of its
            // own, and takes the agent's name only once the receive ended well.
            const QString provisional = ProvisionalName(file);
            QString agent = values.agent;
            bool named = false;
            // Before the agent is told the download is complete: the file is
            // checked as the next start checks it (a head office's copy
            // without the agent's row would lock every start out), closed,
            // given the agent's name, and the agent configured.
            const auto keep = [&] {
                try {
                    CheckAgentAndWorkstation(values.agent, values.workstation);
                } catch (...) {
                    platform::messageBox(
                        QStringLiteral("L'archivio ricevuto dalla Sede non può essere usato e non è stato "
                                       "tenuto:\r\r") +
                            CurrentError().description() + QStringLiteral("\r\rContattare la sede."),
                        platform::kOkOnly | platform::kExclamation, QString(), frmParent);
                    return false;
                }
                host.releaseDatabase();
                try {
                    GiveAgentName(provisional, file);
                } catch (...) {
                    ShowError(QString(), frmParent);
                    return false;
                }
                named = true;
                step("nominato");
                keepFirstRunValues(values, frmParent);
                return true;
            };
            if (openAgentDatabase(agent, nullptr, true, host, NewFile::StaysProvisional)) {
                try {
                    if (const QString address = typedAddress(values); !address.isEmpty())
                        runContext().database->SetSysParam(QStringLiteral("OnLineServicesURL"), address);
                    step("ricezione");
                    archiveReceiver()(frmParent, agent, keep);
                } catch (const std::exception&) {
                    ShowError(QString(), frmParent);
                }
            }
            host.releaseDatabase();
            if (!named) RemoveDatabaseFiles(provisional);
            if (made) *made = named;
            return named;
        }
    }
    const bool ready = FileExists(file);
    if (ready) keepFirstRunValues(values, frmParent);
    return ready;
}

}  // namespace startup
