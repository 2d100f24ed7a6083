/*
 * Runs the options dialog, where the operator edits the work folder, the agent code and the
 * workstation number, and can start a repair of the database. The constructor builds the widgets,
 * fills them from the run context and sets the context's optionsOpen flag; done and the destructor
 * clear it again. Confirm validates the fields, asks before a folder or agent change, closes the
 * other windows and releases the database, and saves the configuration before copying it into the
 * run context. Cancel ends the program when no database file exists. A repair releases the
 * database, calls Engine::Repair with the shared check, reopens the file to check its tables and
 * reports the outcome.
 */
#include "startup/ui/frmOptions.h"

#include "core/AppError.h"
#include "datalib/Database.h"
#include "datalib/Engine.h"
#include "platform/ui/GuardedApplication.h"
#include "platform/ui/MessageBox.h"
#include "startup/Common.h"
#include "startup/FilesBeside.h"
#include "startup/OSWinUtil.h"
#include "startup/RunContext.h"
#include "startup/ShowError.h"
#include "startup/modDatabase.h"
#include "startup/modGlobal.h"
#include "startup/ui/MainWindowLink.h"
#include "startup/ui/frmMessage.h"
#include "startup/ui/frmSelectDir.h"
#include "startup/ui/modZeltFormUtility.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace startup {

