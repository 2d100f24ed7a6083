// Orders survive a process killed at any moment: a child (this test program
// started again on OrderKillChild) writes and confirms orders through the real
// window, offscreen, and is killed with SIGKILL at named steps and after
// random delays. Reopened, every order is either absent (no header, no rows)
// or confirmed with all its rows and header totals equal to their rows; an
// edited confirmed order is as before or as after; the file passes SQLite's
// integrity check.

#include "OrderWindowFixture.h"

#include "datalib/Connection.h"
#include "support/KilledChild.h"

#include <QCoreApplication>
#include <QRandomGenerator>

using namespace ordertest;
using orders::ui::frmOrder;

namespace {

using testsupport::waitToBeKilled;

constexpr const char* kChildDb = "ZELT_KILL_DB";
constexpr const char* kChildPoint = "ZELT_KILL_POINT";
constexpr const char* kChildConfig = "ZELT_KILL_CONFIG";

// The child: writes orders until it is killed (or 60 have been confirmed).
TEST(OrderKillChild, WritesOrdersUntilKilled) {
    const QString file = qEnvironmentVariable(kChildDb);
    if (file.isEmpty()) GTEST_SKIP() << "runs only as the child the order kill tests start and kill";
    const QString point = qEnvironmentVariable(kChildPoint);
    platform::SettingsStore::setRootDir(qEnvironmentVariable(kChildConfig));
    startup::runContext().codeAgente = QStringLiteral("A001");
    OrderDatabase data(file, false);
    core::ScriptedBoxes boxes;
    DialogPlayer player;
    QWidget owner;
    owner.show();
    frmOrder::SetStepObserver([&](const QString& step) {
        if (step == point) waitToBeKilled(step);
    });
    testsupport::sayToParent(QStringLiteral("PRONTO"));
    for (int n = 1; n <= 60; ++n) {
        player.dialog = [&](QDialog& d) { return ChooseIn(d, QStringLiteral("Codice"), QString()); };
        frmOrder* w = frmOrder::NewOrder(&owner);
        w->Form_Activate();
        ASSERT_EQ(frmOrder::Instance(), w);
        w->AddElementByCode(QStringLiteral("ART1"), 1 + n % 3);
        w->AddElementByCode(QStringLiteral("ART2"));
        w->AddElementByCode(QStringLiteral("ART4"), 2, core::Currency::fromDouble(2.75));
        if (point == QLatin1String("righe")) waitToBeKilled(point);
        boxes.answer(core::kAnswerNo);  // no further order
        w->cmdConfirm_Click();
        QCoreApplication::processEvents();
        testsupport::sayToParent(QStringLiteral("CONFERMATO ") + QString::number(n));

        if (n % 3 == 0) {
            // A confirmed order opened again, changed and closed.
            auto view = data.db().OpenDataSource(QStringLiteral("Ordini"), QStringLiteral("Completato"));
            view->RowLast();
            frmOrder* e = frmOrder::Edit_Ordine(&owner, view);
            ASSERT_NE(e, nullptr);
            e->AddElementByCode(QStringLiteral("ART3"), 5);
            e->cmdCancel_Click();
            QCoreApplication::processEvents();
            testsupport::sayToParent(QStringLiteral("MODIFICATO ") + QString::number(n));
        }
    }
    testsupport::sayToParent(QStringLiteral("FINE"));
}

class OrderKillTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("ZeltOrder_A001"));
        platform::SettingsStore::setRootDir(dir.filePath(QStringLiteral("config")));
        startup::runContext().codeAgente = QStringLiteral("A001");
        OrderDatabase data(file, true);
        FillMasterData(data.db());
    }
    void TearDown() override {
        startup::runContext().codeAgente.clear();
        platform::SettingsStore::setRootDir(QString());
    }

    // Runs the child until it prints `until` (or ends), waits `delayMs` more
    // and kills it. Returns what it printed.
    QString runChild(const QString& point, const QString& until, int delayMs) {
        QProcessEnvironment env;
        env.insert(QString::fromLatin1(kChildDb), file);
        env.insert(QString::fromLatin1(kChildPoint), point);
        env.insert(QString::fromLatin1(kChildConfig), dir.filePath(QStringLiteral("config")));
        return testsupport::runChildUntilKilled(QStringLiteral("OrderKillChild.*"), env, until, delayMs);
    }

    // Opens the file again and checks every order; returns how many are confirmed.
    long verify(const char* where) {
        SCOPED_TRACE(where);
        OrderDatabase data(file, false);
        datalib::Database& db = data.db();
        {
            auto check = data.engine().connection()->prepare(QStringLiteral("PRAGMA integrity_check"));
            EXPECT_TRUE(check.step());
            EXPECT_EQ(check.text(0), QStringLiteral("ok"));
        }
        auto orders = db.OpenDataSource(QStringLiteral("Ordini"));
        long rowsOfOrders = 0;
        long confirmed = 0;
        for (orders->RowFirst(); !orders->Eof(); orders->RowNext()) {
            const QString number = orders->ColValueStr(QStringLiteral("Numero"));
            EXPECT_TRUE(orders->ColValueBool(QStringLiteral("Completato"))) << number.toStdString();
            auto rows = orders->GetReference(QStringLiteral("Righe"));
            const long n = rows->RowCount();
            EXPECT_GE(n, 3) << number.toStdString();
            EXPECT_LE(n, 4) << number.toStdString();  // as written, or with its one change
            double total = 0, taxable = 0;
            for (rows->RowFirst(); !rows->Eof(); rows->RowNext()) {
                total += rows->ColValueNum(QStringLiteral("ImportoTotale"));
                taxable += rows->ColValueNum(QStringLiteral("ImportoImponibile"));
            }
            EXPECT_NEAR(orders->ColValueNum(QStringLiteral("ImportoTotale")), total, 0.005)
                << number.toStdString();
            EXPECT_NEAR(orders->ColValueNum(QStringLiteral("ImportoImponibile")), taxable, 0.005)
                << number.toStdString();
            rowsOfOrders += n;
            ++confirmed;
        }
        // No row without its order.
        EXPECT_EQ(db.OpenDataSource(QStringLiteral("RigheOrdini"))->RowCount(), rowsOfOrders);
        EXPECT_FALSE(data.engine().InTransaction());
        return confirmed;
    }

    QTemporaryDir dir;
    QString file;
};

