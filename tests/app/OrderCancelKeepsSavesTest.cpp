// Annulla of an order while the main window saved a customer's change: the
// change lies in the order window's transaction, and Annulla keeps it. The
// agent's database lies on a small disk of the test's own, filled to its last
// byte: the cancel's commit fails, and the change is written again alone,
// where the log still has room for it; where it has none, the agent is told
// which change cannot be kept before anything is lost, and the default
// answer (the Annulla button, the close box, Esc) keeps the order and the
// change as they are, to be stored once there is room. A file removed under
// the open database takes the change into the copy of everything.

#include "AnsweringBoxes.h"
#include "StartupFixture.h"

#include "controls/DataGrid.h"
#include "controls/DataGridModel.h"
#include "controls/DataPanel.h"
#include "datalib/Connection.h"
#include "mainwindow/MainBrowser.h"
#include "mainwindow/MainCommands.h"
#include "mainwindow/NavigationTree.h"
#include "mainwindow/frmMain.h"
#include "orders/ui/OrderWindowFixture.h"
#include "startup/FilesBeside.h"
#include "startup/ui/clsOSTNA.h"
#include "support/RawSqlite.h"
#include "support/SmallDisk.h"

#include <sqlite3.h>
#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>

namespace {

using apptest::AnsweringBoxes;
using apptest::StartupEnv;
using mainwindow::frmMain;
using orders::ui::frmOrder;
using testsupport::StoredScalar;

const QString kKeepQuestion = QStringLiteral("Annullare comunque l'ordine e perdere le modifiche ?");

// The order Annulla is pressed on: a new one; one confirmed and opened
// again; one stored unconfirmed (as another program may leave it) and opened.
enum class Order { New, Confirmed, StoredUnconfirmed };

const char* nameOf(Order order) {
    switch (order) {
        case Order::New:
            return "new order";
        case Order::Confirmed:
            return "confirmed order opened again";
        case Order::StoredUnconfirmed:
            return "order stored unconfirmed, opened";
    }
    return "";
}

class OrderCancelKeepsSaves : public StartupEnv {
  protected:
    void SetUp() override {
        StartupEnv::SetUp();
        ASSERT_TRUE(disk.isMounted());
        startup::clsOSTNA::setAvailabilityOverride(false);
        frmMain::SetAutomaticActivation(false);
        startup::RunContext& g = startup::runContext();
        g.rootDir = disk.path();
        g.codeAgente = QStringLiteral("A001");
        g.codePostazione = 1;
        {
            testsupport::AgentDatabase data(programFile(file(), true));
            ordertest::FillMasterData(data.db());
        }
        window = std::make_unique<frmMain>();
        window->Commands()->newOrder = [](QWidget* owner) { frmOrder::NewOrder(owner); };
        window->Commands()->editOrder = [](QWidget* owner, const std::shared_ptr<datalib::DataSource>& ds) {
            frmOrder::Edit_Ordine(owner, ds);
        };
        window->Commands()->UpdateWiredCommands();
        window->show();
        window->Form_Activate();
        ASSERT_TRUE(window->IsInitialised()) << boxes.texts.join(" | ").toStdString();
    }
    void TearDown() override {
        disk.release();
        delete frmOrder::Instance();
        window.reset();
        startup::clsOSTNA::setAvailabilityOverride(std::nullopt);
        frmMain::SetAutomaticActivation(true);
        StartupEnv::TearDown();
    }

    QString file() const { return work(QStringLiteral("ZeltOrder_A001")); }
    static datalib::Connection& conn() { return startup::runContext().database->conn(); }

    // The log copied into the file: emptied to nothing (no commit finds room
    // in it on a full disk), or made to start again over the room it has.
    static void checkpoint(int mode) {
        ASSERT_EQ(sqlite3_wal_checkpoint_v2(conn().handle(), nullptr, mode, nullptr, nullptr), SQLITE_OK);
    }

