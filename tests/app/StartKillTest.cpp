// A start killed while it makes the agent's database never leaves a half
// database at the agent's name: a child (this test program started again on
// StartKillChild) runs the real start, offscreen, and is killed with SIGKILL
// at a chosen point: the new file just made, its tables half written, the
// installation archive copied but not checked, the first run's download from
// head office (the private Apache of the tests, which asks for a login)
// before anything was received and after the agent's row was. The next start
// offers the options, the copy or the download again, opens no half
// database, and never locks the agent out; every database file left in the
// folder is whole. A first run killed once its file has the agent's name
// keeps the address typed and its login.

#include "StartupFixture.h"

#include "datalib/Connection.h"
#include "datalib/Engine.h"
#include "exchange/ExchangeTestSupport.h"
#include "exchange/ui/ExchangeCommands.h"
#include "startup/Common.h"
#include "startup/DatabaseFiles.h"
#include "startup/HeadOfficeLogin.h"
#include "startup/modGlobal.h"
#include "support/KilledChild.h"
#include "support/RawSqlite.h"

namespace {

using apptest::FakeHost;
using testsupport::StoredScalar;
using testsupport::waitToBeKilled;

constexpr const char* kChildWork = "ZELT_START_WORK";
constexpr const char* kChildConfig = "ZELT_START_CONFIG";
constexpr const char* kChildData = "ZELT_START_DATA";
constexpr const char* kChildPoint = "ZELT_START_POINT";
constexpr const char* kChildRoad = "ZELT_START_ROAD";
constexpr const char* kChildUrl = "ZELT_START_URL";
constexpr const char* kChildInstall = "ZELT_START_INSTALL";

// Head office's login, typed in the address of the first run.
constexpr const char* kUser = "agente";
constexpr const char* kPassword = "segreta";

// The library's events: the tables of a new file are made in one
// transaction, which reports each table it fills with its first rows.
struct KillingSink : datalib::itfNotifyEvent {
    QString point;
    int updates = 0;
    void OnEvent(int& code, int, QString&) override {
        if (point == QLatin1String("tabelle") && code == datalib::event::Updating && ++updates == 5)
            waitToBeKilled(point);
    }
    void OnInternalMessage(int, QString&) override {}
    void OnQueryMessage(int, int, QString&, bool&) override {}
};

// The roads to the agent's first database.
enum class Road { Download, Installation, Options };

Road roadOf(const QString& name) {
    if (name == QLatin1String("sede")) return Road::Download;
    if (name == QLatin1String("disco")) return Road::Installation;
    return Road::Options;
}

// The child: the real start, on the road asked for, killed at the point.
TEST(StartKillChild, StartsUntilKilled) {
    const QString work = qEnvironmentVariable(kChildWork);
    if (work.isEmpty()) GTEST_SKIP() << "runs only as the child the start kill tests start and kill";
    const QString point = qEnvironmentVariable(kChildPoint);
    const Road road = roadOf(qEnvironmentVariable(kChildRoad));
    platform::SettingsStore::setRootDir(qEnvironmentVariable(kChildConfig));
    platform::setDataDirOverride(qEnvironmentVariable(kChildData));
    app::registerAllTableClasses();
    startup::SetDatabaseDefinition([] { return std::make_unique<schema::DB>(); });
    exchange::RegisterExchange();
    startup::RunContext& g = startup::runContext();
    g.rootDir = work;
    g.codeAgente = road == Road::Options ? QStringLiteral("DEMO") : QString();

    struct Host : FakeHost {
        KillingSink sink;
        datalib::itfNotifyEvent* notifySink() override { return &sink; }
    } host;
    host.sink.point = point;
    host.confirmOptions = true;  // the options confirmed as they stand
    host.firstRun = startup::FirstRunValues{QStringLiteral("DEMO"), 1, qEnvironmentVariable(kChildInstall),
                                            qEnvironmentVariable(kChildUrl)};
    // Killed with the end of the download told and its OK not yet pressed.
    struct Boxes : platform::ScriptedBoxes {
        QString point;
        int message(const QString& text, int style, const QString& title) override {
            if (point == QLatin1String("completato") && text == QLatin1String("AGGIORNAMENTO COMPLETATO."))
                waitToBeKilled(point);
            return ScriptedBoxes::message(text, style, title);
        }
    } boxes;
    boxes.point = point;
    boxes.answer(road == Road::Installation ? platform::kAnswerYes : platform::kAnswerNo);
    boxes.answer(platform::kAnswerYes);  // from head office

    startup::SetStartStepObserver([&](const QString& step) {
        if (step == point) waitToBeKilled(step);
        if (step == QLatin1String("ricezione") && point == QLatin1String("agente")) {
            // Each table of the receive is committed on its own: killed once
            // the agent's row is in the file.
            const QString file = g.engine->FileName();
            g.engine->connection()->connectTransactionEnd([file] {
                if (StoredScalar(file, "SELECT count(*) FROM Agenti WHERE Codice = 'DEMO'") == "1")
                    waitToBeKilled(QStringLiteral("agente"));
            });
        }
    });
    testsupport::sayToParent(QStringLiteral("PRONTO"));
    const bool opened = startup::InitDatabase(g.codeAgente, nullptr, false, host);
    testsupport::sayToParent(QStringLiteral("FINE ") + (opened ? "aperto" : "fallito") + " " +
                             boxes.lastText());
}

class StartKillTest : public apptest::StartupEnv {
  protected:
    void SetUp() override {
        StartupEnv::SetUp();
        // No Apache, no test: the fixture fails here.
        server.start({kUser, kPassword});
        server.putFile(QStringLiteral("OrdiniAgente_DEMO"), exchangetest::DemoArchive());
        install = dir.filePath(QStringLiteral("install"));
        QDir().mkpath(install + QStringLiteral("/ClientDBs"));
        QFile::copy(exchangetest::DemoArchive(), install + QStringLiteral("/ClientDBs/OrdiniAgente_DEMO"));
        exchange::RegisterExchange();
    }
    void TearDown() override {
        startup::SetArchiveReceiver({});
        server.stop();
        StartupEnv::TearDown();
    }

