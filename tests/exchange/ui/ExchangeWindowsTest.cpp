// The exchange's windows, headless through their real widgets: the progress
// windows, the order selection, and the main window's commands against a
// private head-office server.

#include "../ExchangeTestSupport.h"

#include "controls/DataGrid.h"
#include "controls/ViewUtility.h"
#include "datalib/DataSet.h"
#include "datalib/DataSource.h"
#include "exchange/ui/ExchangeCommands.h"
#include "exchange/ui/frmExchangeProgress.h"
#include "exchange/ui/frmSelectOrder.h"
#include "schema/DB.h"
#include "startup/RunContext.h"
#include "startup/modDatabase.h"
#include "startup/ui/InitDatabase.h"
#include "startup/ui/frmMessage.h"

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace exchangetest;
using exchange::frmSendOrder;
using exchange::frmUpdateProgress;

namespace {

// Runs `act` on the modal dialog of type T once it is up.
template <class T>
void whenModal(std::function<void(T&)> act) {
    // Polls every 10 ms, so it must be started before the call that opens the dialog: that call
    // blocks in the dialog's own event loop, and the timer fires inside it. The timer has no
    // parent and deletes itself once it finds a dialog. The dynamic_cast skips any other modal
    // widget, such as a message box that is up at that moment.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget());
        if (!dialog) return;
        // Stopped before `act` runs, so that a tick arriving while `act` closes the dialog and the
        // event loop turns cannot run `act` a second time.
        poll->stop();
        poll->deleteLater();
        act(*dialog);
    });
    poll->start(10);
}

}  // namespace

TEST(ExchangeProgressWindows, BarMarksOwnerAndStop) {
    core::ScriptedBoxes boxes;
    QWidget owner;
    owner.show();
    // The same pointer serves the whole first part of the test. After Unload, instance() gives a
    // fresh window (see below).
    frmUpdateProgress* w = frmUpdateProgress::instance();
    EXPECT_EQ(w->windowTitle(), "Aggiornamenti dalla sede");
    EXPECT_EQ(w->lblCurrentOperation()->text(), "Connessione alla sede in corso...");
    // A window with no bar started reports a maximum of 0.
    EXPECT_EQ(w->MaxProgress(), 0);
    // The bar's state counts, not the window's: a bar started before the
    // window is shown has its maximum.
    w->StartProgress(5, true);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->MaxProgress(), 5);

    // The third argument decides which image is shown: with 1 imgAdjournData is visible, with 0
    // (below) it is hidden. The owner stays disabled while the window is up.
    w->ShowMsg("Ricezione dati in corso...", &owner, 1);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(owner.isEnabled());
    EXPECT_EQ(w->lblCurrentOperation()->text(), "Ricezione dati in corso...");
    EXPECT_TRUE(w->imgAdjournData()->isVisibleTo(w));
    // A maximum of 0 is raised to 1. Progress(50) then leaves the bar at 1, its maximum, and
    // returns true while no stop has been confirmed.
    w->StartProgress(0, true);
    EXPECT_EQ(w->MaxProgress(), 1);
    EXPECT_TRUE(w->Progress(50));
    EXPECT_EQ(w->pbDownload()->value(), 1);
    // Ending the bar marks both the data and the software steps as done.
    w->EndProgress();
    EXPECT_TRUE(w->imgAdjournDataOK()->isVisibleTo(w));
    EXPECT_TRUE(w->imgAdjournSoftwareOK()->isVisibleTo(w));

    w->ShowMsg("Software", &owner, 0);
    EXPECT_FALSE(w->imgAdjournData()->isVisibleTo(w));

    // Esc asks like the stop button; No changes nothing.
    boxes.answer(core::kAnswerNo);
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_EQ(boxes.lastText(), "Confermi l'interruzione ?");
    EXPECT_FALSE(w->Stopped());
    boxes.answer(core::kAnswerYes);
    // The queued answers are taken in order by the next boxes: this Yes confirms the stop, after
    // which Progress() reports false.
    w->cmdCancel()->click();
    EXPECT_TRUE(w->Stopped());
    EXPECT_FALSE(w->Progress());
    // A second stop only puts the window away: the exchange still reads it.
    boxes.answer(core::kAnswerYes);
    // Only the visibility and the owner change here; IsLoaded and Stopped stay true, so code still
    // polling Stopped() sees the stop.
    w->cmdCancel()->click();
    EXPECT_TRUE(frmUpdateProgress::IsLoaded());
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->Stopped());
    EXPECT_TRUE(owner.isEnabled());

    w->Unload();
    EXPECT_FALSE(frmUpdateProgress::IsLoaded());
    // A new window starts without a stop.
    EXPECT_FALSE(frmUpdateProgress::instance()->Stopped());
    frmUpdateProgress::instance()->Unload();
    QApplication::processEvents();

    // The send window follows the same protocol: ShowMsg disables the owner and Unload enables it
    // again.
    frmSendOrder* s = frmSendOrder::instance();
    EXPECT_EQ(s->windowTitle(), "Invio Ordini alla sede");
    s->ShowMsg("Controlli...", &owner, 2);
    EXPECT_FALSE(owner.isEnabled());
    s->Unload();
    EXPECT_TRUE(owner.isEnabled());
}

