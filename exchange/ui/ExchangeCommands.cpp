/*
 * Runs the main window's exchange commands: receiving updates or everything, sending the chosen
 * orders, importing an archive's rows into the current view's table, exporting the current view,
 * and the first-archive receive at start-up. The receive, send and import commands first refuse
 * while an order is open, using the order window as the owner of the refusal box. Receives go
 * through askAndReceive, then receive, then ReceiveUpdates with the update progress window. The
 * send lists the unsent orders, lets the agent pick them in frmSelectOrder, and hands the chosen
 * keys to SendOrders. Every network step shares the one transfer object from Inet(). The file
 * dialog and the row preview are static, replaceable functions, so tests can swap them out.
 */
#include "exchange/ui/ExchangeCommands.h"

#include "controls/ViewUtility.h"
#include "core/Prompt.h"
#include "datalib/DataSet.h"
#include "datalib/DataSource.h"
#include "datalib/Database.h"
#include "exchange/ArchiveFile.h"
#include "exchange/Exchange.h"
#include "exchange/ui/frmExchangeProgress.h"
#include "exchange/ui/frmSelectOrder.h"
#include "platform/Transfer.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/MessageBox.h"
#include "startup/RunContext.h"
#include "startup/ShowError.h"
#include "startup/ui/InitDatabase.h"
#include "startup/ui/MainWindowLink.h"
#include "startup/ui/frmMessage.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>

