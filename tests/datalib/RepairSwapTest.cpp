// The repair's swap: the compacted copy takes the database's name in one
// step, so that a whole database lies at the name whatever moment the
// program is stopped at; a file the agent (or an earlier repair) keeps under
// ".BAK" beside it is never touched. A child (this test program started again
// on RepairSwapChild) repairs a database and is killed with SIGKILL after
// each step of the swap. The swap is on the disk when the repair ends.

#include "TestSchema.h"

#include "datalib/Connection.h"
#include "support/KilledChild.h"
#include "support/NameSteps.h"
#include "support/RawSqlite.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

using namespace datalib;
using namespace dltest;
using testsupport::StoredScalar;

namespace {

constexpr const char* kChildFile = "ZELT_REPAIR_FILE";
constexpr const char* kChildPoint = "ZELT_REPAIR_POINT";

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A database with three articles, and room to compact: a thousand removed.
void fill(Fixture& f) {
    f.open();
    auto articles = f.db->OpenDataSource(QStringLiteral("Articoli"));
    f.db->BeginTrans();
    for (int i = 0; i < 1000; ++i)
        articles->InsertFromPairs({QStringLiteral("Codice"), QStringLiteral("X%1").arg(i)});
    for (const char* code : {"A1", "A2", "A3"}) articles->InsertFromPairs({QStringLiteral("Codice"), code});
    f.db->CommitTrans();
    f.db->conn().exec(QStringLiteral("DELETE FROM Articoli WHERE Codice LIKE 'X%'"));
    f.close();
}

QString codes(const QString& file) {
    return StoredScalar(file,
                        "SELECT group_concat(Codice, ' ') FROM (SELECT Codice FROM Articoli ORDER BY 1)");
}

}  // namespace

// The child: repairs the file named to it, killed at the step named to it.
TEST(RepairSwapChild, RepairsUntilKilled) {
    const QString file = qEnvironmentVariable(kChildFile);
    if (file.isEmpty()) GTEST_SKIP() << "runs only as the child the repair kill test starts and kills";
    const QString point = qEnvironmentVariable(kChildPoint);
    Engine::SetRepairStepObserver([&](const QString& step) {
        if (step == point) testsupport::waitToBeKilled(step);
    });
    testsupport::sayToParent(QStringLiteral("PRONTO"));
    Engine::Repair(file, QStringLiteral("pw"));
    testsupport::sayToParent(QStringLiteral("FINE"));
}

// Killed after each step of the swap, or left to end: the database at its
// name is whole and holds every article, is read with no log of another
// file, and the agent's own ".BAK" beside it is as it was.
TEST(RepairSwap, AWholeDatabaseIsAtTheNameWheneverTheRepairIsStopped) {
    for (const char* point : {"copia sul disco", "sostituito", "FINE"}) {
        SCOPED_TRACE(point);
        Fixture f;
        fill(f);
        const QString file = f.path();
        const QByteArray mine = "la copia dell'agente";
        {
            QFile bak(file + QStringLiteral(".BAK"));
            ASSERT_TRUE(bak.open(QIODevice::WriteOnly));
            bak.write(mine);
        }
        const qint64 sizeBefore = QFileInfo(file).size();
        QProcessEnvironment env;
        env.insert(kChildFile, file);
        env.insert(kChildPoint, QLatin1String(point));
        const QString out = testsupport::runChildUntilKilled(QStringLiteral("RepairSwapChild.*"), env,
                                                             QLatin1String(point) == QLatin1String("FINE")
                                                                 ? QStringLiteral("FINE")
                                                                 : QStringLiteral("PUNTO ") + point);
        ASSERT_FALSE(out.contains(QStringLiteral("FAILED"))) << out.toStdString();

        EXPECT_EQ(StoredScalar(file, "PRAGMA integrity_check"), QStringLiteral("ok"));
        EXPECT_EQ(codes(file), QStringLiteral("A1 A2 A3"));
        if (QLatin1String(point) != QLatin1String("copia sul disco")) {
            EXPECT_LT(QFileInfo(file).size(), sizeBefore) << "the compacted copy is at the name";
        }
        EXPECT_EQ(bytesOf(file + QStringLiteral(".BAK")), mine);
        f.open();
        EXPECT_EQ(f.db->OpenDataSource(QStringLiteral("Articoli"))->RowCount(), 3);
        f.close();
        // A repair after a stopped one starts afresh and ends.
        Engine::Repair(file, QStringLiteral("pw"));
        const QStringList left =
            QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        EXPECT_EQ(left.join(QLatin1Char(' ')), QStringLiteral("ZeltOrder_T ZeltOrder_T.BAK"));
        EXPECT_EQ(codes(file), QStringLiteral("A1 A2 A3"));
    }
}

// The copy's name on the disk before the repair says it is done, and the
// damaged original's kept name too.
TEST(RepairSwap, TheSwapIsOnTheDiskWhenTheRepairEnds) {
    Fixture f;
    fill(f);
    testsupport::NameSteps steps;
    Engine::Repair(f.path(), QStringLiteral("pw"));
    const QStringList seen = steps.steps(QFileInfo(f.path()).path());
    EXPECT_EQ(seen.filter(QStringLiteral(" -> %T/ZeltOrder_T")).size(), 1) << seen.join('\n').toStdString();
    EXPECT_EQ(steps.unsynced().join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(codes(f.path()), QStringLiteral("A1 A2 A3"));
}
