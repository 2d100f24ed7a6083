// The order window on a disk that fills up: the agent's database lies on a
// small disk of the test's own, filled to its last byte before Conferma. A
// commit that fails stores nothing and says so; the window keeps the order
// and its rows (also when the file was removed meanwhile and no copy can be
// made); once there is room again Conferma stores it whole, and Annulla or
// the close box drop it as any unconfirmed order, with or without room.

#include "OrderWindowFixture.h"
#include "datalib/Connection.h"
#include "startup/FilesBeside.h"
#include "startup/RunContext.h"
#include "support/SmallDisk.h"

#include <sqlite3.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using orders::ui::frmOrder;

namespace ordertest {
namespace {

using testsupport::StoredScalar;

class OrderDiskFullTest : public OrderWindowTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(disk.isMounted());
        ASSERT_TRUE(dir.isValid());
        platform::SettingsStore::setRootDir(dir.filePath("config"));
        platform::setDataDirOverride(dir.filePath("data"));
        startup::runContext().codeAgente = QStringLiteral("A001");
        file = disk.path() + QStringLiteral("/ZeltOrder_A001");
        data = std::make_unique<OrderDatabase>(file, true);
        FillMasterData(data->db());
        boxes = std::make_unique<core::ScriptedBoxes>();
        owner.resize(400, 300);
        owner.show();
    }

    // The orders in a file (the agent's, by default) as "rows:confirmed" in
    // the order of their numbers.
    QString ordersInFile(const QString& in = {}) const {
        return StoredScalar(in.isEmpty() ? file : in,
                            "SELECT group_concat(n || ':' || c, ' ') FROM (SELECT o.Numero AS num, "
                            "(SELECT count(*) FROM RigheOrdini r WHERE r.NumeroOrdine = o.Numero) AS n, "
                            "o.Completato AS c FROM Ordini o ORDER BY o.Numero)");
    }
    // The quantities of the rows in a file, order by order.
    QString quantitiesInFile(const QString& in = {}) const {
        return StoredScalar(in.isEmpty() ? file : in,
                            "SELECT group_concat(CAST(QuantitàOrdine AS INTEGER), ' ') FROM (SELECT * FROM "
                            "RigheOrdini ORDER BY NumeroOrdine, PosizioneRiga)");
    }
    QString integrity(const QString& in = {}) const {
        return StoredScalar(in.isEmpty() ? file : in, "PRAGMA integrity_check");
    }
    // Every file on the small disk but its filler.
    QStringList filesOnDisk() const {
        QStringList names = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeIf([](const QString& n) { return n.startsWith(QStringLiteral(".")); });
        return names;
    }

    // Another window saves a customer's new name while the order is open:
    // the write lies in the order window's transaction.
    void anotherWindowRenamesC2() {
        auto customer = data->db().OpenDataSource(QStringLiteral("Clienti"), QStringLiteral("Codice = 'C2'"));
        customer->RowFirst();
        customer->SetColValue(QStringLiteral("RagioneSociale"), QStringLiteral("Colorificio Nuovo"));
        customer->Save();
    }
    QString nameOfC2(const QString& in = {}) const {
        return StoredScalar(in.isEmpty() ? file : in,
                            "SELECT RagioneSociale FROM Clienti WHERE Codice = 'C2'");
    }

    // A new order with three rows (another window saving meanwhile, when
    // asked); the disk is then full and Conferma fails.
    frmOrder* orderRefusedByAFullDisk(bool anotherWindowWrites = false) {
        frmOrder* w = startOrder();
        if (!w) return nullptr;
        w->AddElementByCode(QStringLiteral("ART1"), 3);
        if (anotherWindowWrites) anotherWindowRenamesC2();
        w->AddElementByCode(QStringLiteral("ART2"));
        w->AddElementByCode(QStringLiteral("ART3"), 2);
        EXPECT_EQ(rowCodes(*w->Rows()), QStringLiteral("ART1x3 ART2x1 ART3x2"));
        disk.fill();
        boxes->clear();
        w->cmdConfirm_Click();
        QApplication::processEvents();
        return w;
    }

    // The window is closed, no transaction is left, and the file holds these
    // orders and row quantities, sound.
    void expectClosedWithInFile(const QPointer<frmOrder>& w, const char* orders, const char* quantities) {
        EXPECT_FALSE(w);
        EXPECT_FALSE(data->engine().InTransaction());
        EXPECT_FALSE(startup::IsOrderOpen());
        EXPECT_EQ(ordersInFile(), QString::fromLatin1(orders));
        EXPECT_EQ(quantitiesInFile(), QString::fromLatin1(quantities));
        EXPECT_EQ(integrity(), QStringLiteral("ok"));
    }