    // Runs the child until it reaches the point and kills it (SIGKILL).
    void runChild(Road road, const QString& point) {
        QProcessEnvironment env;
        env.insert(QString::fromLatin1(kChildWork), startup::runContext().rootDir);
        env.insert(QString::fromLatin1(kChildConfig), dir.filePath(QStringLiteral("config")));
        env.insert(QString::fromLatin1(kChildData), dir.filePath(QStringLiteral("data")));
        env.insert(QString::fromLatin1(kChildPoint), point);
        env.insert(QString::fromLatin1(kChildRoad), road == Road::Download       ? QStringLiteral("sede")
                                                    : road == Road::Installation ? QStringLiteral("disco")
                                                                                 : QStringLiteral("opzioni"));
        env.insert(QString::fromLatin1(kChildUrl), server.baseUrl().toString());
        env.insert(QString::fromLatin1(kChildInstall), install);
        testsupport::runChildUntilKilled(QStringLiteral("StartKillChild.*"), env,
                                         QStringLiteral("PUNTO ") + point);
    }

    // Every database file in the work folder (the agent's, whatever the
    // kill left) opens whole with SQLite alone.
    void expectEveryFileWhole() {
        const QDir folder(startup::runContext().rootDir);
        for (const QString& name : folder.entryList(QDir::Files)) {
            if (name.endsWith(QLatin1String("-wal")) || name.endsWith(QLatin1String("-shm")) ||
                name.endsWith(QLatin1String("-journal")))
                continue;
            EXPECT_EQ(StoredScalar(folder.filePath(name), "PRAGMA integrity_check"), QStringLiteral("ok"))
                << name.toStdString();
        }
    }

    QStringList leftBeside() const {
        return QDir(startup::runContext().rootDir)
            .entryList({QStringLiteral("*.preparazione*"), QStringLiteral("*.copia*")}, QDir::Files);
    }