// Opens the local database through the base fixture and points the run context at it and at the
// head-office server's URL. `main` is shown so it can own the modal windows and be disabled by
// them.
class ExchangeWindowsTest : public HeadOfficeTest {
  protected:
    void SetUp() override {
        HeadOfficeTest::SetUp();
        openLocal(true);
        startup::runContext().database = local->db;
        startup::runContext().onLineServicesURL = url;
        main.show();
    }
    void TearDown() override {
        // Drops the run context's reference before the base fixture closes the local database.
        startup::runContext().database.reset();
        HeadOfficeTest::TearDown();
    }
    QWidget main;
};

// Customers of every length: the totals still end, and start, in one column.
TEST(SelectOrderEntries, TheTotalsStandInAColumnOfTheirOwn) {
    // Every text is padded to one width. The amounts are right-aligned in a 20-character field
    // after the last " - ": "1,00" gets 16 leading spaces and "12.345,60" gets 11 (4+16 = 9+11 =
    // 20). The shorter customer is padded with spaces to the longer one.
    const QStringList texts = exchange::frmSelectOrder::EntryTexts({
        {"05/03/2026 10:00:00", "C1 Rossi", "1,00"},
        {"06/03/2026 09:15:00", "C000123 Forniture Industriali Martinelli S.a.s.", "12.345,60"},
    });
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0].size(), texts[1].size());
    EXPECT_TRUE(texts[0].endsWith(" - " + QString(16, ' ') + "1,00"));
    EXPECT_TRUE(texts[1].endsWith(" - " + QString(11, ' ') + "12.345,60"));
    EXPECT_TRUE(texts[0].startsWith("05/03/2026 10:00:00 - C1 Rossi    "));
}

// The list opens with every order selected. Confirming keeps all 4, clearing first confirms with
// none, and the close box leaves `confirmed` false with nothing chosen.
TEST_F(ExchangeWindowsTest, SelectionListsAllChosenAndHandsBackTheChoice) {
    struct Case {
        const char* name;
        std::function<void(exchange::frmSelectOrder&)> act;
        bool confirmed;
        int chosen;
    };
    const std::vector<Case> cases{
        {"all", [](auto& d) { d.cmdConfirm()->click(); }, true, 4},
        {"none",
         [](auto& d) {
             d.lstOrder()->clearSelection();
             d.cmdConfirm()->click();
         },
         true, 0},
        {"close box", [](auto& d) { d.close(); }, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reopened for each case so that every window starts from the same cursor and rows.
        auto orders = exchange::OrdersToSend(*local->db);
        orders->RowFirst();
        exchange::frmSelectOrder window(&main);
        QStringList shown;
        int selected = 0;
        // Records the list as it opens, before `act` changes the selection or closes the window.
        whenModal<exchange::frmSelectOrder>([&](exchange::frmSelectOrder& d) {
            for (int i = 0; i < d.lstOrder()->count(); ++i) {
                shown << d.lstOrder()->item(i)->text();
                selected += d.lstOrder()->item(i)->isSelected();
            }
            c.act(d);
        });
        bool confirmed = false;
        // Blocks until the dialog is closed; the choice comes back through `confirmed` and
        // m_selectedOrders.
        window.SelectOrder(*orders, confirmed);
        EXPECT_EQ(window.windowTitle(), "Ordini da inviare alla sede");
        ASSERT_EQ(shown.size(), 4);
        EXPECT_EQ(selected, 4);
        EXPECT_EQ(confirmed, c.confirmed);
        EXPECT_EQ(window.m_selectedOrders.size(), c.chosen);
        // In entry-date order, each part in a column of its own: the
        // customers padded to the longest, the amounts on the right, in a
        // font whose characters are all as wide.
        orders->RowFirst();
        std::vector<exchange::frmSelectOrder::Entry> entries;
        for (; !orders->Eof(); orders->RowNext())
            entries.push_back(exchange::frmSelectOrder::EntryOf(*orders));
        EXPECT_EQ(shown, exchange::frmSelectOrder::EntryTexts(entries));
        orders->RowFirst();
        EXPECT_TRUE(shown.first().endsWith(orders->FormattedColValue("ImportoTotale")));
        EXPECT_TRUE(QFontInfo(window.lstOrder()->font()).fixedPitch());
        for (const QString& text : shown) {
            EXPECT_EQ(text.size(), shown.first().size()) << text.toStdString();
            // The last " - " sits at the same column in every line, so the amounts start in one
            // column.
            EXPECT_EQ(text.lastIndexOf(" - "), shown.first().lastIndexOf(" - ")) << text.toStdString();
        }
        // The chosen orders are kept as their OIDs in decimal text, the first row's first.
        if (c.chosen) {
            EXPECT_EQ(window.m_selectedOrders.first(), QString::number(orders->OID()));
        }
    }
}

// Raises the head office's update version to 3 and answers Yes to the download question.
// Afterwards the local database must hold version 3.
TEST_F(ExchangeWindowsTest, UpdateCommandShowsItsProgressAndCompletes) {
    editHeadOffice([](datalib::Database& head) { head.SetSysParam("VersioneUltimoAggiornamento", "3"); });
    boxes.answer(core::kAnswerYes);
    bool seen = false;
    QString caption;
    // Fires on each turn of the loop that mnuUpdate runs. It records whether the progress window
    // was ever visible and what it said, and checks that `main` was disabled meanwhile.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (frmUpdateProgress::IsLoaded() && frmUpdateProgress::instance()->isVisible()) {
            seen = true;
            caption = frmUpdateProgress::instance()->lblCurrentOperation()->text();
            EXPECT_FALSE(main.isEnabled());
        }
    });
    probe.start(0);  // at every turn of the event loop: the window may be up only briefly
    exchange::mnuUpdate(&main);
    probe.stop();
    EXPECT_TRUE(seen);
    // The first box is the download question; the last is the completion message.
    EXPECT_TRUE(boxes.shown().front().text.startsWith("Verrà effettuato lo scaricamento"));
    EXPECT_EQ(boxes.lastText(), "Operazione completata.");
    EXPECT_FALSE(frmUpdateProgress::IsLoaded());
    EXPECT_TRUE(main.isEnabled());
    EXPECT_EQ(local->db->GetSysParam("VersioneUltimoAggiornamento", ""), "3");
}

