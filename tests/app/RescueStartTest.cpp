// The morning after a moved file, through the real start and the real order
// window: the agent's file is removed, or replaced by an older backup, while
// the main window holds it open; orders are confirmed through the order
// window into the rescue copy; the program is closed. Whatever the agent
// answers the mornings after (No with the file missing, Yes, No with the
// older file there, the README's steps by hand afterwards), every order the
// program called confirmed is in the database the next start opens, in
// "Ordini da Inviare", under a number no other order has, and reaches the
// project's head office (Apache) exactly once; every file is whole.

#include "AnsweringBoxes.h"
#include "StartupFixture.h"

#include "datalib/Connection.h"
#include "exchange/Exchange.h"
#include "exchange/ExchangeTestSupport.h"
#include "mainwindow/MainBrowser.h"
#include "mainwindow/NavigationTree.h"
#include "mainwindow/frmMain.h"
#include "orders/ui/OrderWindowFixture.h"
#include "startup/DatabaseFiles.h"
#include "startup/ui/clsOSTNA.h"
#include "support/RawSqlite.h"

#include <sqlite3.h>
#include <QPointer>
#include <QTreeWidget>

namespace {

using apptest::AnsweringBoxes;
using apptest::FakeHost;
using apptest::StartupEnv;
using mainwindow::frmMain;
using orders::ui::frmOrder;
using testsupport::bytesOf;
using testsupport::StoredScalar;

const QString kHeadArchive = QStringLiteral("OrdiniAgente_A001");

enum class Move { Removed, ReplacedByOlderCopy };

class RescueStart : public StartupEnv {
  protected:
    void SetUp() override {
        StartupEnv::SetUp();
        startup::clsOSTNA::setAvailabilityOverride(false);
        frmMain::SetAutomaticActivation(false);
        startup::RunContext& g = startup::runContext();
        g.codeAgente = QStringLiteral("A001");
        g.codePostazione = 1;
        {
            testsupport::AgentDatabase data(programFile(file(), true));
            ordertest::FillMasterData(data.db());
        }
        // Head office's copy of the agent's database, to which orders are sent.
        server.start();
        server.putFile(kHeadArchive, file());
    }
    void TearDown() override {
        delete frmOrder::Instance();
        startup::clsOSTNA::setAvailabilityOverride(std::nullopt);
        frmMain::SetAutomaticActivation(true);
        server.stop();
        StartupEnv::TearDown();
    }

    QString file() const { return work(QStringLiteral("ZeltOrder_A001")); }

    static QStringList orderNumbers() {
        QStringList numbers;
        auto ds = startup::runContext().database->OpenDataSource(QStringLiteral("Ordini"), QString(),
                                                                 QStringLiteral("Numero"));
        for (ds->RowFirst(); !ds->Eof(); ds->RowNext()) numbers << ds->ColValueStr(QStringLiteral("Numero"));
        return numbers;
    }

    // One order through the real window, confirmed: its number. `meanwhile`
    // runs while the order is open, before Conferma.
    QString confirmOrder(QWidget* owner, const char* customer, const std::function<void()>& meanwhile = {}) {
        const QStringList before = orderNumbers();
        player.dialog = [customer](QDialog& d) {
            return ordertest::ChooseIn(d, QStringLiteral("Codice"), QString::fromLatin1(customer));
        };
        QPointer<frmOrder> w = frmOrder::NewOrder(owner);
        w->Form_Activate();
        QApplication::processEvents();
        if (!w) {
            ADD_FAILURE() << "order not started: " << boxes.all();
            return {};
        }
        w->AddElementByCode(QStringLiteral("ART1"), 2);
        w->AddElementByCode(QStringLiteral("ART4"));
        if (meanwhile) meanwhile();
        w->cmdConfirm_Click();
        QApplication::processEvents();
        EXPECT_TRUE(w.isNull() || !w->HasOpenOrder()) << boxes.all();
        QStringList added = orderNumbers();
        for (const QString& n : before) added.removeOne(n);
        EXPECT_EQ(added.size(), 1) << added.join(' ').toStdString();
        return added.value(0);
    }

