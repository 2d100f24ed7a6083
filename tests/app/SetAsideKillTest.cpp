// The start sets the agent's file aside with its log as one set: when a
// rescue copy takes the agent's name ("<nome>.precedente-...", the copy
// renamed over the file once the set has its second name), and when a file
// an earlier version left unfinished goes ("<nome>.incompleto-..."). A child
// (this test program started again on SetAsideKillChild) runs the real
// start, offscreen, and is killed with SIGKILL after each step of that move.
// The next start, whatever its answer, opens a database with every
// confirmed order (the file's, its log's, the copy's), finds every file whole
// and read with its own log: no log lies beside a file not its own.

#include "StartupFixture.h"

#include "startup/DatabaseFiles.h"
#include "support/KilledChild.h"
#include "support/RawSqlite.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <QFile>

namespace {

using apptest::FakeHost;
using testsupport::StoredScalar;

constexpr const char* kChildWork = "ZELT_ASIDE_WORK";
constexpr const char* kChildConfig = "ZELT_ASIDE_CONFIG";
constexpr const char* kChildData = "ZELT_ASIDE_DATA";
constexpr const char* kChildPoint = "ZELT_ASIDE_POINT";

// Every step of the move of a file with its log and shared memory.
const char* const kSteps[] = {"collegato", "collegato-wal", "collegato-shm",
                              "staccato",  "staccato-wal",  "staccato-shm"};
// Every step of a copy taking the name of the file there.
const char* const kTakeUpSteps[] = {"collegato",    "collegato-wal", "collegato-shm",
                                    "staccato-wal", "staccato-shm",  "rinominato"};

// The child: the real start, Yes to its first question, killed at the step.
TEST(SetAsideKillChild, StartsUntilKilled) {
    const QString work = qEnvironmentVariable(kChildWork);
    if (work.isEmpty()) GTEST_SKIP() << "runs only as the child the set-aside kill tests start and kill";
    const QString point = qEnvironmentVariable(kChildPoint);
    platform::SettingsStore::setRootDir(qEnvironmentVariable(kChildConfig));
    platform::setDataDirOverride(qEnvironmentVariable(kChildData));
    app::registerAllTableClasses();
    startup::SetDatabaseDefinition([] { return std::make_unique<schema::DB>(); });
    startup::RunContext& g = startup::runContext();
    g.rootDir = work;
    g.codeAgente = QStringLiteral("A1");
    FakeHost host;
    platform::ScriptedBoxes boxes;
    boxes.answer(platform::kAnswerYes);
    startup::SetMoveStepObserver([&](const QString& step) {
        if (step == point) testsupport::waitToBeKilled(step);
    });
    testsupport::sayToParent(QStringLiteral("PRONTO"));
    const bool opened = startup::InitDatabase(g.codeAgente, nullptr, false, host);
    testsupport::sayToParent(QStringLiteral("FINE ") + (opened ? "aperto" : "fallito") + " " +
                             boxes.lastText());
}

// A file as the system knows it ("device:inode"), empty when missing.
std::string nodeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

void rawExec(const QString& path, const QString& sql, bool leaveLog = false) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    // Closed as a killed program leaves it: its log and shared memory beside it.
    if (leaveLog) sqlite3_db_config(h, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK) << error;
    sqlite3_free(error);
    sqlite3_close(h);
}

class SetAsideKill : public apptest::StartupEnv {
  protected:
    void SetUp() override {
        StartupEnv::SetUp();
        startup::runContext().codeAgente = QStringLiteral("A1");
    }

    QString file() const { return work(QStringLiteral("ZeltOrder_A1")); }
    QString copy() const { return file() + QStringLiteral(".recupero-20260511-120000"); }
    // A confirmed order of the agent, made at its own time.
    static QString order(const char* number, int minute) {
        return QStringLiteral(
                   "INSERT INTO Ordini (Numero, Agente, DataInserimento, Completato) VALUES ('%1', "
                   "'A1', '2026-05-11 10:%2:00', 1)")
            .arg(QLatin1String(number))
            .arg(minute, 2, 10, QLatin1Char('0'));
    }