    headoffice::HeadOfficeServer server;
    QString install;
};

TEST_F(StartKillTest, AFirstRunKilledWhileItMakesTheDatabaseIsOfferedAgainWhole) {
    struct Case {
        Road road;
        const char* point;
    } const cases[] = {
        {Road::Download, "creato"}, {Road::Download, "tabelle"},     {Road::Download, "ricezione"},
        {Road::Download, "agente"}, {Road::Installation, "copiato"},
    };
    const QString file = work(QStringLiteral("ZeltOrder_DEMO"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        runChild(c.road, QString::fromLatin1(c.point));
        if (HasFailure()) return;
        // Nothing at the agent's name, and no agent configured: the next
        // start is a first run again.
        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_EQ(platform::SettingsStore::get(platform::appName(), "Configuration", "Code_Agente"), "");
        expectEveryFileWhole();

        startup::RunContext& g = startup::runContext();
        g.codeAgente.clear();
        FakeHost host;
        host.firstRun = startup::FirstRunValues{"DEMO", 1, install, server.baseUrl().toString()};
        platform::ScriptedBoxes boxes;
        boxes.answer(c.road == Road::Installation ? platform::kAnswerYes : platform::kAnswerNo);
        boxes.answer(platform::kAnswerYes);
        ASSERT_TRUE(startup::InitDatabase(g.codeAgente, nullptr, false, host))
            << boxes.lastText().toStdString();
        ASSERT_GE(boxes.shown().size(), 1u);
        EXPECT_TRUE(boxes.shown()[0].text.startsWith("L'archivio locale risulta vuoto"));
        if (c.road == Road::Download) {
            EXPECT_TRUE(boxes.shown()[1].text.startsWith("Vuoi scaricare l'archivio dalla Sede ?"));
        }
        EXPECT_EQ(g.codeAgente, "DEMO");
        datalib::Database& db = *g.database;
        EXPECT_EQ(db.OpenDataSource("Agenti", "Codice = 'DEMO'")->RowCount(), 1);
        EXPECT_EQ(db.OpenDataSource("Clienti")->RowCount(),
                  StoredScalar(exchangetest::DemoArchive(), "SELECT count(*) FROM Clienti").toLong());
        EXPECT_EQ(g.engine->FileName(), file);
        startup::ReleaseEngine();
        EXPECT_TRUE(leftBeside().isEmpty()) << leftBeside().join(' ').toStdString();
        expectEveryFileWhole();

        // The next case starts from nothing again.
        startup::RemoveDatabaseFiles(file);
        platform::SettingsStore::remove(platform::appName(), "Configuration");
    }
}

// A first run killed once its download or its copy of the installation
// archive took the agent's name: before the agent and the workstation were
// configured, the next start is a first run that finds the file and asks
// nothing more; once they are (the end of the download told and its OK not
// yet pressed, the copy not opened yet), the next start opens the agent's
// file as any start, with the address typed and its login.
TEST_F(StartKillTest, AFirstRunKilledOnceItsFileHasTheAgentsNameLosesNothing) {
    const QString file = work(QStringLiteral("ZeltOrder_DEMO"));
    struct Case {
        Road road;
        const char* point;
        bool configured;
    } const cases[] = {
        {Road::Download, "nominato", false},
        {Road::Download, "completato", true},
        {Road::Installation, "nominato", false},
        {Road::Installation, "configurato", true},
    };
    for (const Case& c : cases) {
        const char* point = c.point;
        SCOPED_TRACE(std::string(c.road == Road::Download ? "sede " : "disco ") + point);
        const bool configured = c.configured;
        runChild(c.road, QString::fromLatin1(point));
        if (HasFailure()) return;
        EXPECT_TRUE(QFileInfo::exists(file));
        EXPECT_FALSE(startup::HasCompanions(file));
        EXPECT_TRUE(leftBeside().isEmpty()) << leftBeside().join(' ').toStdString();
        expectEveryFileWhole();
        EXPECT_EQ(platform::SettingsStore::get(platform::appName(), "Configuration", "Code_Agente"),
                  configured ? "DEMO" : "");

        // The next start, as the program makes it: the configuration read first.
        startup::RunContext& g = startup::runContext();
        const QString folder = g.rootDir;
        g.rootDir.clear();
        startup::ReadConfiguration();
        EXPECT_EQ(g.codeAgente, configured ? "DEMO" : "");
        // A new installation's work folder: where the child had it.
        if (!configured) g.rootDir = folder;
        EXPECT_EQ(g.rootDir, folder);
        FakeHost host;
        if (!configured)
            host.firstRun = startup::FirstRunValues{"DEMO", 1, install, server.baseUrl().toString()};
        platform::ScriptedBoxes boxes;
        ASSERT_TRUE(startup::InitDatabase(g.codeAgente, nullptr, false, host))
            << boxes.lastText().toStdString();
        EXPECT_TRUE(boxes.shown().empty()) << boxes.lastText().toStdString();
        EXPECT_EQ(host.firstRunAsked, configured ? 0 : 1);
        EXPECT_EQ(host.optionsShown, 0);
        EXPECT_EQ(g.codeAgente, "DEMO");
        EXPECT_EQ(g.codePostazione, 1);
        EXPECT_EQ(g.engine->FileName(), file);
        datalib::Database& db = *g.database;
        EXPECT_EQ(db.GetSysParam("OnLineServicesURL", ""), server.baseUrl(false).toString());
        const startup::HeadOfficeLogin login = startup::ReadHeadOfficeLogin("DEMO");
        EXPECT_EQ(login.origin.toStdString(), startup::OriginOf(server.baseUrl()).toStdString());
        EXPECT_EQ(login.user.toStdString(), kUser);
        EXPECT_EQ(login.password.toStdString(), kPassword);
        EXPECT_EQ(db.GetSysParam("CodiceAgente", ""), "DEMO");
        EXPECT_EQ(db.OpenDataSource("PostazioniAgenti", "Progressivo = 1")->RowCount(), 1);
        EXPECT_EQ(db.OpenDataSource("Categorie")->RowCount(),
                  StoredScalar(exchangetest::DemoArchive(), "SELECT count(*) FROM Categorie").toLong());
        EXPECT_EQ(platform::SettingsStore::get(platform::appName(), "Configuration", "Code_Agente"), "DEMO");
        EXPECT_EQ(platform::SettingsStore::get(platform::appName(), "Configuration", "Code_Postazione"), "1");
        startup::ReleaseEngine();
        expectEveryFileWhole();

        startup::RemoveDatabaseFiles(file);
        platform::SettingsStore::remove(platform::appName(), "Configuration");
        startup::SaveHeadOfficeLogin("DEMO", {});
    }
}

// A configured agent whose file is missing confirms the options: the start
// makes a new database, and is killed while it does. The next start offers
// the options again: no file at the name, none "non è un database".
TEST_F(StartKillTest, AStartKilledWhileItMakesANewFileOffersTheOptionsAgain) {
    for (const char* point : {"creato", "tabelle"}) {
        SCOPED_TRACE(point);
        runChild(Road::Options, QString::fromLatin1(point));
        if (HasFailure()) return;
        EXPECT_FALSE(QFileInfo::exists(work(QStringLiteral("ZeltOrder_DEMO"))));
        expectEveryFileWhole();

        startup::runContext().codeAgente = QStringLiteral("DEMO");
        FakeHost host;
        platform::ScriptedBoxes boxes;
        EXPECT_FALSE(startup::InitDatabase(startup::runContext().codeAgente, nullptr, false, host));
        EXPECT_EQ(host.optionsShown, 1);
        EXPECT_TRUE(boxes.shown().empty()) << boxes.lastText().toStdString();
        EXPECT_TRUE(leftBeside().isEmpty()) << leftBeside().join(' ').toStdString();
    }
}

}  // namespace