// Closing the selection cancels and leaves all 4 completed orders unsent. Confirming sends them
// and unloads the window. A third call finds no order to send, so no selection dialog is expected.
TEST_F(ExchangeWindowsTest, SendCommandAsksForTheOrdersAndSendsThem) {
    whenModal<exchange::frmSelectOrder>([](exchange::frmSelectOrder& d) { d.close(); });
    exchange::mnuSendOrder(&main);
    EXPECT_EQ(boxes.lastText(), "Operazione annullata");
    EXPECT_EQ(localCount("Ordini", "NOT InviatoSede AND Completato"), 4);

    whenModal<exchange::frmSelectOrder>([](exchange::frmSelectOrder& d) { d.cmdConfirm()->click(); });
    exchange::mnuSendOrder(&main);
    EXPECT_EQ(boxes.lastText(), "INVIO COMPLETATO.");
    EXPECT_EQ(localCount("Ordini", "NOT InviatoSede AND Completato"), 0);
    EXPECT_FALSE(frmSendOrder::IsLoaded());

    exchange::mnuSendOrder(&main);
    EXPECT_EQ(boxes.lastText(), "Nessun ordine da inviare");
}

// Saves a view filtered down to one article, then imports it into a fresh database twice: once
// declining, once accepting.
TEST_F(ExchangeWindowsTest, ExportedViewImportsIntoAnotherDatabase) {
    const QString archive = dir.filePath("Articoli.mdb");
    exchange::ArchiveFileChooser() = [&](bool, QWidget*) { return archive; };
    auto view = local->db->OpenDataSource("Articoli", "Left(Codice,2)<>'##'", "Codice");
    view->RowFirst();
    const QString first = view->ColValueStr("Codice");
    // Narrows the view to the first article, so the archive holds exactly that one code to look
    // for after the import.
    view->SetFilter("Codice='" + first + "'");
    exchange::mnuSave(&main, view);
    ASSERT_TRUE(QFile::exists(archive));
    // No leftover ".tmp" file may remain beside the saved archive.
    EXPECT_FALSE(QFile::exists(archive + ".tmp"));

    // Without a view both commands only beep.
    exchange::mnuSave(&main, nullptr);
    exchange::mnuImport(&main, nullptr, {});
    EXPECT_TRUE(boxes.shown().empty());

    // A second database, separate from the local one, receives the import.
    OpenFile other(dir.filePath("Altro"), true);
    auto target = other.db->OpenDataSource("Articoli");
    int refreshed = 0;
    // Declining the preview still asks for the confirmation; No imports
    // nothing. The preview is the browse window over the archive's rows,
    // standing over the main window.
    main.setGeometry(10, 100, 780, 600);
    // -1 makes EXPECT_GT fail if the preview never opened.
    long previewed = -1, archived = 0;
    QPoint previewCentre;
    for (const int confirm : {core::kAnswerNo, core::kAnswerYes}) {
        boxes.clear();
        // Three answers for the three boxes. The first is always Yes; the preview question and the
        // confirmation (box 2) both take `confirm`. With No nothing is imported; with Yes the
        // preview opens and is closed by the handler.
        boxes.answer(core::kAnswerYes);
        boxes.answer(confirm);
        boxes.answer(confirm);
        if (confirm == core::kAnswerYes)
            whenModal<controls::BrowseWindow>([&](controls::BrowseWindow& w) {
                previewed = w.grid()->model()->rowCount();
                archived = w.dataSource()->RowCount();
                EXPECT_EQ(w.windowTitle(), w.dataSource()->Table()->PresentationName());
                previewCentre = w.frameGeometry().center();
                w.close();
            });
        // The refresh callback counts the imports that went through: only the Yes round, hence 1
        // below.
        exchange::mnuImport(&main, target, [&] { ++refreshed; });
        EXPECT_EQ(boxes.shown().at(2).text, "Confermi l'importazione ?");
        EXPECT_EQ(other.db->OpenDataSource("Articoli", "Codice='" + first + "'")->RowCount(),
                  confirm == core::kAnswerYes ? 1 : 0);
    }
    EXPECT_GT(previewed, 0);
    EXPECT_EQ(previewed, archived);
    // Within 10 px of the main window's centre, which allows for the preview's frame.
    EXPECT_LE((previewCentre - main.frameGeometry().center()).manhattanLength(), 10);  // its frame aside
    EXPECT_EQ(boxes.lastText(), "Operazione completata");
    EXPECT_EQ(refreshed, 1);
    EXPECT_FALSE(startup::frmMessage::IsLoaded());

    // The archive holds no customers' table: its own message, nothing imported.
    boxes.clear();
    boxes.answer(core::kAnswerYes);
    // The archive holds only Articoli, so importing into Clienti stops with its own message.
    exchange::mnuImport(&main, other.db->OpenDataSource("Clienti"), {});
    EXPECT_EQ(boxes.lastText(), "L'archivio selezionato non contiene dati < Clienti > da importare!");
    // The chosen file itself was never written.
    EXPECT_FALSE(QFile::exists(archive + "-wal"));
}

