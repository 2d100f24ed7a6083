// The agent's database file with its companions, handled as one: a file that
// still has a companion beside it is refused the agent's name, naming the
// companions that are really there; a move refused half-way leaves the set
// where it was, none of it under the new name. Every name a set takes is on
// the disk before an old name goes and before the move is told done, on
// every kind of file system.

#include "core/AppError.h"
#include "startup/DatabaseFiles.h"
#include "support/NameSteps.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

namespace {

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(DatabaseFiles, AFileNotClosedIsRefusedTheNameWithTheCompanionsReallyBesideIt) {
    struct Case {
        QStringList beside;
        const char* named;
    } const cases[] = {
        {{"-shm"}, "(ha ancora accanto il suo \"-shm\")"},
        {{"-wal", "-shm"}, "(ha ancora accanto il suo \"-wal\" e il suo \"-shm\")"},
        {{"-wal", "-shm", "-journal"},
         "(ha ancora accanto il suo \"-wal\", il suo \"-shm\" e il suo \"-journal\")"},
        {{"-journal"}, "(ha ancora accanto il suo \"-journal\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        QTemporaryDir dir;
        const QString from = dir.filePath("ZeltOrder_A1.preparazione");
        write(from, "file");
        for (const QString& suffix : c.beside) write(from + suffix, "appoggio");
        try {
            startup::GiveAgentName(from, dir.filePath("ZeltOrder_A1"));
            ADD_FAILURE() << "the name was given";
        } catch (const core::AppError& e) {
            EXPECT_TRUE(e.description().endsWith(
                QStringLiteral("Il file \"ZeltOrder_A1.preparazione\" non è stato chiuso del tutto %1: "
                               "non prende il nome \"ZeltOrder_A1\".")
                    .arg(QString::fromUtf8(c.named))))
                << e.description().toStdString();
        }
        EXPECT_FALSE(QFile::exists(dir.filePath("ZeltOrder_A1")));
        EXPECT_EQ(bytesOf(from), "file");
    }
}

TEST(DatabaseFiles, AMoveRefusedHalfWayLeavesTheSetWhereItWas) {
    QTemporaryDir dir;
    const QString from = dir.filePath("ZeltOrder_A1");
    const QString to = dir.filePath("ZeltOrder_A1.precedente-20260511-120000");
    write(from, "file");
    write(from + "-wal", "log");
    write(from + "-shm", "indice");
    write(to + "-shm", "altro");  // taken: the move cannot end
    QString why;
    EXPECT_FALSE(startup::MoveDatabaseFiles(from, to, &why));
    EXPECT_EQ(why,
              "Impossibile rinominare il file \"ZeltOrder_A1-shm\" in "
              "\"ZeltOrder_A1.precedente-20260511-120000-shm\": Il file esiste già.")
        << why.toStdString();
    EXPECT_EQ(bytesOf(from), "file");
    EXPECT_EQ(bytesOf(from + "-wal"), "log");
    EXPECT_EQ(bytesOf(from + "-shm"), "indice");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              (QStringList{"ZeltOrder_A1", "ZeltOrder_A1-shm", "ZeltOrder_A1-wal",
                           "ZeltOrder_A1.precedente-20260511-120000-shm"}));

    QFile::remove(to + "-shm");
    ASSERT_TRUE(startup::MoveDatabaseFiles(from, to, &why)) << why.toStdString();
    EXPECT_FALSE(startup::AnyDatabaseFile(from));
    EXPECT_EQ(bytesOf(to), "file");
    EXPECT_EQ(bytesOf(to + "-wal"), "log");
    EXPECT_EQ(bytesOf(to + "-shm"), "indice");
}

TEST(DatabaseFiles, EveryNameGivenIsOnTheDiskBeforeAnOldOneGoes) {
    struct Disk {
        const char* what;
        platform::NameStep refused;
        int error;
    } const disks[] = {
        {"a local disk", platform::NameStep::SyncFolder, 0},
        {"a disk without second links (FAT)", platform::NameStep::Link, EPERM},
        {"a network disk without RENAME_NOREPLACE", platform::NameStep::RenameNoReplace, EINVAL},
    };
    for (const Disk& disk : disks) {
        SCOPED_TRACE(disk.what);
        QTemporaryDir dir;
        const QString file = dir.filePath("ZeltOrder_A1");
        const QString aside = dir.filePath("ZeltOrder_A1.precedente-20260511-120000");
        const QString copy = dir.filePath("ZeltOrder_A1.recupero-20260511-120000");
        write(file, "file");
        write(file + "-wal", "log");
        write(copy, "copia");
        testsupport::NameSteps steps([&](platform::NameStep step, const QString&, const QString&) {
            return step == disk.refused ? disk.error : 0;
        });
        // A copy's take-up: the file set aside, the copy at the name.
        QString why;
        ASSERT_TRUE(startup::MoveDatabaseFiles(file, aside, &why)) << why.toStdString();
        startup::GiveAgentName(copy, file);
        EXPECT_EQ(bytesOf(file), "copia");
        EXPECT_EQ(bytesOf(aside), "file");
        EXPECT_EQ(bytesOf(aside + "-wal"), "log");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
        EXPECT_EQ(steps.unsynced().join('\n').toStdString(), "")
            << steps.steps(dir.path()).join('\n').toStdString();
    }
}

}  // namespace