namespace exchange {

namespace {

const QString kArchiveFilter = QStringLiteral("Exported Database Zelt File (*.mdb)");

// Takes the run's context and opens the local database only when the run has none yet; callers
// such as mnuSendOrder still check for a null database afterwards.
ExchangeContext contextOfRun() {
    ExchangeContext ctx = ExchangeContext::ofRun();
    if (!ctx.local) ctx.local = startup::OpenDatabase();
    return ctx;
}

// Shows the rows of an archive's table in the browse window before they are
// imported; the import goes on when the window is closed.
void showRows(const std::shared_ptr<datalib::DataSource>& rows, QWidget* owner) {
    // A QPointer goes null if the window is destroyed. The check before exec then skips the loop,
    // because a destroyed signal that came before exec would never quit it and the loop would wait
    // forever.
    QPointer<controls::BrowseWindow> window =
        new controls::BrowseWindow(rows, rows->Table()->PresentationName(), owner);
    window->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window->show();
    window->raise();
    window->activateWindow();
    if (window) loop.exec();
}

// With an order open nothing is exchanged: refused before anything is asked,
// with the order's window brought to the front. The refusal is the order
// window's box: after OK that window is the active one again, and the keys
// go to it, not to the main window under it.
bool refusedForOpenOrder(const ExchangeContext& ctx) {
    // With no order open, nothing is shown and the command goes on.
    if (!IsOrderOpen(ctx)) return false;
    const auto& show = startup::mainWindowLink().showOpenOrder;
    // The link to show the open order may be unset; the box then has no order window as its owner.
    const QPointer<QWidget> order = show ? show() : nullptr;
    platform::BoxOwner owner(order);
    return RefuseWhileOrderOpen(ctx);
}

}  // namespace

// The chooser of the archive files (tests answer it themselves).
std::function<QString(bool save, QWidget* owner)>& ArchiveFileChooser() {
    // Built once, for the program's lifetime. Tests replace it by assigning through the returned
    // reference. save chooses between the save dialog and the open dialog, and an empty result
    // means the agent cancelled.
    static std::function<QString(bool, QWidget*)> chooser = [](bool save, QWidget* owner) {
        return save ? platform::saveFileName(owner, QStringLiteral("Salva in archivio"), QString(),
                                             kArchiveFilter, true)
                    : platform::openFileName(owner, QStringLiteral("Importa da archivio"), QString(),
                                             kArchiveFilter);
    };
    return chooser;
}

std::function<void(const std::shared_ptr<datalib::DataSource>&, QWidget*)>& ArchiveRowsViewer() {
    // Defaults to showRows; the returned reference lets a test put in a viewer that does not
    // block.
    static std::function<void(const std::shared_ptr<datalib::DataSource>&, QWidget*)> viewer = showRows;
    return viewer;
}

platform::Transfer& Inet() {
    // Created on the first call and parented to the application object, so every later call
    // returns the same transfer and the application deletes it.
    static platform::Transfer* transfer = new platform::Transfer(qApp);
    return *transfer;
}

// all=true receives everything. In that case this function shows no completion box, unloads no
// window and leaves the title alone. For all=false, ReceiveUpdates gets false and true as its last
// two arguments.
static void receive(QWidget* mainWindow, bool all) {
    const ExchangeContext ctx = contextOfRun();
    // Refused before the window is loaded, so that none is left behind.
    if (refusedForOpenOrder(ctx)) return;
    frmUpdateProgress* window = frmUpdateProgress::instance();
    window->setDefaultOwner(mainWindow);
    // done is used only on the all=false path, to decide whether to show "Operazione completata.".
    const bool done = ReceiveUpdates(ctx, &Inet(), *window, all, !all);
    if (!all) {
        if (done)
            platform::messageBox(QStringLiteral("Operazione completata."), platform::kOkOnly, {}, mainWindow);
        if (frmUpdateProgress::IsLoaded()) frmUpdateProgress::instance()->Unload();
        // The title callback may be unset; it is called only when present.
        if (auto& title = startup::mainWindowLink().setAppTitle) title(false);
    }
}

// Asks before a receive and runs it; errors outside the receive are shown.
static void askAndReceive(QWidget* mainWindow, const QString& question, bool all) {
    try {
        // Checked before the question, so the agent is not asked about a receive that would be
        // refused; receive checks again after the answer.
        if (refusedForOpenOrder(contextOfRun())) return;
        if (platform::messageBox(question, platform::kYesNo | platform::kQuestion, {}, mainWindow) !=
            platform::kAnswerYes)
            return;
        receive(mainWindow, all);
    } catch (...) {
        // Any exception, of whatever type, stops here and is shown, so none escapes the menu
        // command.
        startup::ShowError(QString());
    }
}

void mnuUpdate(QWidget* mainWindow) {
    askAndReceive(
        mainWindow,
        QStringLiteral("Verrà effettuato lo scaricamento di eventuali aggiornamenti dalla sede...\r\r"
                       "NOTA: Durante questa operazione sarà attivata la connessione ad Internet.\r\r"
                       "Continuare ?"),
        false);
}

void mnuUploadAll(QWidget* mainWindow) {
    askAndReceive(mainWindow,
                  QStringLiteral("Questa operazione esegue l'importazione di tutti i dati (Ordini, Articoli, "
                                 "Clienti, etc.)\r\rContinuare ?"),
                  true);
}

void mnuSendOrder(QWidget* mainWindow) {
    try {
        const ExchangeContext ctx = contextOfRun();
        // If there is still no local database, the command ends with no message.
        if (!ctx.local) return;
        if (refusedForOpenOrder(ctx)) return;
        // These are the orders that are complete and not yet sent, in order of entry date; an
        // empty list ends the command with a box.
        auto orders = OrdersToSend(*ctx.local);
        if (orders->DataEmpty()) {
            platform::messageBox(QStringLiteral("Nessun ordine da inviare"),
                                 platform::kOkOnly | platform::kInformation, {}, mainWindow);
            return;
        }
        // SelectOrder reads from the current row up to the end, so the cursor must be put on the
        // first row first.
        orders->RowFirst();
        frmSelectOrder select(mainWindow);
        bool confirmed = false;
        select.SelectOrder(*orders, confirmed);
        if (!confirmed) {
            platform::messageBox(QStringLiteral("Operazione annullata"),
                                 platform::kOkOnly | platform::kInformation, {}, mainWindow);
            return;
        }
        // The dialog's keys become the send's selection. SendOrders can add the keys of the
        // complement orders it splits off, so those go in the same send.
        OrderSelection selection = select.m_selectedOrders;
        frmSendOrder* window = frmSendOrder::instance();
        window->setDefaultOwner(mainWindow);
        // keepWindow is false, so the outcome is shown in a box and the send window is unloaded.
        // SendOrders shows its own errors, and its result is not needed here.
        SendOrders(ctx, &Inet(), *window, false, selection);
    } catch (...) {
        startup::ShowError(QString());
    }
}

void mnuImport(QWidget* mainWindow, const std::shared_ptr<datalib::DataSource>& currentView,
               const std::function<void()>& refresh) {
    if (!currentView) {
        QApplication::beep();
        return;
    }
    // The current view's table is the one looked for in the archive and imported into.
    const QString table = currentView->tableDef().name();
    const ExchangeContext ctx = contextOfRun();
    if (refusedForOpenOrder(ctx)) return;
    if (platform::messageBox(
            QStringLiteral("Questa funzione permette di importare < ") + table +
                QStringLiteral(" > nell'archivio corrente.\r\rATTENZIONE!\rL'operazione deve essere "
                               "guidata da personale tecnico!\r\rContinuare ?"),
            platform::kYesNo | platform::kExclamation | platform::kDefaultButton2, {},
            mainWindow) != platform::kAnswerYes)
        return;
    const QString file = ArchiveFileChooser()(false, mainWindow);
    if (file.isEmpty()) return;
    // An order started while the file was chosen.
    if (refusedForOpenOrder(ctx)) return;
    // True only while the progress message is shown. The catch uses it to unload that message and
    // to refresh the view only when the copy had started.
    bool copying = false;
    try {
        // The archive is opened against the current view's database and uses the run's password.
        ImportArchive archive(file, *currentView->Database(), ctx.password);
        if (!archive.HasTable(table)) {
            platform::messageBox(QStringLiteral("L'archivio selezionato non contiene dati < ") + table +
                                     QStringLiteral(" > da importare!"),
                                 platform::kOkOnly, {}, mainWindow);
            return;
        }
        auto rows = archive.Rows(table);
        if (rows->DataEmpty()) {
            platform::messageBox(QStringLiteral("L'archivio non contiene dati da importare"),
                                 platform::kOkOnly | platform::kInformation, {}, mainWindow);
            return;
        }
        if (platform::messageBox(QStringLiteral("Vuoi visualizzare i dati che verranno importati ?"),
                                 platform::kYesNo | platform::kQuestion, {},
                                 mainWindow) == platform::kAnswerYes)
            ArchiveRowsViewer()(rows, mainWindow);
        if (platform::messageBox(QStringLiteral("Confermi l'importazione ?"),
                                 platform::kYesNo | platform::kQuestion, {},
                                 mainWindow) != platform::kAnswerYes)
            return;
        copying = true;
        startup::frmMessage::instance()->ShowMsg(
            QStringLiteral("Importazione <") + table + QStringLiteral(" > in corso..."), mainWindow);
        const bool done =
            ImportRows(*currentView->Database(), *rows, *currentView, startup::frmMessage::instance());
        // The rows are released before the archive is closed, so no data source of the archive is
        // still open when it closes.
        rows.reset();
        archive.Close();
        startup::frmMessage::Unload();
        copying = false;
        if (done)
            platform::messageBox(QStringLiteral("Operazione completata"),
                                 platform::kOkOnly | platform::kInformation, {}, mainWindow);
        // The view is refreshed even when ImportRows reports false.
        if (refresh) refresh();
    } catch (...) {
        if (copying) startup::frmMessage::Unload();
        startup::ShowError(QStringLiteral("Impossibile importare i dati"));
        // After a failure that came once the copy had begun, the view is refreshed so it shows the
        // table as it now stands.
        if (copying && refresh) refresh();
    }
}

void mnuSave(QWidget* mainWindow, const std::shared_ptr<datalib::DataSource>& currentView) {
    if (!currentView) {
        QApplication::beep();
        return;
    }
    const QString file = ArchiveFileChooser()(true, mainWindow);
    if (file.isEmpty()) return;
    try {
        // The agent's own database, or what lies beside another one, is
        // refused plainly before anything is written.
        const QString refused = ArchiveTargetRefusal(*currentView->Database(), file);
        if (!refused.isEmpty()) {
            platform::messageBox(refused, platform::kOkOnly | platform::kExclamation, {}, mainWindow);
            return;
        }
        startup::frmMessage::instance()->ShowMsg(QStringLiteral("Esportazione dati in corso..."), mainWindow);
        ExportView(*currentView, file, startup::frmMessage::instance());
        startup::frmMessage::Unload();
    } catch (...) {
        startup::frmMessage::Unload();
        // The reason shown is taken from the current error, because the catch-all holds no
        // exception object.
        startup::ShowError(QStringLiteral("Esportazione dati non completata per il seguente motivo: ") +
                           startup::CurrentError().description());
    }
}

bool ReceiveFirstArchive(QWidget* parent, const QString& agent, const std::function<bool()>& keep) {
    frmUpdateProgress* window = frmUpdateProgress::instance();
    window->setDefaultOwner(parent);
    {
        // The agent given overrides the run's agent, for this receive only.
        ExchangeContext ctx = contextOfRun();
        ctx.agent = agent;
        if (!ReceiveWholeArchive(ctx, &Inet(), *window)) return false;
    }
    // Complete only once it is where the next start finds it.
    const bool kept = keep();
    // The completion box appears only once keep has succeeded; after a successful receive the
    // window is unloaded whether keep succeeded or not.
    if (kept) core::messageBox(QStringLiteral("AGGIORNAMENTO COMPLETATO."), core::kOkOnly);
    window->Unload();
    return kept;
}

// Hands ReceiveFirstArchive to start-up, which calls it during first-run preparation.
void RegisterExchange() { startup::SetArchiveReceiver(ReceiveFirstArchive); }

}  // namespace exchange