    bool anyBoxSays(const QString& text) const {
        for (const auto& shown : boxes->shown())
            if (shown.text.contains(text)) return true;
        return false;
    }

    testsupport::SmallDisk disk{16 * 1024 * 1024};
    QString file;
};

TEST_F(OrderDiskFullTest, AFailedConfermaKeepsTheOrderAndTheNextStoresItWhole) {
    QPointer<frmOrder> w = orderRefusedByAFullDisk(true);
    ASSERT_TRUE(w);
    EXPECT_TRUE(anyBoxSays(QStringLiteral("Errore in conferma dati: ")));
    EXPECT_TRUE(anyBoxSays(QStringLiteral("Spazio su disco esaurito")));
    EXPECT_FALSE(anyBoxSays(QStringLiteral("ORDINE CONFERMATO")));
    // Nothing stored, nothing of it reported as stored; the window goes on
    // with the order, unconfirmed, and the rows the agent wrote.
    EXPECT_EQ(ordersInFile(), QString());
    EXPECT_EQ(integrity(), QStringLiteral("ok"));
    ASSERT_EQ(frmOrder::Instance(), w);
    ASSERT_TRUE(w->HasOpenOrder());
    EXPECT_FALSE(w->Order()->ColValueBool(QStringLiteral("Completato")));
    EXPECT_EQ(rowCodes(*w->Rows()), QStringLiteral("ART1x3 ART2x1 ART3x2"));
    EXPECT_TRUE(data->engine().InTransaction());
    EXPECT_TRUE(startup::IsOrderOpen());

    // Room again: Conferma stores the order whole, and the next one too.
    disk.release();
    boxes->clear();
    boxes->answer(core::kAnswerYes);  // "Inserire un altro ordine ?"
    pickNext(QStringLiteral("Codice"), QStringLiteral("C2"));
    w->cmdConfirm_Click();
    QApplication::processEvents();
    EXPECT_TRUE(anyBoxSays(QStringLiteral("ORDINE CONFERMATO")));
    EXPECT_EQ(ordersInFile(), QStringLiteral("3:1"));
    // What another window saved meanwhile came back with the order.
    EXPECT_EQ(nameOfC2(), QStringLiteral("Colorificio Nuovo"));
    ASSERT_TRUE(w && w->HasOpenOrder());
    w->AddElementByCode(QStringLiteral("ART4"));
    boxes->answer(core::kAnswerNo);
    w->cmdConfirm_Click();
    QApplication::processEvents();
    expectClosedWithInFile(w, "3:1 1:1", "3 1 2 1");
}

// Annulla and the close box after a failed Conferma: the order was never
// confirmed, so they ask as for any order being written and drop it.
TEST_F(OrderDiskFullTest, AnOrderAFullDiskRefusedIsDroppedByAnnullaAndTheCloseBox) {
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Annulla");
        QPointer<frmOrder> w = orderRefusedByAFullDisk();
        ASSERT_TRUE(w && w->HasOpenOrder());
        EXPECT_TRUE(anyBoxSays(QStringLiteral("Spazio su disco esaurito")));
        disk.release();
        boxes->clear();
        boxes->answer(core::kAnswerYes);  // "VUOI ANNULLARE L'INTERO ORDINE ?"
        if (closeBox) {
            EXPECT_TRUE(w->close());
        } else {
            boxes->answer(core::kAnswerNo);  // "Continuare con un nuovo ordine ?"
            w->cmdCancel_Click();
        }
        QApplication::processEvents();
        EXPECT_TRUE(anyBoxSays(QStringLiteral("VUOI ANNULLARE L'INTERO ORDINE ?")));
        expectClosedWithInFile(w, "", "");
        EXPECT_EQ(count("Ordini"), 0);
    }
}