    // The agent's file with an order in it and one more only in its log;
    // with a rescue copy beside it that has another order, or marked as
    // left unfinished by an earlier version.
    void makeFiles(bool unfinished) {
        QDir(startup::runContext().rootDir).removeRecursively();
        makeArchive(file(), {"A1"});
        rawExec(file(), order("A1-01", 1));
        if (unfinished) {
            inspect(file(), [](datalib::Database& db) { db.SetSysParam("AvvioIncompleto", "1"); });
        } else {
            ASSERT_TRUE(QFile::copy(file(), copy()));
            rawExec(copy(), order("A1-02", 2));
        }
        rawExec(file(), "PRAGMA journal_mode=WAL; " + order("A1-LOG", 3), true);
        ASSERT_TRUE(QFile::exists(file() + "-wal"));
        ASSERT_TRUE(QFile::exists(file() + "-shm"));
        original = {nodeOf(file()), nodeOf(file() + "-wal"), nodeOf(file() + "-shm")};
    }

    void runChild(const QString& point) {
        QProcessEnvironment env;
        env.insert(QString::fromLatin1(kChildWork), startup::runContext().rootDir);
        env.insert(QString::fromLatin1(kChildConfig), dir.filePath(QStringLiteral("config")));
        env.insert(QString::fromLatin1(kChildData), dir.filePath(QStringLiteral("data")));
        env.insert(QString::fromLatin1(kChildPoint), point);
        testsupport::runChildUntilKilled(QStringLiteral("SetAsideKillChild.*"), env,
                                         QStringLiteral("PUNTO ") + point);
    }

    // Every database file in the folder is whole, read with its log; the
    // only log and shared memory are those the agent's file had, beside it
    // wherever it is now, and read with them it still holds the order only
    // its log held. Returns the name it is under.
    QString expectEveryFileWithItsOwnLog() {
        const QDir folder(startup::runContext().rootDir);
        QString where;
        for (const QString& name : folder.entryList(QDir::Files)) {
            const QString path = folder.filePath(name);
            const bool wal = name.endsWith(QLatin1String("-wal")), shm = name.endsWith(QLatin1String("-shm"));
            if (wal || shm) {
                const QString base = path.chopped(4);
                EXPECT_EQ(nodeOf(base), original.file) << name.toStdString() << " beside a file not its own";
                EXPECT_EQ(nodeOf(path), wal ? original.wal : original.shm) << name.toStdString();
                continue;
            }
            EXPECT_FALSE(name.endsWith(QLatin1String("-journal"))) << name.toStdString();
            EXPECT_EQ(StoredScalar(path, "PRAGMA integrity_check"), QStringLiteral("ok"))
                << name.toStdString();
            if (nodeOf(path) == original.file) {
                EXPECT_TRUE(where.isEmpty()) << name.toStdString();
                where = name;
            }
        }
        EXPECT_FALSE(where.isEmpty()) << folder.entryList(QDir::Files).join(' ').toStdString();
        const QString path = folder.filePath(where);
        EXPECT_EQ(nodeOf(path + "-wal"), original.wal) << where.toStdString();
        EXPECT_EQ(StoredScalar(path, "SELECT count(*) FROM Ordini WHERE Numero IN ('A1-01', 'A1-LOG')"), "2")
            << where.toStdString();
        return where;
    }

    // Every database file in the folder is whole (read with its log, if it
    // has one), and a log or shared memory lies only beside the file whose
    // own it is.
    void expectEveryFileWhole() {
        const QDir folder(startup::runContext().rootDir);
        for (const QString& name : folder.entryList(QDir::Files)) {
            const QString path = folder.filePath(name);
            if (name.endsWith(QLatin1String("-wal")) || name.endsWith(QLatin1String("-shm"))) {
                EXPECT_EQ(nodeOf(path.chopped(4)), original.file)
                    << name.toStdString() << " beside a file not its own";
                continue;
            }
            EXPECT_EQ(StoredScalar(path, "PRAGMA integrity_check"), QStringLiteral("ok"))
                << name.toStdString();
        }
    }

