// The morning after a moved file, through the real start: the agent's file
// is removed, or replaced by an older copy, while the main window holds it
// open; orders are confirmed through the real order window into the rescue
// copy; the program is closed. The next start tells the agent which copy
// holds the orders written since the move and takes it up: the orders are in
// the main window's "Ordini da Inviare", the next order number continues the
// copy's, and the file that stood at the name is kept beside it.

#include "StartupFixture.h"

#include "datalib/Connection.h"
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

using apptest::StartupEnv;
using mainwindow::frmMain;
using orders::ui::frmOrder;
using testsupport::bytesOf;
using testsupport::StoredScalar;

// The boxes answered by what they ask, each text kept.
class AnsweringBoxes : public core::Prompt {
  public:
    AnsweringBoxes() : previous_(core::installPrompt(this)) {}
    ~AnsweringBoxes() override { core::installPrompt(previous_); }
    int message(const QString& text, int style, const QString&) override {
        texts << text;
        if (text.contains(QStringLiteral("nella copia ?"))) return core::kAnswerYes;  // confirm into the copy
        if (text.startsWith(QStringLiteral("ORDINE CONFERMATO"))) return core::kAnswerNo;  // no further order
        if (text.contains(QStringLiteral("Usare la copia di recupero come archivio ?"))) return takeUp;
        return core::defaultAnswer(style);
    }
    std::optional<QString> input(const QString&, const QString&, const QString& defaultText) override {
        return defaultText;
    }
    QString with(const QString& part) const {
        for (const QString& t : texts)
            if (t.contains(part)) return t;
        return {};
    }

    QStringList texts;
    int takeUp = core::kAnswerYes;

  private:
    core::Prompt* previous_;
};

enum class Move { Removed, ReplacedByOlderCopy };

