// Cost of opening the agent's database at start, splash wait excluded: the
// engine, the definition of the 34 tables, the table check, the agent and
// workstation checks and the date of last access, then the release.
//
// By default on a database with the program's default rows and the agent's
// row; ZELT_BENCH_ARCHIVE names an agent archive to copy and open instead
// (for example the large demo archive of "zelt-demodb --scale").
//
// BM_InitDatabaseWithCopyBeside: the same start with a rescue copy of the
// archive beside it, holding 20 confirmed orders the file lacks, answered
// No: what the start does with the copy (looked at, compared, its orders
// brought in) on top of the plain start. The files are put back before each
// start, untimed.

#include "WrittenOrders.h"

#include "app/AllTableClasses.h"
#include "datalib/DataSource.h"
#include "datalib/Database.h"
#include "datalib/Engine.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "platform/ui/MessageBox.h"
#include "schema/DB.h"
#include "startup/RunContext.h"
#include "startup/ui/InitDatabase.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class Host : public startup::DatabaseHost {
  public:
    QWidget* hostWindow() override { return nullptr; }
    datalib::itfNotifyEvent* notifySink() override { return nullptr; }
    void releaseDatabase() override { startup::ReleaseEngine(); }
    bool showOptionsModal() override { return false; }
    bool askFirstRunValues(startup::FirstRunValues&) override { return false; }
    void endProgram() override {}
};

void makeDatabase(const QString& file, const QString& agent) {
    datalib::Engine engine;
    engine.Create(3, file, QString(), startup::DatabasePassword());
    engine.Open(3, file, QString(), startup::DatabasePassword());
    schema::DB definition;
    auto db = datalib::Application::OpenDatabase(engine, definition, "bench", nullptr);
    db->OpenDataSource("Agenti")->InsertFromPairs({core::Variant("Codice"), core::Variant(agent),
                                                   core::Variant("RagioneSociale"), core::Variant("Agente")});
    engine.Close();
}

// The program as at start, in the temporary folder: settings, data and
// work folder of its own, the agent `agent`.
startup::RunContext& startAt(const QTemporaryDir& dir, const QString& agent) {
    platform::SettingsStore::setRootDir(dir.filePath("config"));
    platform::setDataDirOverride(dir.filePath("data"));
    app::registerAllTableClasses();
    startup::SetDatabaseDefinition([] { return std::make_unique<schema::DB>(); });
    startup::RunContext& g = startup::runContext();
    g.rootDir = dir.filePath("work");
    QDir().mkpath(g.rootDir);
    g.codePostazione = 1;
    g.codeAgente = agent;
    return g;
}

void BM_InitDatabase(benchmark::State& state) {
    QTemporaryDir dir;
    const QString archive = qEnvironmentVariable("ZELT_BENCH_ARCHIVE");
    startup::RunContext& g = startAt(dir, archive.isEmpty() ? QStringLiteral("A1") : QStringLiteral("DEMO"));
    const QString file = QDir(g.rootDir).filePath("ZeltOrder_" + g.codeAgente);
    if (archive.isEmpty()) {
        makeDatabase(file, g.codeAgente);
    } else if (!QFile::copy(archive, file)) {
        state.SkipWithError("archive not readable");
        return;
    }

    platform::ScriptedBoxes boxes;  // no box may wait for an answer
    Host host;
    for (auto _ : state) {
        if (!startup::InitDatabase(g.codeAgente, nullptr, false, host)) {
            state.SkipWithError("the database did not open");
            break;
        }
        startup::ReleaseEngine();
    }
}
BENCHMARK(BM_InitDatabase)->Unit(benchmark::kMillisecond);

void BM_InitDatabaseWithCopyBeside(benchmark::State& state) {
    const QString archive = qEnvironmentVariable("ZELT_BENCH_ARCHIVE");
    if (archive.isEmpty()) {
        state.SkipWithError("ZELT_BENCH_ARCHIVE names no archive");
        return;
    }
    QTemporaryDir dir;
    startup::RunContext& g = startAt(dir, QStringLiteral("DEMO"));
    const QString file = QDir(g.rootDir).filePath("ZeltOrder_DEMO");
    const QString copy = file + QStringLiteral(".recupero-20260312-1000");
    const QString fileKept = dir.filePath("file"), copyKept = dir.filePath("copia");
    if (!QFile::copy(archive, fileKept) || !QFile::copy(archive, copyKept)) {
        state.SkipWithError("archive not readable");
        return;
    }
    {
        platform::ScriptedBoxes boxes;
        benchsupport::WriteOrders(
            copyKept, {g.codeAgente, 0, 20, QDateTime(QDate(2026, 3, 12), QTime(10, 0)), true, QString()});
    }
    Host host;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            QFile::remove(file + suffix);
            QFile::remove(copy + suffix);
        }
        QFile::copy(fileKept, file);
        QFile::copy(copyKept, copy);
        platform::SettingsStore::setRootDir(dir.filePath(QStringLiteral("config-%1").arg(++round)));
        platform::ScriptedBoxes boxes;
        boxes.answer(platform::kAnswerNo);
        state.ResumeTiming();
        if (!startup::InitDatabase(g.codeAgente, nullptr, false, host)) {
            state.SkipWithError("the database did not open");
            break;
        }
        state.PauseTiming();
        const long orders = g.database->OpenDataSource(QStringLiteral("Ordini"))->RowCount();
        state.counters["ordini"] = double(orders);
        startup::ReleaseEngine();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InitDatabaseWithCopyBeside)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
