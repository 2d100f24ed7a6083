// "Salva in archivio": the archive takes its name whole or not at all. The
// name keeps the archive it held until the new one is complete; a save that
// is stopped, or whose file in the making is removed or renamed meanwhile,
// leaves nothing of its own (no copy of the file in the making is made) and
// says so plainly. The agent's own database is never the name, and what
// lies beside the name of another database's is never removed. The name
// taken is on the disk before the save is told done.

#include "ExchangeTestSupport.h"

#include "app/AllTableClasses.h"
#include "core/AppError.h"
#include "datalib/DataSource.h"
#include "exchange/ArchiveFile.h"
#include "platform/SafeFile.h"
#include "support/NameSteps.h"
#include "support/RawSqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace exchangetest;
using testsupport::bytesOf;
using testsupport::StoredScalar;

namespace {

void addCustomers(datalib::Database& db, int count) {
    auto customers = db.OpenDataSource(QStringLiteral("Clienti"));
    for (int i = 0; i < count; ++i)
        customers->InsertFromPairs({core::Variant(QStringLiteral("Codice")),
                                    core::Variant(QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0'))),
                                    core::Variant(QStringLiteral("RagioneSociale")),
                                    core::Variant(QStringLiteral("Cliente numero %1").arg(i))});
}

// The files of the folder that are not the agent's database.
QStringList filesBesides(const QString& dir) {
    QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    files.removeIf([](const QString& f) { return f.startsWith(QStringLiteral("ZeltOrder_DEMO")); });
    return files;
}

TEST(ArchiveExport, TheArchiveTakesItsNameWholeOrNotAtAll) {
    app::registerAllTableClasses();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    OpenFile local(dir.filePath(QStringLiteral("ZeltOrder_DEMO")), true);
    addCustomers(*local.db, 300);
    const QString archive = dir.filePath(QStringLiteral("vista.mdb"));
    {
        auto one = local.db->OpenDataSource(QStringLiteral("Clienti"), QStringLiteral("Codice = 'C0000'"));
        ASSERT_TRUE(exchange::ExportView(*one, archive, nullptr));
    }
    const QByteArray older = bytesOf(archive);
    const QString customers = QStringLiteral("SELECT count(*) FROM Clienti WHERE Codice LIKE 'C%'");
    ASSERT_EQ(StoredScalar(archive, customers), QStringLiteral("1"));

    struct Case {
        const char* name;
        // What happens to the file in the making, halfway through the copy;
        // true when the operator stops there.
        std::function<bool(const QString& making)> halfway;
        const char* outcome;  // "saved", "stopped", or the start of the error
    };
    const Case cases[] = {
        {"stopped", [](const QString&) { return true; }, "stopped"},
        {"removed",
         [](const QString& making) {
             EXPECT_TRUE(QFile::remove(making));
             return false;
         },
         "Il file \"vista.mdb\" non è stato salvato: il file che il programma stava preparando"},
        {"renamed",
         [&](const QString& making) {
             EXPECT_TRUE(QFile::rename(making, dir.filePath(QStringLiteral("altro"))));
             return false;
         },
         "Il file \"vista.mdb\" non è stato salvato: il file che il programma stava preparando"},
        {"whole", [](const QString&) { return false; }, "saved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(dir.filePath(QStringLiteral("altro")));
        RecordingProgress progress;
        progress.onStep = [&](long step) {
            if (step != 150) return;
            // The name still holds the older archive, byte for byte.
            EXPECT_EQ(bytesOf(archive), older);
            const QStringList making =
                QDir(dir.path())
                    .entryList({QStringLiteral(".vista.mdb.zelt-*.tmp")}, QDir::Files | QDir::Hidden);
            ASSERT_EQ(making.size(), 1) << making.join(QLatin1Char(' ')).toStdString();
            if (c.halfway(dir.filePath(making.front()))) progress.stopped = true;
        };
        QString outcome;
        testsupport::NameSteps steps;
        try {
            auto view = local.db->OpenDataSource(QStringLiteral("Clienti"));
            outcome = exchange::ExportView(*view, archive, &progress) ? QStringLiteral("saved")
                                                                      : QStringLiteral("stopped");
        } catch (const core::AppError& e) {
            outcome = e.description();
        }
        ASSERT_GE(progress.steps, 150);
        EXPECT_TRUE(outcome.startsWith(QString::fromUtf8(c.outcome))) << outcome.toStdString();
        EXPECT_FALSE(outcome.contains(QStringLiteral("copia"))) << outcome.toStdString();

        QStringList expectedFiles{QStringLiteral("vista.mdb")};
        if (QLatin1String(c.name) == QLatin1String("renamed")) expectedFiles.prepend(QStringLiteral("altro"));
        EXPECT_EQ(filesBesides(dir.path()), expectedFiles);
        EXPECT_EQ(StoredScalar(archive, "PRAGMA integrity_check"), QStringLiteral("ok"));
        if (QLatin1String(c.outcome) == QLatin1String("saved")) {
            EXPECT_EQ(StoredScalar(archive, customers), QStringLiteral("300"));
            EXPECT_EQ(StoredScalar(archive, "PRAGMA journal_mode"), QStringLiteral("delete"));
            // Its name on the disk before the save says it is done.
            EXPECT_EQ(steps.steps(dir.path()).filter(QStringLiteral("rinomina")).size(), 1);
            EXPECT_EQ(steps.unsynced().join(QLatin1Char('\n')).toStdString(), "");
        } else {
            EXPECT_EQ(bytesOf(archive), older);
        }
    }
}

// The save itself refuses the view's own database before writing anything,
// and the companions of another database that came beside the name while
// the archive was made: they stay, and the archive does not take the name.
TEST(ArchiveExport, NeitherTheOpenDatabaseNorAnotherDatabasesLogIsReplaced) {
    app::registerAllTableClasses();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString agent = dir.filePath(QStringLiteral("ZeltOrder_DEMO"));
    OpenFile local(agent, true);
    addCustomers(*local.db, 300);
    const QByteArray database = bytesOf(agent), log = bytesOf(agent + "-wal");
    ASSERT_FALSE(log.isEmpty());
    try {
        exchange::ExportView(*local.db->OpenDataSource(QStringLiteral("Clienti")), agent + "-wal", nullptr);
        ADD_FAILURE() << "saved over the database's log";
    } catch (const core::AppError& e) {
        EXPECT_TRUE(e.description().startsWith(
            QStringLiteral("Il file \"ZeltOrder_DEMO-wal\" è l'archivio dei dati in uso")))
            << e.description().toStdString();
    }
    EXPECT_EQ(bytesOf(agent), database);
    EXPECT_EQ(bytesOf(agent + "-wal"), log);
    EXPECT_EQ(filesBesides(dir.path()), QStringList());

    const QString archive = dir.filePath(QStringLiteral("vista.mdb"));
    const QByteArray itsLog("il registro di un altro archivio");
    RecordingProgress progress;
    progress.onStep = [&](long step) {
        if (step != 150) return;
        QFile wal(archive + "-wal");
        ASSERT_TRUE(wal.open(QIODevice::WriteOnly));
        wal.write(itsLog);
    };
    try {
        exchange::ExportView(*local.db->OpenDataSource(QStringLiteral("Clienti")), archive, &progress);
        ADD_FAILURE() << "saved beside another database's log";
    } catch (const core::AppError& e) {
        EXPECT_TRUE(e.description().startsWith(QStringLiteral("Accanto al file \"vista.mdb\" si trovano")))
            << e.description().toStdString();
    }
    EXPECT_EQ(filesBesides(dir.path()), QStringList{QStringLiteral("vista.mdb-wal")});
    EXPECT_EQ(bytesOf(archive + "-wal"), itsLog);
}

// A save killed while it wrote left its file in the making (and SQLite's
// journal of it): the next save of the same name removes them, never what a
// save still running holds, nor what was left for another name.
TEST(ArchiveExport, WhatAKilledSaveLeftGoesWithTheNextSaveOfTheSameName) {
    app::registerAllTableClasses();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    OpenFile local(dir.filePath(QStringLiteral("ZeltOrder_DEMO")), true);
    addCustomers(*local.db, 3);
    const QStringList left{QStringLiteral(".vista.mdb.zelt-00killed.tmp"),
                           QStringLiteral(".vista.mdb.zelt-00killed.tmp-journal"),
                           QStringLiteral(".vista.mdb.zelt-0running.tmp"),
                           QStringLiteral(".altro.mdb.zelt-00killed.tmp")};
    for (const QString& name : left) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("in corso");
    }
    const platform::NewFileLock running(dir.filePath(left[2]));
    ASSERT_TRUE(exchange::ExportView(*local.db->OpenDataSource(QStringLiteral("Clienti")),
                                     dir.filePath(QStringLiteral("vista.mdb")), nullptr));
    EXPECT_EQ(filesBesides(dir.path()), (QStringList{left[3], left[2], QStringLiteral("vista.mdb")}));
}

}  // namespace