    // The main window's browser on a section, standing on the row whose
    // column holds the value.
    QModelIndex showRow(const char* section, const char* column, const QString& value) {
        mainwindow::MainBrowser* browser = window->Browser();
        browser->ShowNode(mainwindow::NodeByKey(browser->Widgets().tvTreeView, QString::fromLatin1(section)));
        controls::DataGrid* grid = browser->Widgets().dgView;
        const int c = grid->gridModel()->columnOf(QString::fromLatin1(column));
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (value.isEmpty() || grid->model()->index(r, c).data().toString() == value) {
                const QModelIndex row = grid->model()->index(r, c);
                grid->scrollTo(row);
                return row;
            }
        ADD_FAILURE() << "no row " << value.toStdString() << " in " << section;
        return {};
    }
    // The row clicked, then opened with the main window's "Modifica".
    void openRow(const QModelIndex& row) {
        controls::DataGrid* grid = window->Browser()->Widgets().dgView;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(row).center());
        window->Commands()->Key(QStringLiteral("Properties"))->trigger();
        QApplication::processEvents();
    }

    // The agent renames a customer in the main window: the row opened from
    // its view, the name typed, saved.
    void renameCustomer(const char* code, const QString& name) {
        const QModelIndex row = showRow("Clienti", "Codice", QString::fromLatin1(code));
        ASSERT_TRUE(row.isValid());
        bool saved = false;
        player.dialog = [&](QDialog& d) {
            auto* editor = qobject_cast<controls::RowEditor*>(&d);
            if (!editor) return false;
            editor->show();
            auto* line = qobject_cast<QLineEdit*>(editor->panel()->Editor(QStringLiteral("RagioneSociale")));
            if (!line) return false;
            line->setFocus();
            line->selectAll();
            QTest::keyClicks(line, name);
            QTest::mouseClick(editor->cmdSave(), Qt::LeftButton);
            saved = editor->result() == QDialog::Accepted;
            return saved;
        };
        openRow(row);
        player.dialog = {};
        ASSERT_TRUE(saved) << boxes.texts.join(" | ").toStdString();
    }

    // A row added as the agent does: the code in the code box, "Aggiungi",
    // the quantity in its prompt.
    void addRow(frmOrder& w, const char* code, const char* quantity) {
        player.quantities.push_back(QString::fromLatin1(quantity));
        w.Widgets().txtCode_Articolo->setText(QString::fromLatin1(code));
        QTest::mouseClick(w.Widgets().cmdAddRow, Qt::LeftButton);
        QApplication::processEvents();
    }

    // A new order for C1 from the main window's command, with two rows.
    QPointer<frmOrder> newOrder() {
        player.dialog = [](QDialog& d) { return ordertest::ChooseIn(d, QStringLiteral("Codice"), "C1"); };
        window->Commands()->Menu(QStringLiteral("mnuNewOrder"))->trigger();
        QApplication::processEvents();
        player.dialog = {};
        QPointer<frmOrder> w = frmOrder::Instance();
        if (!w || !w->HasOpenOrder()) {
            ADD_FAILURE() << "no order: " << boxes.texts.join(" | ").toStdString();
            return nullptr;
        }
        addRow(*w, "ART1", "3");
        addRow(*w, "ART2", "1");
        return w;
    }
    // The order window with an order, its transaction begun after `before`:
    // a new order, or one stored and opened again from "Ordini da Inviare",
    // with a row more.
    QPointer<frmOrder> openOrder(Order order, const std::function<void()>& before) {
        if (order == Order::New) {
            before();
            return newOrder();
        }
        QPointer<frmOrder> w = newOrder();
        if (!w) return nullptr;
        QTest::mouseClick(w->Widgets().cmdConfirm, Qt::LeftButton);
        QApplication::processEvents();
        if (order == Order::StoredUnconfirmed)
            conn().exec(QStringLiteral("UPDATE Ordini SET Completato = 0"));
        EXPECT_EQ(ordersInFile(), storedOrder(order));
        before();
        openRow(showRow("Ordini da Inviare", "Numero", QString()));
        w = frmOrder::Instance();
        if (!w || !w->HasOpenOrder()) {
            ADD_FAILURE() << "not opened: " << boxes.texts.join(" | ").toStdString();
            return nullptr;
        }
        addRow(*w, "ART4", "2");
        return w;
    }
    // The order as it was stored before it was opened ("rows:confirmed").
    static QString storedOrder(Order order) {
        return order == Order::New         ? QString()
               : order == Order::Confirmed ? QStringLiteral("2:1")
                                           : QStringLiteral("2:0");
    }
    // What the file holds of the order once Annulla is stored.
    static QString cancelledOrder(Order order) {
        return order == Order::Confirmed ? QStringLiteral("2:1") : QString();
    }