    // A start of the program: the main window shown and activated.
    std::unique_ptr<frmMain> startProgram() {
        auto window = std::make_unique<frmMain>();
        window->show();
        window->Form_Activate();
        EXPECT_TRUE(window->IsInitialised()) << boxes.all();
        return window;
    }

    // The first run: `before` orders confirmed; the file goes while the next
    // order is open (removed, or an older backup put over it), and that
    // order and `after` - 1 more are confirmed into the copy. Returns the
    // copy; the orders are in `confirmed`.
    QString firstRunWithMove(Move move, int before, int after) {
        auto window = startProgram();
        if (!window->IsInitialised()) return {};
        for (int i = 0; i < before; ++i) confirmed << confirmOrder(window.get(), i % 2 ? "C2" : "C1");
        const QString backup = work(QStringLiteral("copia-di-ieri"));
        const QString vacuum = QStringLiteral("VACUUM INTO '%1'").arg(backup);
        EXPECT_EQ(sqlite3_exec(startup::runContext().database->conn().handle(), vacuum.toUtf8().constData(),
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        confirmed << confirmOrder(window.get(), "C2", [&] {
            if (move == Move::Removed)
                EXPECT_TRUE(QFile::remove(file()));
            else
                EXPECT_EQ(
                    ::rename(QFile::encodeName(backup).constData(), QFile::encodeName(file()).constData()),
                    0);
        });
        for (int i = 1; i < after; ++i) confirmed << confirmOrder(window.get(), i % 2 ? "C1" : "C2");
        const QString copy = startup::runContext().engine->FileName();
        EXPECT_NE(copy, file());
        EXPECT_TRUE(QFileInfo(copy).fileName().startsWith("ZeltOrder_A001.recupero-")) << copy.toStdString();
        EXPECT_TRUE(window->close());
        return copy;
    }

    // The numbers of the orders the main window shows in "Ordini da Inviare".
    static QStringList toSend(frmMain& window) {
        mainwindow::MainBrowser* browser = window.Browser();
        QTreeWidget* tree = browser->Widgets().tvTreeView;
        browser->ShowNode(mainwindow::NodeByKey(tree, QStringLiteral("Ordini da Inviare")));
        QStringList numbers;
        auto ds = browser->CurrentDataSource();
        if (!ds) return numbers;
        for (ds->RowFirst(); !ds->Eof(); ds->RowNext()) numbers << ds->ColValueStr(QStringLiteral("Numero"));
        numbers.sort();
        return numbers;
    }

    // What the morning's start opened holds every order called confirmed, to
    // be sent, each number once; sent, each reaches head office once.
    void expectEveryOrderSentOnce(frmMain& window) {
        QStringList all = confirmed;
        all.sort();
        EXPECT_EQ(toSend(window), all) << boxes.all();
        const QStringList numbers = orderNumbers();
        EXPECT_EQ(QSet<QString>(numbers.begin(), numbers.end()).size(), numbers.size())
            << numbers.join(' ').toStdString();

        exchange::ExchangeContext ctx;
        ctx.local = startup::runContext().database;
        ctx.agent = startup::runContext().codeAgente;
        ctx.configuredUrl = server.baseUrl().toString();
        ctx.password = startup::DatabasePassword();
        ctx.transferTimeoutMs = 10000;
        platform::Transfer transfer;
        exchangetest::RecordingProgress progress;
        exchange::OrderSelection everything;
        ASSERT_TRUE(exchange::SendOrders(ctx, &transfer, progress, false, everything)) << boxes.all();
        EXPECT_TRUE(toSend(window).isEmpty());
        const QString head = server.filePath(kHeadArchive);
        for (const QString& number : std::as_const(all))
            EXPECT_EQ(StoredScalar(head, QStringLiteral("SELECT count(*) FROM Ordini WHERE Numero = '%1' AND "
                                                        "InviatoSede")
                                             .arg(number)),
                      "1")
                << number.toStdString();
        EXPECT_EQ(StoredScalar(head,
                               "SELECT count(*) FROM (SELECT Numero FROM Ordini GROUP BY Numero HAVING "
                               "count(*) > 1)"),
                  "0");
        EXPECT_EQ(StoredScalar(head, "PRAGMA integrity_check"), "ok");
    }

    void expectEveryFileWhole() const {
        const QDir folder(startup::runContext().rootDir);
        for (const QString& name : folder.entryList(QDir::Files)) {
            if (name.endsWith("-wal") || name.endsWith("-shm")) continue;
            EXPECT_EQ(StoredScalar(folder.filePath(name), "PRAGMA integrity_check"), "ok")
                << name.toStdString();
        }
    }

    headoffice::HeadOfficeServer server;
    // The answer to the offer of a copy ("... come archivio ?").
    int takeUp = core::kAnswerYes;
    AnsweringBoxes boxes{[this](const QString& text, int) -> std::optional<int> {
        if (text.contains(QStringLiteral("nella copia ?"))) return core::kAnswerYes;  // confirm into the copy
        if (text.startsWith(QStringLiteral("ORDINE CONFERMATO"))) return core::kAnswerNo;  // no further order
        if (text.contains(QStringLiteral("come archivio ?"))) return takeUp;
        return std::nullopt;
    }};
    ordertest::DialogPlayer player;
    QStringList confirmed;  // every order the program called confirmed
};

// The file removed; the first morning's No (a slip on a long question)
// leads to the options, and the next start offers the copy again.
TEST_F(RescueStart, NoToTheCopyWithTheFileMissingOffersItAgainAtTheNextStart) {
    const QString copy = firstRunWithMove(Move::Removed, 1, 3);
    ASSERT_FALSE(HasFailure());
    {
        FakeHost host;
        boxes.texts.clear();
        takeUp = core::kAnswerNo;
        EXPECT_FALSE(startup::InitDatabase(startup::runContext().codeAgente, nullptr, false, host));
        EXPECT_EQ(host.optionsShown, 1);
        const QString q = boxes.with(QStringLiteral("come archivio ?"));
        EXPECT_TRUE(q.startsWith("Il file dell'archivio \"ZeltOrder_A001\" non è presente")) << boxes.all();
        EXPECT_TRUE(q.contains("Ordini confermati da inviare: 4")) << q.toStdString();
        EXPECT_TRUE(q.contains("sarà proposta di nuovo al prossimo avvio")) << q.toStdString();
    }
    boxes.texts.clear();
    takeUp = core::kAnswerYes;
    auto window = startProgram();
    ASSERT_TRUE(window->IsInitialised());
    EXPECT_FALSE(boxes.with(QStringLiteral("come archivio ?")).isEmpty()) << boxes.all();
    EXPECT_EQ(startup::runContext().engine->FileName(), file());
    EXPECT_FALSE(QFileInfo::exists(copy));
    // The next order continues the copy's numbering.
    const QString next = confirmOrder(window.get(), "C1");
    EXPECT_FALSE(confirmed.contains(next));
    confirmed << next;
    expectEveryOrderSentOnce(*window);
    EXPECT_TRUE(window->close());
    expectEveryFileWhole();
}

// A backup put back over the open file: the copy holds the orders confirmed
// since; on another run an order is confirmed in the backup at the name,
// under the number the copy gave its first order. Yes or No, the morning's
// start goes on with one file and brings in the other's orders, the one
// whose number was taken under a new one, and says so.
class RescueStartAnswer : public RescueStart, public ::testing::WithParamInterface<int> {};

TEST_P(RescueStartAnswer, BothFilesHoldOrdersTheOtherLacksAndTheStartBringsThemTogether) {
    const QString copy = firstRunWithMove(Move::ReplacedByOlderCopy, 1, 3);
    ASSERT_FALSE(HasFailure());
    QString twice;
    {
        // Another run on the backup at the name, with the copy out of sight.
        const QString away = work(QStringLiteral("altrove"));
        ASSERT_TRUE(QFile::rename(copy, away));
        auto window = startProgram();
        twice = confirmOrder(window.get(), "C1");
        EXPECT_TRUE(window->close());
        ASSERT_TRUE(QFile::rename(away, copy));
    }
    ASSERT_TRUE(confirmed.contains(twice)) << twice.toStdString();  // a number given twice
    confirmed << twice;

    boxes.texts.clear();
    takeUp = GetParam();
    auto window = startProgram();
    ASSERT_TRUE(window->IsInitialised());
    const QString q = boxes.with(QStringLiteral("come archivio ?"));
    EXPECT_TRUE(q.contains("Ordini confermati nella copia che mancano nel file \"ZeltOrder_A001\": 3"))
        << q.toStdString();
    EXPECT_TRUE(q.contains("Ordini confermati nel file \"ZeltOrder_A001\" che mancano nella copia: 1"))
        << q.toStdString();
    EXPECT_TRUE(q.contains("nessun ordine va perso"));
    EXPECT_FALSE(q.contains(dir.path()));
    // Told once which came in, and the number that changed.
    const QString told = boxes.with(QStringLiteral(": ora N. "));
    EXPECT_FALSE(told.isEmpty()) << boxes.all();
    EXPECT_FALSE(told.contains(dir.path()));
    // The renumbered one is known by its new number from here on.
    QStringList numbers = orderNumbers();
    for (const QString& n : std::as_const(confirmed)) numbers.removeOne(n);
    ASSERT_EQ(numbers.size(), 1) << numbers.join(' ').toStdString() << boxes.all();
    EXPECT_TRUE(told.contains(numbers[0])) << told.toStdString();
    confirmed.removeOne(twice);
    confirmed << numbers[0];
    EXPECT_EQ(startup::runContext().engine->FileName(), file());
    EXPECT_EQ(QFileInfo::exists(copy), GetParam() == core::kAnswerNo);

    const QString next = confirmOrder(window.get(), "C2");
    EXPECT_FALSE(confirmed.contains(next));
    confirmed << next;
    expectEveryOrderSentOnce(*window);
    EXPECT_TRUE(window->close());
    expectEveryFileWhole();
    // Nothing more to bring, nothing more to say.
    boxes.texts.clear();
    auto again = startProgram();
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.all();
    EXPECT_TRUE(again->close());
}

INSTANTIATE_TEST_SUITE_P(Answers, RescueStartAnswer, ::testing::Values(core::kAnswerYes, core::kAnswerNo),
                         [](const auto& info) {
                             return std::string(info.param == core::kAnswerYes ? "Si" : "No");
                         });

// After a No with the older file there, the copy's orders are in the file:
// the next order takes a number none of them holds. Then the agent takes
// the copy up by hand (the file renamed to a name the program sets files
// aside under, the copy to the agent's name): the next start brings in the
// order confirmed in between, and nothing is sent twice.
TEST_F(RescueStart, AfterANoTheNumbersGoOnAndTheStepsByHandLoseNothing) {
    const QString copy = firstRunWithMove(Move::ReplacedByOlderCopy, 1, 3);
    ASSERT_FALSE(HasFailure());
    const QStringList inCopy = confirmed;
    QString between;
    {
        boxes.texts.clear();
        takeUp = core::kAnswerNo;
        auto window = startProgram();
        ASSERT_TRUE(window->IsInitialised());
        EXPECT_FALSE(boxes.with(QStringLiteral("come archivio ?")).isEmpty()) << boxes.all();
        between = confirmOrder(window.get(), "C1");
        EXPECT_FALSE(inCopy.contains(between)) << between.toStdString();
        EXPECT_GT(between, *std::max_element(inCopy.begin(), inCopy.end()));
        confirmed << between;
        EXPECT_TRUE(window->close());
    }
    ASSERT_TRUE(QFile::exists(copy));
    // By hand: the file aside, the copy at its name.
    const QString byHand = file() + QStringLiteral(".precedente-a-mano");
    ASSERT_TRUE(QFile::rename(file(), byHand));
    ASSERT_TRUE(QFile::rename(copy, file()));

    boxes.texts.clear();
    auto window = startProgram();
    ASSERT_TRUE(window->IsInitialised());
    const QString told = boxes.with(between);
    EXPECT_TRUE(told.contains("ZeltOrder_A001.precedente-a-mano")) << boxes.all();
    expectEveryOrderSentOnce(*window);
    EXPECT_TRUE(window->close());
    expectEveryFileWhole();
}

}  // namespace