class RescueStart : public StartupEnv, public ::testing::WithParamInterface<Move> {
  protected:
    void SetUp() override {
        StartupEnv::SetUp();
        startup::clsOSTNA::setAvailabilityOverride(false);
        frmMain::SetAutomaticActivation(false);
        startup::RunContext& g = startup::runContext();
        g.codeAgente = QStringLiteral("A001");
        g.codePostazione = 1;
        testsupport::AgentDatabase data(programFile(file(), true));
        ordertest::FillMasterData(data.db());
    }
    void TearDown() override {
        delete frmOrder::Instance();
        startup::clsOSTNA::setAvailabilityOverride(std::nullopt);
        frmMain::SetAutomaticActivation(true);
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
            ADD_FAILURE() << "order not started: " << boxes.texts.join(" | ").toStdString();
            return {};
        }
        w->AddElementByCode(QStringLiteral("ART1"), 2);
        w->AddElementByCode(QStringLiteral("ART4"));
        if (meanwhile) meanwhile();
        w->cmdConfirm_Click();
        QApplication::processEvents();
        EXPECT_TRUE(w.isNull() || !w->HasOpenOrder()) << boxes.texts.join(" | ").toStdString();
        QStringList added = orderNumbers();
        for (const QString& n : before) added.removeOne(n);
        EXPECT_EQ(added.size(), 1) << added.join(' ').toStdString();
        return added.value(0);
    }

    // A backup of the file as it stands, to be put back over it.
    void makeBackup() {
        const QString vacuum = QStringLiteral("VACUUM INTO '%1'").arg(backup());
        ASSERT_EQ(sqlite3_exec(startup::runContext().database->conn().handle(), vacuum.toUtf8().constData(),
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        olderBytes = bytesOf(backup());
    }
    QString backup() const { return work(QStringLiteral("copia-di-ieri")); }
    // The agent's file goes while the program holds it open.
    void moveFile() {
        if (GetParam() == Move::Removed)
            ASSERT_TRUE(QFile::remove(file()));
        else
            ASSERT_EQ(
                ::rename(QFile::encodeName(backup()).constData(), QFile::encodeName(file()).constData()), 0);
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

    AnsweringBoxes boxes;
    ordertest::DialogPlayer player;
    QByteArray olderBytes;
};

TEST_P(RescueStart, TheNextStartTakesUpTheCopyWithTheOrdersConfirmedAfterTheMove) {
    QStringList beforeMove, afterMove;
    QString copy;
    {
        frmMain window;
        window.show();
        window.Form_Activate();
        ASSERT_TRUE(window.IsInitialised()) << boxes.texts.join(" | ").toStdString();
        // An order before the move: in the backup put back over the file too.
        beforeMove << confirmOrder(&window, "C1");
        makeBackup();
        // The file goes while the next order is being written.
        afterMove << confirmOrder(&window, "C2", [this] { moveFile(); });
        for (const char* customer : {"C1", "C2"}) afterMove << confirmOrder(&window, customer);
        copy = startup::runContext().engine->FileName();
        ASSERT_NE(copy, file());
        EXPECT_TRUE(window.close());
    }
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(afterMove.size(), 3);
    EXPECT_TRUE(QFileInfo(copy).fileName().startsWith("ZeltOrder_A001.recupero-")) << copy.toStdString();
    EXPECT_EQ(StoredScalar(copy, "PRAGMA integrity_check"), "ok");

    // The morning after.
    boxes.texts.clear();
    frmMain window;
    window.show();
    window.Form_Activate();
    ASSERT_TRUE(window.IsInitialised()) << boxes.texts.join(" | ").toStdString();
    const QString question = boxes.with(QStringLiteral("Usare la copia di recupero come archivio ?"));
    ASSERT_FALSE(question.isEmpty()) << boxes.texts.join(" | ").toStdString();
    EXPECT_TRUE(question.contains("\"" + QFileInfo(copy).fileName() + "\"")) << question.toStdString();
    EXPECT_FALSE(question.contains(dir.path())) << question.toStdString();  // names, not paths
    for (const QString& number : afterMove) EXPECT_TRUE(question.contains(number)) << number.toStdString();
    if (GetParam() == Move::Removed) {
        EXPECT_TRUE(question.startsWith("Il file dell'archivio \"ZeltOrder_A001\" non è presente"));
        EXPECT_TRUE(question.contains("Ordini nella copia: 4")) << question.toStdString();
    } else {
        EXPECT_TRUE(question.contains("Ordini nella copia che mancano nel file \"ZeltOrder_A001\": 3"))
            << question.toStdString();
        EXPECT_FALSE(question.contains(beforeMove[0])) << question.toStdString();
    }
    EXPECT_EQ(startup::runContext().engine->FileName(), file());

    // Every order the program called confirmed is there to be sent.
    QStringList all = beforeMove + afterMove;
    all.sort();
    EXPECT_EQ(toSend(window), all);
    // The next order continues the copy's numbering.
    const QString next = confirmOrder(&window, "C1");
    EXPECT_FALSE(all.contains(next)) << next.toStdString();
    EXPECT_GT(next, all.last());
    EXPECT_TRUE(window.close());

    // The file that stood at the name is kept as it was, and nothing of
    // the copy is left beside the name.
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_FALSE(startup::HasCompanions(file()));
    EXPECT_EQ(StoredScalar(file(), "PRAGMA integrity_check"), "ok");
    const QStringList aside =
        QDir(startup::runContext().rootDir).entryList({QStringLiteral("ZeltOrder_A001.precedente-*")});
    if (GetParam() == Move::Removed) {
        EXPECT_TRUE(aside.isEmpty()) << aside.join(' ').toStdString();
    } else {
        ASSERT_EQ(aside.size(), 1) << aside.join(' ').toStdString();
        EXPECT_EQ(bytesOf(work(aside[0])), olderBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Moves, RescueStart, ::testing::Values(Move::Removed, Move::ReplacedByOlderCopy),
                         [](const auto& info) {
                             return std::string(info.param == Move::Removed ? "Removed"
                                                                            : "ReplacedByOlderCopy");
                         });

}  // namespace