TEST_F(ExchangeWindowsTest, FirstRunDownloadsTheArchiveOrLeavesNoFile) {
    // A host with no window and no options dialog, which declines the first-run values. Its
    // release goes to the engine itself, so the database can be replaced.
    struct Host : startup::DatabaseHost {
        QWidget* hostWindow() override { return nullptr; }
        datalib::itfNotifyEvent* notifySink() override { return nullptr; }
        void releaseDatabase() override { startup::ReleaseEngine(); }
        bool showOptionsModal() override { return false; }
        bool askFirstRunValues(startup::FirstRunValues&) override { return false; }
        void endProgram() override {}
    } host;
    // The local database and the run context's reference are both closed before the first run,
    // which works in its own root folder.
    startup::runContext().database.reset();
    closeLocal();
    QTemporaryDir work;
    const QString savedRoot = startup::runContext().rootDir;
    startup::runContext().rootDir = work.path();
    startup::SetDatabaseDefinition([] { return std::make_unique<schema::DB>(); });
    exchange::RegisterExchange();
    startup::FirstRunValues values;
    values.agent = kAgent;
    values.workstation = 1;
    values.installFolder = work.filePath("nessun-disco");
    values.onLineServicesURL = url;
    const QString file = work.filePath("ZeltOrder_DEMO");

    // Server down first: PrepareLocalArchive must fail and leave no file. Then up, serving the
    // demo archive: it must succeed and leave the file.
    for (const bool serverUp : {false, true}) {
        SCOPED_TRACE(serverUp ? "server up" : "server down");
        if (!serverUp) server.stop();
        if (serverUp) {
            server.start();
            server.putFile(kArchive, DemoArchive());
            values.onLineServicesURL = server.baseUrl().toString();
        }
        boxes.clear();
        // No for the installation disk, then Yes for the download from head office.
        boxes.answer(core::kAnswerNo);   // not from the installation disk
        boxes.answer(core::kAnswerYes);  // from head office
        EXPECT_EQ(startup::PrepareLocalArchive(&main, values, host), serverUp);
        EXPECT_EQ(QFile::exists(file), serverUp);
    }
    // Checks that the received archive is complete: its article count matches the head office's.
    OpenFile received(file);
    EXPECT_EQ(received.db->OpenDataSource("Articoli")->RowCount(), headCount("Articoli"));
    // Restores the run context's root and empties the archive receiver, so later tests start
    // without them.
    startup::runContext().rootDir = savedRoot;
    startup::SetArchiveReceiver({});
}