// A confirmed order opened for editing: a Conferma the full disk refused
// keeps the change in the window, the next stores it; Annulla after another
// refused Conferma puts the order back as it was confirmed.
TEST_F(OrderDiskFullTest, AnOrderOpenedForEditingKeepsItsChangeUntilItIsStoredOrUndone) {
    boxes->answer(core::kAnswerNo);  // "Inserire un altro ordine ?"
    frmOrder* first = startOrder();
    ASSERT_TRUE(first);
    first->AddElementByCode(QStringLiteral("ART1"), 3);
    first->cmdConfirm_Click();
    QApplication::processEvents();
    ASSERT_EQ(ordersInFile(), QStringLiteral("1:1"));

    for (const bool confirmAgain : {true, false}) {
        SCOPED_TRACE(confirmAgain ? "Conferma" : "Annulla");
        auto view = data->db().OpenDataSource(QStringLiteral("Ordini"));
        view->RowFirst();
        QPointer<frmOrder> w = frmOrder::Edit_Ordine(&owner, view);
        ASSERT_TRUE(w && w->HasOpenOrder());
        w->AddElementByCode(QStringLiteral("ART2"));
        disk.fill();
        boxes->clear();
        w->cmdConfirm_Click();
        QApplication::processEvents();
        EXPECT_TRUE(anyBoxSays(QStringLiteral("Spazio su disco esaurito")));
        EXPECT_FALSE(anyBoxSays(QStringLiteral("ORDINE CONFERMATO")));
        ASSERT_TRUE(w && w->HasOpenOrder());
        EXPECT_EQ(rowCodes(*w->Rows()),
                  confirmAgain ? QStringLiteral("ART1x3 ART2x1") : QStringLiteral("ART1x3 ART2x2"));
        EXPECT_EQ(ordersInFile(), confirmAgain ? QStringLiteral("1:1") : QStringLiteral("2:1"));
        disk.release();
        boxes->clear();
        if (confirmAgain) {
            boxes->answer(core::kAnswerNo);
            w->cmdConfirm_Click();
            EXPECT_TRUE(anyBoxSays(QStringLiteral("ORDINE CONFERMATO")));
        } else {
            w->cmdCancel_Click();  // a confirmed order: no question
            EXPECT_FALSE(anyBoxSays(QStringLiteral("VUOI ANNULLARE")));
        }
        QApplication::processEvents();
        expectClosedWithInFile(w, "2:1", "3 1");
    }
}

// Annulla of an order never stored, on a disk still full: the order was in
// no file, so dropping it needs no write. "ORDINE ANNULLATO" and the window
// closes, or goes on with a new order that Conferma stores once there is
// room; the close box drops it the same way.
TEST_F(OrderDiskFullTest, AnnullaOfAnOrderNeverStoredNeedsNoRoom) {
    enum class Way { AnnullaAndClose, AnnullaAndAnother, CloseBox };
    for (const Way way : {Way::AnnullaAndClose, Way::CloseBox, Way::AnnullaAndAnother}) {
        SCOPED_TRACE(int(way));
        QPointer<frmOrder> w = startOrder();
        ASSERT_TRUE(w);
        w->AddElementByCode(QStringLiteral("ART1"), 3);
        w->AddElementByCode(QStringLiteral("ART2"));
        disk.fill();
        boxes->clear();
        boxes->answer(core::kAnswerYes);  // "VUOI ANNULLARE L'INTERO ORDINE ?"
        if (way == Way::CloseBox) {
            EXPECT_TRUE(w->close());
        } else {
            // "Continuare con un nuovo ordine ?"
            boxes->answer(way == Way::AnnullaAndAnother ? core::kAnswerYes : core::kAnswerNo);
            if (way == Way::AnnullaAndAnother) pickNext(QStringLiteral("Codice"), QStringLiteral("C2"));
            w->cmdCancel_Click();
            EXPECT_TRUE(anyBoxSays(QStringLiteral("ORDINE ANNULLATO.")));
        }
        QApplication::processEvents();
        EXPECT_FALSE(anyBoxSays(QStringLiteral("Spazio su disco esaurito")));
        EXPECT_EQ(ordersInFile(), QString());
        EXPECT_EQ(integrity(), QStringLiteral("ok"));
        if (way != Way::AnnullaAndAnother) {
            disk.release();
            expectClosedWithInFile(w, "", "");
            continue;
        }
        // The new order takes its rows, and is stored once there is room.
        ASSERT_TRUE(w && w->HasOpenOrder());
        w->AddElementByCode(QStringLiteral("ART4"), 2);
        EXPECT_EQ(rowCodes(*w->Rows()), QStringLiteral("ART4x2"));
        disk.release();
        boxes->clear();
        boxes->answer(core::kAnswerNo);  // "Inserire un altro ordine ?"
        w->cmdConfirm_Click();
        QApplication::processEvents();
        EXPECT_TRUE(anyBoxSays(QStringLiteral("ORDINE CONFERMATO")));
        expectClosedWithInFile(w, "1:1", "2");
    }
}

// The file removed under the open database and the disk full to its last
// byte, its log full or emptied by a checkpoint (room in it for a commit):
// Conferma stores nothing where no start would find it, and the order goes
// into the copy only once the copy is made, before anything is committed. A
// copy that cannot be made leaves the order open and unconfirmed in the
// window, as the agent typed it, with the reason (putting it back needs no
// copy, which the full disk would refuse); nothing is called stored that only
// the running program holds. Once there is room, Conferma stores it whole
// into a copy of everything that the next start offers, and only then says
// "ORDINE CONFERMATO".
class OrderDiskFullMovedTest : public OrderDiskFullTest, public testing::WithParamInterface<bool> {};

