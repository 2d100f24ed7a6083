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
        ASSERT_TRUE(startup::SwapIntoName(copy, file, aside, &why)) << why.toStdString();
        EXPECT_EQ(bytesOf(file), "copia");
        EXPECT_EQ(bytesOf(aside), "file");
        EXPECT_EQ(bytesOf(aside + "-wal"), "log");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
        EXPECT_EQ(steps.unsynced().join('\n').toStdString(), "")
            << steps.steps(dir.path()).join('\n').toStdString();
    }
}

// The copy takes the name of the file there in one step; the file goes
// aside with its log and shared memory; nothing of the file's stays at the
// name. Refused (the copy not closed, the aside name taken), nothing moves.
TEST(DatabaseFiles, ACopyTakesTheNameOfTheFileWhichGoesAsideWithItsCompanions) {
    QTemporaryDir dir;
    const QString file = dir.filePath("ZeltOrder_A1");
    const QString copy = dir.filePath("ZeltOrder_A1.recupero-20260511-120000");
    const QString aside = dir.filePath("ZeltOrder_A1.precedente-20260512-080000");
    const auto lay = [&] {
        write(file, "file");
        write(file + "-wal", "log");
        write(file + "-shm", "indice");
        write(copy, "copia");
    };
    const auto unchanged = [&] {
        EXPECT_EQ(bytesOf(file), "file");
        EXPECT_EQ(bytesOf(file + "-wal"), "log");
        EXPECT_EQ(bytesOf(file + "-shm"), "indice");
        EXPECT_EQ(bytesOf(copy), "copia");
        EXPECT_FALSE(QFile::exists(aside));
        EXPECT_FALSE(QFile::exists(aside + "-wal"));
    };

    lay();
    write(copy + "-wal", "log della copia");
    QString why;
    EXPECT_FALSE(startup::SwapIntoName(copy, file, aside, &why));
    EXPECT_TRUE(why.contains("non è stato chiuso del tutto")) << why.toStdString();
    unchanged();
    QFile::remove(copy + "-wal");

    write(aside + "-shm", "altro");  // taken: the set cannot go there whole
    EXPECT_FALSE(startup::SwapIntoName(copy, file, aside, &why));
    EXPECT_TRUE(why.contains("Il file esiste già")) << why.toStdString();
    EXPECT_FALSE(why.contains(dir.path()));
    unchanged();
    QFile::remove(aside + "-shm");

    QStringList steps;
    startup::SetMoveStepObserver([&](const QString& step) { steps << step; });
    EXPECT_TRUE(startup::SwapIntoName(copy, file, aside, &why)) << why.toStdString();
    startup::SetMoveStepObserver({});
    EXPECT_EQ(steps, (QStringList{"collegato", "collegato-wal", "collegato-shm", "staccato-wal",
                                  "staccato-shm", "rinominato"}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              (QStringList{"ZeltOrder_A1", "ZeltOrder_A1.precedente-20260512-080000",
                           "ZeltOrder_A1.precedente-20260512-080000-shm",
                           "ZeltOrder_A1.precedente-20260512-080000-wal"}));
    EXPECT_EQ(bytesOf(file), "copia");
    EXPECT_EQ(bytesOf(aside), "file");
    EXPECT_EQ(bytesOf(aside + "-wal"), "log");
    EXPECT_EQ(bytesOf(aside + "-shm"), "indice");

    // No file at the name: the copy moves there, with its own log.
    QFile::remove(file);
    write(copy, "copia");
    write(copy + "-wal", "log della copia");
    EXPECT_TRUE(startup::SwapIntoName(copy, file, QString(), &why)) << why.toStdString();
    EXPECT_EQ(bytesOf(file), "copia");
    EXPECT_EQ(bytesOf(file + "-wal"), "log della copia");
    EXPECT_FALSE(startup::AnyDatabaseFile(copy));
}

}  // namespace