    // The orders in the file, read by SQLite alone, as "rows:confirmed".
    QString ordersInFile(const QString& in = {}) const {
        return StoredScalar(in.isEmpty() ? file() : in,
                            "SELECT group_concat(n || ':' || c, ' ') FROM (SELECT (SELECT count(*) FROM "
                            "RigheOrdini r WHERE r.NumeroOrdine = o.Numero) AS n, o.Completato AS c FROM "
                            "Ordini o ORDER BY o.Numero)");
    }
    QString nameOfC2InFile(const QString& in = {}) const {
        return StoredScalar(in.isEmpty() ? file() : in,
                            "SELECT RagioneSociale FROM Clienti WHERE Codice = 'C2'");
    }
    static QString nameOfC2() {
        auto ds = startup::runContext().database->OpenDataSource(QStringLiteral("Clienti"),
                                                                 QStringLiteral("Codice = 'C2'"));
        ds->RowFirst();
        return ds->ColValueStr(QStringLiteral("RagioneSociale"));
    }

    testsupport::SmallDisk disk{16 * 1024 * 1024};
    // The question on the changes that cannot be kept goes to `onKeep`
    // (none: its default answer).
    std::function<int(const QString&, int)> onKeep;
    AnsweringBoxes boxes{[this](const QString& text, int style) -> std::optional<int> {
        if (text.startsWith(QStringLiteral("VUOI ANNULLARE L'INTERO ORDINE ?"))) return core::kAnswerYes;
        if (text.contains(kKeepQuestion)) return onKeep ? onKeep(text, style) : core::defaultAnswer(style);
        if (text.startsWith(QStringLiteral("ORDINE"))) return core::kAnswerNo;  // no further order
        return std::nullopt;
    }};
    ordertest::DialogPlayer player;
    std::unique_ptr<frmMain> window;
};