TEST_P(OrderDiskFullMovedTest, AnOrderIsConfirmedIntoTheCopyOnlyOnceTheCopyIsMade) {
    if (GetParam()) {
        ASSERT_EQ(sqlite3_wal_checkpoint_v2(data->db().conn().handle(), nullptr, SQLITE_CHECKPOINT_RESTART,
                                            nullptr, nullptr),
                  SQLITE_OK);
    }
    QPointer<frmOrder> w = startOrder();
    ASSERT_TRUE(w);
    w->AddElementByCode(QStringLiteral("ART1"), 3);
    anotherWindowRenamesC2();
    w->AddElementByCode(QStringLiteral("ART2"));
    w->AddElementByCode(QStringLiteral("ART3"), 2);
    const double total = w->Order()->ColValueNum(QStringLiteral("ImportoTotale"));
    ASSERT_GT(total, 0.0);
    ASSERT_TRUE(QFile::remove(file));
    disk.fill();

    boxes->clear();
    boxes->answer(core::kAnswerYes);  // "Confermare l'ordine nella copia ?"
    w->cmdConfirm_Click();
    QApplication::processEvents();
    EXPECT_TRUE(anyBoxSays(QStringLiteral("Confermare l'ordine nella copia ?")));
    EXPECT_TRUE(anyBoxSays(QStringLiteral("Spazio su disco esaurito")));
    EXPECT_TRUE(anyBoxSays(QStringLiteral("L'ordine resta aperto e non è stato confermato")))
        << boxes->lastText().toStdString();
    for (const char* never : {"ORDINE CONFERMATO", "registrato", "ripristinarlo"}) {
        EXPECT_FALSE(anyBoxSays(QLatin1String(never))) << never;
    }
    ASSERT_EQ(frmOrder::Instance(), w);
    ASSERT_TRUE(w->HasOpenOrder());
    EXPECT_FALSE(w->Order()->ColValueBool(QStringLiteral("Completato")));
    EXPECT_EQ(rowCodes(*w->Rows()), QStringLiteral("ART1x3 ART2x1 ART3x2"));
    EXPECT_DOUBLE_EQ(w->Order()->ColValueNum(QStringLiteral("ImportoTotale")), total);
    EXPECT_TRUE(data->engine().InTransaction());
    EXPECT_TRUE(startup::FindFilesBeside(file).isEmpty());

    // Room again: the copy is made, and the order confirmed there.
    disk.release();
    boxes->clear();
    boxes->answer(core::kAnswerYes);  // into the copy
    boxes->answer(core::kAnswerNo);   // "Inserire un altro ordine ?"
    w->cmdConfirm_Click();
    QApplication::processEvents();
    const QString copy = data->db().conn().path();
    ASSERT_NE(copy, file);
    EXPECT_TRUE(boxes->lastText().startsWith(QStringLiteral("ORDINE CONFERMATO.")))
        << boxes->lastText().toStdString();
    EXPECT_TRUE(boxes->lastText().contains("\"" + QFileInfo(copy).fileName() + "\""))
        << boxes->lastText().toStdString();
    EXPECT_FALSE(w);
    EXPECT_FALSE(data->engine().InTransaction());
    data.reset();

    // What the next start finds: the copy, offered, the one file left, sound,
    // with the order whole: its rows, and totals that are the rows' own.
    const QList<startup::BesideFile> beside = startup::FindFilesBeside(file);
    ASSERT_EQ(beside.size(), 1);
    EXPECT_EQ(beside[0].path, copy);
    EXPECT_EQ(beside[0].kind, startup::BesideKind::Copy);
    EXPECT_EQ(filesOnDisk(), QStringList{QFileInfo(copy).fileName()});
    EXPECT_EQ(integrity(copy), QStringLiteral("ok"));
    EXPECT_EQ(ordersInFile(copy), QStringLiteral("3:1"));
    EXPECT_EQ(quantitiesInFile(copy), QStringLiteral("3 1 2"));
    EXPECT_EQ(StoredScalar(copy, "SELECT ImportoTotale FROM Ordini").toDouble(), total);
    // What another window saved while the order was open is there too.
    EXPECT_EQ(nameOfC2(copy), QStringLiteral("Colorificio Nuovo"));
    EXPECT_EQ(StoredScalar(copy,
                           "SELECT (SELECT ImportoMerce FROM Ordini) = (SELECT sum(ImportoImponibile) FROM "
                           "RigheOrdini) AND (SELECT ImportoImposta FROM Ordini) = (SELECT sum(ImportoIVA) "
                           "FROM RigheOrdini)"),
              QStringLiteral("1"));
}

INSTANTIATE_TEST_SUITE_P(Log, OrderDiskFullMovedTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "EmptiedByACheckpoint" : "AsItWas";
                         });

}  // namespace
}  // namespace ordertest