TEST_F(OrderKillTest, KilledAtEachStepOfTheConfirmation) {
    long before = verify("all'inizio");
    EXPECT_EQ(before, 0);
    struct Step {
        const char* point;
        int newConfirmed;  // orders confirmed by the run, the killed one included when committed
    } steps[] = {
        {"righe", 0}, {"completato", 0}, {"commit", 0}, {"confermato", 1}, {"chiusura", 3}, {"chiuso", 3},
    };
    for (const Step& s : steps) {
        const QString out = runChild(QString::fromLatin1(s.point), QStringLiteral("PUNTO ") + s.point, 0);
        const long after = verify(s.point);
        EXPECT_EQ(after, before + s.newConfirmed) << s.point;
        before = after;
    }
}

TEST_F(OrderKillTest, KilledAfterRandomDelaysOverFiftyConfirmations) {
    long confirmedRuns = 0;
    int kills = 0;
    QRandomGenerator random(2026);
    // Every other child is killed only after its first confirmation, so that a
    // loaded machine, which makes the children slow, still reaches fifty
    // confirmations within the bound on kills; the others may be killed before
    // they have confirmed anything.
    while (confirmedRuns < 50 && kills < 120) {
        const QString until = kills % 2 ? QStringLiteral("CONFERMATO 1") : QStringLiteral("PRONTO");
        const QString out = runChild(QString(), until, int(random.bounded(50, 1500)));
        confirmedRuns += out.count(QStringLiteral("CONFERMATO "));
        ++kills;
        const long confirmed = verify("dopo un'attesa a caso");
        EXPECT_GE(confirmed, confirmedRuns);  // nothing reported confirmed was lost
        if (HasFailure()) break;
    }
    EXPECT_GE(confirmedRuns, 50);
}

}  // namespace