namespace {

// A function-local static holds the check given to setRepairCheck. It is built on first use and
// shared by every frmOptions, so each later repair uses the last check that was set.
frmOptions::RepairCheck& repairCheck() {
    static frmOptions::RepairCheck check;
    return check;
}

// The buddy makes the mnemonic in the label text (the letter after '&') move the focus to the
// given field.
QLabel* fieldLabel(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

// The hourglass while the repair runs; restored however the repair ends.
struct WaitCursor {
    // Pushes the application override cursor once for each WaitCursor that is created.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { restore(); }
    // The active flag makes this idempotent. An early explicit restore followed by the destructor
    // pops the override cursor only once, so a cursor pushed elsewhere is never removed by
    // mistake.
    void restore() {
        if (active) QApplication::restoreOverrideCursor();
        active = false;
    }
    bool active = true;
};

// Does nothing when the link holds no window. Both confirm and cancel call it so that the focus
// goes back to the main window after the dialog closes.
void focusMainWindow() {
    if (QWidget* main = mainWindowLink().window) {
        main->activateWindow();
        main->setFocus();
    }
}

}  // namespace

// Replaces the shared check for every later repair, whichever dialog runs it.
void frmOptions::setRepairCheck(RepairCheck check) { repairCheck() = std::move(check); }

frmOptions::frmOptions(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Impostazioni"));

    fraGeneral_ = new QGroupBox(QStringLiteral("Parametri Generali:"), this);
    txtWorkDir_ = new QLineEdit(fraGeneral_);
    txtWorkDir_->setObjectName(QStringLiteral("txtWorkDir"));
    txtWorkDir_->setMinimumWidth(320);
    cmdSelWorkDir_ = new QPushButton(QStringLiteral("..."), fraGeneral_);
    cmdSelWorkDir_->setObjectName(QStringLiteral("cmdSelWorkDir"));
    cmdSelWorkDir_->setToolTip(QStringLiteral("Seleziona l'indirizzario dell'archivio"));
    cmdSelWorkDir_->setAutoDefault(false);
    // Keeps the button narrow: the width of "..." in the button's font plus 24 pixels of padding.
    cmdSelWorkDir_->setMaximumWidth(cmdSelWorkDir_->fontMetrics().horizontalAdvance(QStringLiteral("...")) +
                                    24);
    txtCode_Agente_ = new QLineEdit(fraGeneral_);
    txtCode_Agente_->setObjectName(QStringLiteral("txtCode_Agente"));
    txtCode_Agente_->setToolTip(QStringLiteral("Codice dell'Agente"));
    txtCode_Postazione_ = new QLineEdit(fraGeneral_);
    txtCode_Postazione_->setObjectName(QStringLiteral("txtCode_Postazione"));
    txtCode_Postazione_->setToolTip(QStringLiteral("Codice progressivo relativo alla postazione"));
    // Limits only the typed length. confirm still checks that the value is an integer between 0
    // and kMaxWorkstation.
    txtCode_Postazione_->setMaxLength(6);

    auto* grid = new QGridLayout(fraGeneral_);
    grid->addWidget(fieldLabel(QStringLiteral("&Indirizzario archivio:"), txtWorkDir_, fraGeneral_), 0, 0);
    grid->addWidget(txtWorkDir_, 0, 1, 1, 2);
    grid->addWidget(cmdSelWorkDir_, 0, 3);
    grid->addWidget(fieldLabel(QStringLiteral("Codice &Agente: "), txtCode_Agente_, fraGeneral_), 1, 0);
    grid->addWidget(txtCode_Agente_, 1, 1);
    grid->addWidget(fieldLabel(QStringLiteral("&Postazione: "), txtCode_Postazione_, fraGeneral_), 2, 0);
    grid->addWidget(txtCode_Postazione_, 2, 1);
    grid->setColumnStretch(2, 1);

    cmdRepairDataBase_ = new QPushButton(QStringLiteral("&Ripristino Database"), this);
    cmdRepairDataBase_->setObjectName(QStringLiteral("cmdRepairDataBase"));
    cmdRepairDataBase_->setToolTip(
        QStringLiteral("Attiva la funzione di ripristino e compattazione del Database"));
    // Only Confirm is the default button, so Enter confirms. The other buttons have auto-default
    // turned off so that taking the focus does not make them the default.
    cmdRepairDataBase_->setAutoDefault(false);
    cmdConfirm_ = new QPushButton(QStringLiteral("&Conferma"), this);
    cmdConfirm_->setObjectName(QStringLiteral("cmdConfirm"));
    cmdConfirm_->setDefault(true);
    cmdCancel_ = new QPushButton(QStringLiteral("A&nnulla"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel_->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdRepairDataBase_);
    buttons->addStretch(1);
    buttons->addWidget(cmdConfirm_);
    buttons->addWidget(cmdCancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraGeneral_);
    layout->addLayout(buttons);
    // Fixes the dialog at its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    platform::connectGuarded(cmdSelWorkDir_, &QPushButton::clicked, this, &frmOptions::selectWorkDir);
    platform::connectGuarded(cmdConfirm_, &QPushButton::clicked, this, &frmOptions::confirm);
    platform::connectGuarded(cmdCancel_, &QPushButton::clicked, this, &frmOptions::cancel);
    platform::connectGuarded(cmdRepairDataBase_, &QPushButton::clicked, this, &frmOptions::repairDatabase);

    // The run context's font family and size change are applied before the fields are filled.
    SetFormFont(this, runContext().fontName, runContext().fontSizeDelta);
    SetParamConfiguration();
    confirmed_ = false;
    // The flag stays true while the dialog is up. done and the destructor both clear it, so it is
    // reset whether the dialog is closed or only destroyed.
    runContext().optionsOpen = true;
}

frmOptions::~frmOptions() { runContext().optionsOpen = false; }

// Clears the flag when the dialog closes rather than when the object is destroyed, since the
// object can outlive exec.
void frmOptions::done(int result) {
    runContext().optionsOpen = false;
    QDialog::done(result);
}

void frmOptions::SetParamConfiguration() {
    const RunContext& g = runContext();
    // The folder is shown with native separators. confirm converts it back before comparing it or
    // saving it.
    txtWorkDir_->setText(QDir::toNativeSeparators(g.rootDir));
    txtCode_Agente_->setText(g.codeAgente);
    txtCode_Postazione_->setText(QString::number(g.codePostazione));
}

void frmOptions::selectWorkDir() {
    // An operator who signed in keeps his level while the database is
    // released (after a repair): only before any sign-in (the first start,
    // an agent without a database) is the folder free to choose.
    const bool signedIn = OpenDatabase() || signedOperator().accessLevel.has_value();
    // Once someone is signed in, or a database is open, only the administrator level may pick
    // another folder. Everyone else gets the refusal message.
    if (signedIn && CurrentAccessLevel() != kAdministratorLevel) {
        platform::messageBox(QStringLiteral("Utente non abilitato"), platform::kOkOnly, QString(), this);
        return;
    }
    frmSelectDir dialog(this);
    dialog.SetSelectedDir(txtWorkDir_->text());
    dialog.exec();
    // An empty selection, as when the folder dialog is dismissed, leaves the typed path as it was.
    if (!dialog.SelectedDir().isEmpty()) txtWorkDir_->setText(dialog.SelectedDir());
}

// Returns true once the other windows are closed. Otherwise the operator is told that nothing was
// changed, and false is returned.
bool frmOptions::closeOtherWindows() {
    if (CloseOtherWindows(this)) return true;
    platform::messageBox(QStringLiteral("Le impostazioni non sono state modificate: chiudere prima le altre "
                                        "finestre aperte."),
                         platform::kExclamation, QString(), this);
    return false;
}

void frmOptions::confirm() {
    RunContext& g = runContext();
    const QString agent = txtCode_Agente_->text().trimmed();
    const QString workstation = txtCode_Postazione_->text().trimmed();
    // Both codes are required, and the focus goes to the first empty one, the agent code before
    // the workstation.
    if (agent.isEmpty() || workstation.isEmpty()) {
        platform::messageBox(
            QStringLiteral("Specificare il codice dell'Agente e il numero della postazione."),
            platform::kExclamation, QString(), this);
        (agent.isEmpty() ? txtCode_Agente_ : txtCode_Postazione_)->setFocus();
        return;
    }
    bool isNumber = false;
    const int number = workstation.toInt(&isNumber);
    // toInt rejects text such as "12a". A parsed value outside 0..kMaxWorkstation, such as "-1",
    // is refused as well, and the text is selected for retyping.
    if (!isNumber || number < 0 || number > kMaxWorkstation) {
        platform::messageBox(
            QStringLiteral("La postazione deve essere un numero intero da 0 a %1.").arg(kMaxWorkstation),
            platform::kExclamation, QString(), this);
        txtCode_Postazione_->setFocus();
        txtCode_Postazione_->selectAll();
        return;
    }

    // The work folder is a path: on this system letter case matters.
    const QString workDir = QDir::cleanPath(QDir::fromNativeSeparators(txtWorkDir_->text().trimmed()));
    // Both paths are compared with forward slashes and after cleanPath. "/data/./x/" and "/data/x"
    // therefore count as the same folder, while a change only of letter case counts as a new one.
    const bool newFolder = workDir != QDir::cleanPath(QDir::fromNativeSeparators(g.rootDir));
    // Compared without regard to case: "ab12" against "AB12" is not a new agent, so a change of
    // case alone is neither asked about nor stored.
    const bool newAgent = agent.compare(g.codeAgente, Qt::CaseInsensitive) != 0;
    if (newFolder &&
        platform::messageBox(QStringLiteral("L'indirizzario di lavoro e' cambiato.\r\rConfermi ?"),
                             platform::kYesNo | platform::kQuestion, QString(), this) != platform::kAnswerYes)
        return;
    // The question is asked only when an agent code was already set. Setting the first code goes
    // through without asking.
    if (newAgent && !g.codeAgente.isEmpty() &&
        platform::messageBox(QStringLiteral("Il codice dell'Agente e' cambiato.\r\rConfermi ?"),
                             platform::kYesNo | platform::kQuestion, QString(), this) != platform::kAnswerYes)
        return;
    // A change only of the workstation number is saved without closing windows or releasing the
    // database.
    if ((newFolder || newAgent) && !closeOtherWindows()) return;
    // The database is let go for the new folder or agent: a moved one only
    // once its data are copied, or the agent keeps it open and nothing changes.
    if ((newFolder || newAgent) && !ReadyToReleaseDatabase()) return;

    // What the run uses is what is stored: the new values count only once
    // they are in the settings. A save that fails (a full disk) is told, and
    // the window stays open with what the agent typed.
    ConfigurationValues values = ConfigurationOfRun();
    // Starting from the stored configuration keeps every other setting. Only the fields that
    // changed are replaced, and the workstation number is always written.
    if (newFolder) values.rootDir = workDir;
    if (newAgent) values.codeAgente = agent;
    values.codePostazione = static_cast<std::int16_t>(number);
    QString error;
    if (!SaveConfiguration(values, &error)) {
        platform::messageBox(QStringLiteral("Le impostazioni non sono state modificate.\r\r") + error,
                             platform::kExclamation, QString(), this);
        return;
    }
    // The run context changes only after the save succeeded, so a failed save leaves the running
    // program on its old values.
    g.rootDir = values.rootDir;
    g.codeAgente = values.codeAgente;
    g.codePostazione = values.codePostazione;
    // The main window's database is let go only after the new folder or agent is both stored and
    // in the run context.
    if (newFolder || newAgent) ReleaseDatabaseOfMainWindow();
    // Set before done, so the caller sees confirmed_ true as soon as exec returns Accepted.
    confirmed_ = true;
    done(Accepted);
    focusMainWindow();
}

// Escape and the window's close button take the same path as the Cancel button.
void frmOptions::reject() { cancel(); }

void frmOptions::cancel() {
    // closing_ stops a nested call, made while this one is closing the dialog, from repeating the
    // close and the file check.
    if (closing_) return;
    closing_ = true;
    done(Rejected);
    bool exists = false;
    // Any exception while resolving or testing the database file counts as a missing file, and the
    // program then ends.
    try {
        exists = FileExists(GetDatabaseFileName());
    } catch (...) {
    }
    closing_ = false;
    // The program cannot run without the agent's database.
    if (!exists)
        EndProgram();
    else
        focusMainWindow();
}

void frmOptions::OpenRepairedDatabase(const QString& file, const QString& password) {
    // Once, as the start opens it: the program's definition creates or
    // upgrades every table, then every table is checked.
    datalib::Engine engine;
    // Opens the engine on the repaired file with the password returned by StartupDatabasePassword.
    engine.Open(3, file, QString(), password, 5, 0, -1, -1, 0, -2);
    std::unique_ptr<datalib::itfDefDatabase> definition = NewDatabaseDefinition();
    // The raised error reaches the catch in repairDatabase, which shows its description to the
    // operator.
    if (!definition) RaiseGenericError("DATABASE", QStringLiteral("Definizione del database mancante."));
    // The main window becomes the notification target only if it implements itfNotifyEvent;
    // otherwise nullptr is passed.
    auto* notify = dynamic_cast<datalib::itfNotifyEvent*>(mainWindowLink().window.data());
    const std::shared_ptr<datalib::Database> db = datalib::Application::OpenDatabase(
        engine, *definition, QFileInfo(QCoreApplication::applicationFilePath()).fileName(), notify, nullptr,
        0);
    // After the table check, the database is closed before the engine, and the file is left closed
    // for the program to open again.
    db->CheckTables(nullptr);
    db->Close();
    engine.Close(0);
}

void frmOptions::repairDatabase() {
    QApplication::beep();
    if (platform::messageBox(QStringLiteral("Questa funzione tenta il recupero del database...\r"
                                            "In caso di errore uscire da tutti i terminali, riavviare "
                                            "l'applicazione e ripetere l'operazione.\r\rContinuare ?"),
                             platform::kOkCancel | platform::kQuestion, QString(),
                             this) != platform::kAnswerOk)
        return;

    // The file is looked for in the folder typed in the field, not in the run context's folder. A
    // folder typed but not yet confirmed is therefore the one that is repaired.
    const QString file = BuildFilePath(QDir::fromNativeSeparators(txtWorkDir_->text().trimmed()),
                                       GetDatabaseFileName(QString(), true), QString());
    if (!FileExists(file)) {
        QString text =
            QStringLiteral(
                "Nessun database da recuperare: il file \"%1\" non è presente nella "
                "cartella \"%2\".")
                .arg(QFileInfo(file).fileName(), QDir::toNativeSeparators(QFileInfo(file).absolutePath()));
        // The program's own copies beside it are offered by the start.
        QStringList copies;
        // Each file found beside the archive is listed in quotes, and the names are joined with ",
        // " into the warning.
        for (const BesideFile& f : FindFilesBeside(file))
            copies << QLatin1Char('"') + f.name() + QLatin1Char('"');
        if (!copies.isEmpty())
            text += QStringLiteral(
                        "\r\rAccanto all'archivio ci sono i file del programma %1: confermando le "
                        "impostazioni, il programma li propone come archivio.")
                        .arg(copies.join(QStringLiteral(", ")));
        platform::messageBox(text, platform::kExclamation, QString(), this);
        return;
    }
    // The database is released for the repair: the windows that use it close first.
    if (!closeOtherWindows()) return;

    // The wait cursor starts here. Every exit restores it before a message box appears, so the
    // boxes show the normal cursor.
    WaitCursor wait;
    datalib::RepairReport report;
    try {
        // Lets pending events run so the window repaints before the message box and the long
        // repair appear.
        QCoreApplication::processEvents();
        frmMessage* msg = frmMessage::instance();
        msg->ShowMsg(QStringLiteral("Controlli..."), this);
        if (!ReleaseDatabaseOfMainWindow()) {
            // A moved database the agent keeps open: no repair.
            wait.restore();
            frmMessage::Unload();
            return;
        }
        msg->ShowMsg(QStringLiteral("Ripristino Database in corso..."), this);
        const QString password = StartupDatabasePassword();
        // The repair reports its progress through the message window and uses the shared check
        // from setRepairCheck.
        report = datalib::Engine::Repair(file, password, repairCheck(), msg);
        QCoreApplication::processEvents();
        // A failure here, after a successful repair, is still caught below and shown to the
        // operator.
        OpenRepairedDatabase(file, password);
    } catch (...) {
        // CurrentError gives the error behind whatever exception reached this handler, whatever
        // its type.
        const core::AppError error = CurrentError();
        wait.restore();
        frmMessage::Unload();
        platform::messageBox(error.description(), platform::kOkOnly, QString(), this);
        return;
    }
    wait.restore();
    // A database that needed salvage gets the per-table summary as a warning; otherwise a plain
    // completion note is shown.
    if (report.salvaged)
        platform::messageBox(SalvageSummary(report), platform::kExclamation, QString(), this);
    else
        platform::messageBox(QStringLiteral("Recupero completato"), platform::kInformation, QString(), this);
    frmMessage::Unload();
}

QString frmOptions::SalvageSummary(const datalib::RepairReport& report) {
    // The Italian locale groups digits with dots, so 1234 rows are shown as "1.234".
    const QLocale italian(QLocale::Italian);
    QString text = QStringLiteral(
        "Recupero completato.\r\rIl database era danneggiato: sono state ricopiate le righe "
        "ancora leggibili.\r");
    for (const datalib::SalvagedTable& t : report.tables) {
        text += QStringLiteral("\r") + t.name + QStringLiteral(": ");
        // Each table gets one of three lines: wholly lost, saved rows plus an unreadable count, or
        // saved rows only.
        if (t.lostWhole)
            text += QStringLiteral("tabella illeggibile, nessuna riga recuperata");
        else if (t.unreadable > 0)
            text += QStringLiteral("%1 righe recuperate, %2 non leggibili")
                        .arg(italian.toString(t.saved), italian.toString(t.unreadable));
        else
            text += QStringLiteral("%1 righe recuperate").arg(italian.toString(t.saved));
    }
    text += QStringLiteral("\r\rIl database danneggiato è conservato come \"%1\".")
                .arg(QDir::toNativeSeparators(report.backup));
    return text;
}

}  // namespace startup