    static QStringList openOrders() {
        QStringList numbers;
        auto ds = startup::runContext().database->OpenDataSource("Ordini", "", "Numero");
        for (ds->RowFirst(); !ds->Eof(); ds->RowNext()) numbers << ds->ColValueStr("Numero");
        return numbers;
    }

    struct {
        std::string file, wal, shm;
    } original;
};

// A copy taking the name, killed at each step, then each answer at the next
// start: the database it opens holds every confirmed order (the file's, the
// one only its log held, the copy's), at the agent's name; a copy not yet at
// the name is offered again; every file is whole, no log lies beside a file
// not its own, and the start after opens again.
TEST_F(SetAsideKill, ACopyTakingTheNameKilledAtAnyStepLeavesEveryOrderWithinReachWhateverTheNextAnswer) {
    for (const char* step : kTakeUpSteps) {
        for (const int answer : {platform::kAnswerYes, platform::kAnswerNo}) {
            SCOPED_TRACE(std::string(step) + (answer == platform::kAnswerYes ? " Sì" : " No"));
            makeFiles(false);
            runChild(QString::fromLatin1(step));
            if (HasFailure()) return;
            const bool taken = std::string(step) == "rinominato";
            EXPECT_EQ(QFileInfo::exists(copy()), !taken);

            FakeHost host;
            platform::ScriptedBoxes boxes;
            boxes.answer(answer);
            ASSERT_TRUE(startup::InitDatabase(startup::runContext().codeAgente, nullptr, false, host))
                << boxes.lastText().toStdString();
            ASSERT_GE(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown()[0].text.contains("Usare la copia di recupero come archivio ?"), !taken)
                << boxes.shown()[0].text.toStdString();
            EXPECT_EQ(startup::runContext().engine->FileName(), file());
            EXPECT_EQ(openOrders(), (QStringList{"A1-01", "A1-02", "A1-LOG"}));
            startup::ReleaseEngine();
            EXPECT_FALSE(startup::HasCompanions(file()));
            expectEveryFileWhole();

            platform::ScriptedBoxes again;
            ASSERT_TRUE(startup::InitDatabase(startup::runContext().codeAgente, nullptr, false, host));
            EXPECT_TRUE(again.shown().empty()) << again.lastText().toStdString();
            EXPECT_EQ(openOrders(), (QStringList{"A1-01", "A1-02", "A1-LOG"}));
            startup::ReleaseEngine();
            platform::SettingsStore::remove(platform::appName(), "CopieRecupero");
        }
    }
}

TEST_F(SetAsideKill, AnUnfinishedFileSetAsideWhileKilledKeepsItsLog) {
    for (const char* step : kSteps) {
        SCOPED_TRACE(step);
        makeFiles(true);
        runChild(QString::fromLatin1(step));
        if (HasFailure()) return;

        FakeHost host;
        platform::ScriptedBoxes boxes;
        EXPECT_FALSE(startup::InitDatabase(startup::runContext().codeAgente, nullptr, false, host));
        // Killed once the move had ended, the start finds it done.
        const bool done = step == std::end(kSteps)[-1];
        ASSERT_EQ(boxes.shown().size(), done ? 0u : 1u) << boxes.lastText().toStdString();
        if (!done) {
            EXPECT_TRUE(boxes.shown()[0].text.startsWith("Il file \"ZeltOrder_A1\" è stato lasciato a metà"))
                << boxes.lastText().toStdString();
        }
        EXPECT_EQ(host.optionsShown, 1);
        EXPECT_FALSE(startup::AnyDatabaseFile(file()));
        EXPECT_TRUE(expectEveryFileWithItsOwnLog().startsWith("ZeltOrder_A1.incompleto-"));
    }
}

}  // namespace
