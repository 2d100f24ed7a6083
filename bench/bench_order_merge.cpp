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

struct NoQuestions : orders::ArticleEntryHost {
    core::Variant PickArticle(const std::shared_ptr<datalib::DataSource>&) override { return {}; }
    bool AskQuantityEachArticle() const override { return false; }
    void AskRowQuantity() override {}
};

// Orders confirmed through the order rules, one a customer, from `first`.
void confirmOrders(const QString& file, int first, int count, int minute) {
    datalib::Engine engine;
    engine.Open(3, file, QString(), startup::DatabasePassword());
    schema::DB definition;
    auto db = datalib::Application::OpenDatabase(engine, definition, QStringLiteral("bench"), nullptr);
    db->SetSysParam(QStringLiteral("CodicePostazione"), QStringLiteral("3"));
    auto customers = db->OpenDataSource(QStringLiteral("Clienti"), QStringLiteral("Agenti.Codice='DEMO'"),
                                        QStringLiteral("Codice"));
    auto articles = db->OpenDataSource(QStringLiteral("Articoli"), QStringLiteral("Left(Codice,2)<>'##'"),
                                       QStringLiteral("Codice"));
    customers->MoveTo(first);
    articles->MoveTo(first);
    NoQuestions host;
    for (int i = 0; i < count; ++i, customers->RowNext(), articles->RowNext()) {
        core::FixedClock clock(2026, 3, 12, 9, minute + i);
        auto orders = db->OpenDataSource(QStringLiteral("Ordini"));
        const core::Variant key =
            orders->InsertFromPairs({core::Variant(QStringLiteral("Cliente")),
                                     core::Variant(customers->ColValueStr(QStringLiteral("Codice")))});
        orders->MoveToKey(key);
        orders::AddElementByCode(*orders->GetReference(QStringLiteral("Righe")),
                                 articles->ColValueStr(QStringLiteral("Codice")), 2, {}, {}, true, host);
    }
    db.reset();
    engine.Close();
}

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
    confirmOrders(p.file, 0, 10, 0);
    confirmOrders(p.copy, 100, 20, 30);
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