// The disk full to its last byte, the log with room for the customer's change
// alone (the room a change like it took, the log then started again):
// Annulla's commit fails, the change is written again by itself, and the
// order is gone (a new one) or back as it was confirmed (one opened again).
// Nothing is asked.
TEST_F(OrderCancelKeepsSaves, OnAFullDiskTheChangeIsWrittenAgainAlone) {
    for (const Order order : {Order::New, Order::Confirmed}) {
        SCOPED_TRACE(nameOf(order));
        boxes.texts.clear();
        QPointer<frmOrder> w = openOrder(order, [&] {
            checkpoint(SQLITE_CHECKPOINT_TRUNCATE);
            renameCustomer("C2", order == Order::New ? "Colorificio Primo" : "Colorificio Secondo");
            checkpoint(SQLITE_CHECKPOINT_RESTART);
        });
        ASSERT_TRUE(w);
        const QString name =
            order == Order::New ? QStringLiteral("Colorificio Nuovo") : QStringLiteral("Colorificio Terzo");
        renameCustomer("C2", name);
        disk.fill();

        QTest::mouseClick(w->Widgets().cmdCancel, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_FALSE(w) << boxes.texts.join(" | ").toStdString();
        EXPECT_EQ(boxes.count(kKeepQuestion), 0) << boxes.texts.join(" | ").toStdString();
        EXPECT_FALSE(startup::runContext().engine->InTransaction());
        EXPECT_EQ(nameOfC2InFile(), name);
        EXPECT_EQ(ordersInFile(), cancelledOrder(order));
        EXPECT_EQ(StoredScalar(file(), "PRAGMA integrity_check"), QStringLiteral("ok"));
        disk.release();
    }
}

// No room at all, not even in the log: the agent is told, before anything
// is lost, which change cannot be kept, named as the agent knows it; the
// default answer keeps the order in the window and the change in the
// program, whether Annulla came from its button, the close box or Esc. Once
// there is room, Annulla stores the change and leaves the order as Annulla
// does; or the agent gives the change up, and nothing of it is stored (an
// order stored before stays as it was, and the agent is told so).
TEST_F(OrderCancelKeepsSaves, WithNoRoomTheAgentIsToldFirstAndTheDefaultLosesNothing) {
    int round = 0;
    for (const Order order : {Order::New, Order::Confirmed, Order::StoredUnconfirmed})
        for (const bool giveUp : {false, true}) {
            SCOPED_TRACE(nameOf(order));
            SCOPED_TRACE(giveUp ? "given up" : "room made");
            conn().exec(QStringLiteral("DELETE FROM RigheOrdini; DELETE FROM Ordini"));  // each round anew
            boxes.texts.clear();
            QPointer<frmOrder> w = openOrder(order, [] { checkpoint(SQLITE_CHECKPOINT_TRUNCATE); });
            ASSERT_TRUE(w);
            const QString stored = nameOfC2InFile();
            const QString name = QStringLiteral("Colorificio n. %1").arg(++round);
            renameCustomer("C2", name);
            const QString rows = ordertest::rowCodes(*w->Rows());
            disk.fill();

            // What the agent sees while asked: the order and the change still there.
            int asked = 0;
            onKeep = [&](const QString& text, int style) {
                ++asked;
                EXPECT_TRUE(text.startsWith(QStringLiteral("Spazio su disco esaurito")))
                    << text.toStdString();
                EXPECT_TRUE(text.contains(QStringLiteral("\r- Clienti C2 \"") + name +
                                          QStringLiteral("\": modificato\r")))
                    << text.toStdString();
                EXPECT_FALSE(text.contains(QStringLiteral("Ordini"))) << text.toStdString();
                EXPECT_EQ(text.contains(QStringLiteral("L'ordine non verrebbe eliminato")),
                          order == Order::StoredUnconfirmed)
                    << text.toStdString();
                EXPECT_TRUE(w && w->HasOpenOrder());
                EXPECT_EQ(ordertest::rowCodes(*w->Rows()), rows);
                EXPECT_EQ(nameOfC2(), name);
                EXPECT_TRUE(startup::runContext().engine->InTransaction());
                return core::defaultAnswer(style);
            };
            const std::vector<std::pair<const char*, std::function<void()>>> ways = {
                {"Annulla", [&] { QTest::mouseClick(w->Widgets().cmdCancel, Qt::LeftButton); }},
                {"close box", [&] { EXPECT_FALSE(w->close()); }},
                {"Esc",
                 [&] {
                     w->activateWindow();
                     ASSERT_TRUE(QTest::qWaitForWindowActive(w));
                     w->Widgets().txtCode_Articolo->setFocus();
                     QTest::keyClick(w->Widgets().txtCode_Articolo, Qt::Key_Escape);
                 }},
            };
            for (const auto& [way, cancel] : ways) {
                SCOPED_TRACE(way);
                const int before = asked;
                cancel();
                QApplication::processEvents();
                EXPECT_EQ(asked, before + 1) << boxes.texts.join(" | ").toStdString();
                ASSERT_TRUE(w && w->HasOpenOrder());
                EXPECT_EQ(ordertest::rowCodes(*w->Rows()), rows);
                EXPECT_EQ(nameOfC2(), name);
                EXPECT_TRUE(startup::runContext().engine->InTransaction());
                EXPECT_EQ(ordersInFile(), storedOrder(order));
                EXPECT_EQ(StoredScalar(file(), "PRAGMA integrity_check"), QStringLiteral("ok"));
            }
            EXPECT_EQ(boxes.count(QStringLiteral("ORDINE ANNULLATO")), 0)
                << boxes.texts.join(" | ").toStdString();

            // Room made, Annulla keeps the change; or the agent gives it up.
            if (giveUp)
                onKeep = [](const QString&, int) { return core::kAnswerYes; };
            else
                disk.release();
            QTest::mouseClick(w->Widgets().cmdCancel, Qt::LeftButton);
            QApplication::processEvents();
            onKeep = {};
            disk.release();
            EXPECT_FALSE(w);
            EXPECT_EQ(asked, 3);
            EXPECT_FALSE(startup::runContext().engine->InTransaction());
            EXPECT_EQ(nameOfC2InFile(), giveUp ? stored : name);
            EXPECT_EQ(ordersInFile(), giveUp ? storedOrder(order) : cancelledOrder(order));
            EXPECT_EQ(StoredScalar(file(), "PRAGMA integrity_check"), QStringLiteral("ok"));
            // Told what became of the order, and only what is so.
            EXPECT_EQ(boxes.count(QStringLiteral("ORDINE ANNULLATO")),
                      order != Order::Confirmed && !(giveUp && order == Order::StoredUnconfirmed) ? 1 : 0)
                << boxes.texts.join(" | ").toStdString();
            EXPECT_EQ(boxes.count(QStringLiteral("L'ordine non è stato eliminato")),
                      giveUp && order == Order::StoredUnconfirmed ? 1 : 0)
                << boxes.texts.join(" | ").toStdString();
        }
}

// The agent's file removed under the open database while the order is open:
// nothing is committed into the file that moved; Annulla copies everything
// into a copy beside the name that the next start offers, with the change
// written there, and tells the agent where. On a full disk the copy cannot
// be made: the agent is told first and the default keeps everything as it
// is, until there is room for the copy.
TEST_F(OrderCancelKeepsSaves, AFileRemovedTakesTheChangeIntoTheCopy) {
    QPointer<frmOrder> w = newOrder();
    ASSERT_TRUE(w);
    const QString rows = ordertest::rowCodes(*w->Rows());
    renameCustomer("C2", QStringLiteral("Colorificio Nuovo"));
    ASSERT_TRUE(QFile::remove(file()));
    disk.fill();

    QTest::mouseClick(w->Widgets().cmdCancel, Qt::LeftButton);
    QApplication::processEvents();
    const QString asked = boxes.with(kKeepQuestion);
    EXPECT_TRUE(asked.contains(QStringLiteral("- Clienti C2 \"Colorificio Nuovo\": modificato")))
        << asked.toStdString();
    EXPECT_TRUE(asked.startsWith(QStringLiteral("Il file del database \"ZeltOrder_A001\" è stato eliminato")))
        << asked.toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("Spazio su disco esaurito"))) << asked.toStdString();
    ASSERT_TRUE(w && w->HasOpenOrder()) << boxes.texts.join(" | ").toStdString();
    EXPECT_EQ(ordertest::rowCodes(*w->Rows()), rows);
    EXPECT_EQ(nameOfC2(), QStringLiteral("Colorificio Nuovo"));
    EXPECT_TRUE(startup::FindFilesBeside(file()).isEmpty());

    // Room again: the copy is made, the change written into it.
    disk.release();
    boxes.texts.clear();
    QTest::mouseClick(w->Widgets().cmdCancel, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(w) << boxes.texts.join(" | ").toStdString();
    EXPECT_EQ(boxes.count(kKeepQuestion), 0) << boxes.texts.join(" | ").toStdString();
    const QList<startup::BesideFile> copies = startup::FindFilesBeside(file());
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies.front().kind, startup::BesideKind::Copy);
    const QString copy = copies.front().path;
    EXPECT_EQ(startup::runContext().engine->FileName(), copy);
    // Told where everything went, then that the order is cancelled.
    ASSERT_EQ(boxes.texts.size(), 3) << boxes.texts.join(" | ").toStdString();
    EXPECT_TRUE(boxes.texts[1].contains("\"" + QFileInfo(copy).fileName() + "\""))
        << boxes.texts[1].toStdString();
    EXPECT_TRUE(boxes.texts[2].startsWith(QStringLiteral("ORDINE ANNULLATO.")))
        << boxes.texts[2].toStdString();
    EXPECT_EQ(nameOfC2InFile(copy), QStringLiteral("Colorificio Nuovo"));
    EXPECT_EQ(ordersInFile(copy), QString());
    EXPECT_EQ(StoredScalar(copy, "PRAGMA integrity_check"), QStringLiteral("ok"));
}

}  // namespace
