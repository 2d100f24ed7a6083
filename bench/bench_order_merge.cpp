// Cost of what the start does with a copy of the agent's database lying
// beside it, on the large demo archive (500 orders): the copy examined as
// the start examines it (read without writing, checked whole), the
// comparison by number, one way, that the start made before, the
// comparison of the two files both ways, and the bringing in of the copy's
// orders (20 confirmed in the copy only, 10 of them under a number the file
// gave another order meanwhile).
//
// ZELT_SCALE_ARCHIVE names the large archive (see ScaleArchive.h).

#include "ScaleArchive.h"
#include "WrittenOrders.h"

#include "core/Clock.h"
#include "core/Prompt.h"
#include "datalib/DataSource.h"
#include "datalib/ReadOnlyFile.h"
#include "orders/OrderEntry.h"
#include "startup/FilesBeside.h"
#include "startup/OrderMerge.h"
#include "startup/RunContext.h"
#include "startup/modDatabase.h"

#include <benchmark/benchmark.h>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

namespace {

const QString kAgentCode = QStringLiteral("DEMO");

// The agent's file and a copy of it that went apart, made once.
struct Pair {
    QTemporaryDir dir;
    QString file, copy;
    bool ready = false;
};

Pair& pair() {
    static Pair p;
    if (p.ready || !QFile::exists(benchsupport::scaleArchiveFile())) return p;
    platform::SettingsStore::setRootDir(p.dir.filePath(QStringLiteral("config")));
    platform::setDataDirOverride(p.dir.filePath(QStringLiteral("data")));
    app::registerAllTableClasses();
    startup::runContext().codeAgente = kAgentCode;
    p.file = p.dir.filePath(QStringLiteral("ZeltOrder_DEMO"));
    p.copy = p.dir.filePath(QStringLiteral("ZeltOrder_DEMO.recupero-20260312-1000"));
    QFile::copy(benchsupport::scaleArchiveFile(), p.file);
    QFile::copy(p.file, p.copy);
    core::ScriptedBoxes boxes;
    const QDateTime nine(QDate(2026, 3, 12), QTime(9, 0));
    benchsupport::WriteOrders(p.file, {kAgentCode, 0, 10, nine, false, QStringLiteral("3")});
    benchsupport::WriteOrders(p.copy,
                              {kAgentCode, 100, 20, nine.addSecs(30 * 60), false, QStringLiteral("3")});
    p.ready = true;
    return p;
}

bool ready(benchmark::State& state) {
    if (pair().ready) return true;
    state.SkipWithError("large archive missing: zelt-demodb --scale demo-scale");
    return false;
}

// The copy examined as the start examines it, without writing to it: a
// file of the folder, a database of the program with the password, checked
// whole, the agent's.
void BM_ExamineCopy(benchmark::State& state) {
    if (!ready(state)) return;
    for (auto _ : state) {
        startup::BesideFile copy = startup::FindFilesBeside(pair().file).value(0);
        startup::ExamineFileBeside(copy, kAgentCode, startup::DatabasePassword());
        if (!copy.usable()) state.SkipWithError(qPrintable(copy.problem));
    }
}
BENCHMARK(BM_ExamineCopy)->Unit(benchmark::kMillisecond);

// Before: the copy's order numbers the file lacks, by number, one way.
void BM_CompareByNumber(benchmark::State& state) {
    if (!ready(state)) return;
    const QString numbers =
        QStringLiteral("SELECT Numero FROM Ordini WHERE ifnull(Numero, '') <> '' ORDER BY Numero");
    for (auto _ : state) {
        datalib::ReadOnlyFile copy(pair().copy), file(pair().file);
        const QStringList theirs = copy.column(numbers);
        const QStringList mine = file.column(numbers);
        const QSet<QString> atName(mine.begin(), mine.end());
        int missing = 0;
        for (const QString& n : theirs) missing += atName.contains(n) ? 0 : 1;
        benchmark::DoNotOptimize(missing);
    }
}
BENCHMARK(BM_CompareByNumber)->Unit(benchmark::kMillisecond);

// After: the confirmed orders each file lacks of the other, and those
// further in one of them, by what the orders were made with.
void BM_CompareOrders(benchmark::State& state) {
    if (!ready(state)) return;
    for (auto _ : state) {
        const startup::OrderComparison c = startup::CompareOrders(pair().file, pair().copy, kAgentCode);
        if (c.onlyInOther.size() != 20) state.SkipWithError("the copy's 20 orders not found");
        benchmark::DoNotOptimize(c.onlyInFile.size());
    }
}
BENCHMARK(BM_CompareOrders)->Unit(benchmark::kMillisecond);

// The copy's 20 orders brought into a fresh copy of the file, 10 of them
// numbered anew by the numbering script; the file's copy and its opening
// are not timed.
void BM_BringInOrders(benchmark::State& state) {
    if (!ready(state)) return;
    const QString work = pair().dir.filePath(QStringLiteral("ZeltOrder_DEMO_work"));
    core::FixedClock clock(2026, 3, 12, 13, 0);
    core::ScriptedBoxes boxes;
    for (auto _ : state) {
        state.PauseTiming();
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(work + suffix);
        QFile::copy(pair().file, work);
        datalib::Engine engine;
        engine.Open(3, work, QString(), startup::DatabasePassword());
        schema::DB definition;
        auto db = datalib::Application::OpenDatabase(engine, definition, QStringLiteral("bench"), nullptr);
        state.ResumeTiming();
        const startup::OrdersBroughtIn done = startup::BringInOrders(*db, pair().copy, kAgentCode);
        state.PauseTiming();
        if (done.orders.size() != 20) state.SkipWithError("the copy's 20 orders not brought in");
        db.reset();
        engine.Close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BringInOrders)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
