// Renames that last and never replace what they must not: a name that
// appears before any step of a rename that must not replace it stays as it
// is, on a file system with every kind of rename and on one without the
// system's own guard (as a network disk); and every rename is followed by
// its folder put on the disk.

#include "platform/Paths.h"
#include "platform/SafeFile.h"

#include "TestFiles.h"
#include "support/NameSteps.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

using namespace platform;
using platformtest::readAll;
using platformtest::writeFile;
using testsupport::NameSteps;

namespace {

// Another program's file made at the name, never over one there.
bool appear(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, "altro", 5) == 5;
    ::close(fd);
    return written;
}

// How a file system answers what it cannot do.
struct Disk {
    const char* what;
    int noReplace;  // the errno of RENAME_NOREPLACE, 0 when it has it
    int link;       // the errno of a second link, 0 when it gives them
};
constexpr Disk kDisks[] = {
    {"a local disk", 0, 0},
    {"a network disk without RENAME_NOREPLACE", EINVAL, 0},
};

int answerAs(const Disk& disk, NameStep step) {
    if (step == NameStep::RenameNoReplace) return disk.noReplace;
    if (step == NameStep::Link) return disk.link;
    return 0;
}

TEST(RenameTest, ANameThatAppearsAtAnyStepIsNeverReplaced) {
    for (const Disk& disk : kDisks) {
        SCOPED_TRACE(disk.what);
        // The steps of a rename that nothing disturbs, counted once.
        qsizetype count = 0;
        {
            QTemporaryDir dir;
            writeFile(dir.filePath("mio.csv"), "mio");
            NameSteps steps(
                [&](NameStep step, const QString&, const QString&) { return answerAs(disk, step); });
            ASSERT_EQ(renameNoReplace(dir.filePath("mio.csv"), dir.filePath("nome.csv")), 0);
            EXPECT_EQ(readAll(dir.filePath("nome.csv")), "mio");
            EXPECT_FALSE(QFile::exists(dir.filePath("mio.csv")));
            EXPECT_EQ(steps.unsynced().join("\n").toStdString(), "");
            count = steps.steps().size();
        }
        ASSERT_GT(count, 0);
        // The other program's file appears just before step k, each in turn.
        for (qsizetype k = 0; k < count; ++k) {
            SCOPED_TRACE(k);
            QTemporaryDir dir;
            const QString from = dir.filePath("mio.csv"), to = dir.filePath("nome.csv");
            writeFile(from, "mio");
            qsizetype step = 0;
            bool appeared = false;
            NameSteps steps([&](NameStep kind, const QString&, const QString&) {
                if (step++ == k) appeared = appear(to);
                return answerAs(disk, kind);
            });
            const int why = renameNoReplace(from, to);
            if (appeared) {
                EXPECT_EQ(why, EEXIST) << steps.steps(dir.path()).join('\n').toStdString();
                EXPECT_EQ(readAll(to), "altro");
                EXPECT_EQ(readAll(from), "mio");
            } else {
                // Too late: the name was already this file's.
                EXPECT_EQ(why, 0);
                EXPECT_EQ(readAll(to), "mio");
            }
        }
    }
}

// What a file system refuses leaves both names as they were, and says why.
TEST(RenameTest, ARenameTheDiskCannotMakeMovesNothing) {
    struct Case {
        const char* what;
        NameStep refused[2];
        int errors[2];
        int expected;
    } const cases[] = {
        {"neither RENAME_NOREPLACE nor second links",
         {NameStep::RenameNoReplace, NameStep::Link},
         {EINVAL, EPERM},
         EINVAL},
        {"the old name cannot go", {NameStep::RenameNoReplace, NameStep::Unlink}, {EINVAL, EACCES}, EACCES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString from = dir.filePath("mio.csv"), to = dir.filePath("nome.csv");
        writeFile(from, "mio");
        NameSteps steps([&](NameStep step, const QString&, const QString&) {
            for (int i = 0; i < 2; ++i)
                if (step == c.refused[i]) return c.errors[i];
            return 0;
        });
        EXPECT_EQ(renameNoReplace(from, to), c.expected);
        EXPECT_EQ(readAll(from), "mio");
        EXPECT_FALSE(QFile::exists(to));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"mio.csv"});
    }
    EXPECT_EQ(fileErrorCause(EINVAL), "Operazione non ammessa su questo file o disco");
}

// Each way a whole file takes its name: the rename, then its folder (both,
// when it comes from another) put on the disk, and nothing after.
TEST(RenameTest, EveryRenameIsFollowedByItsFolderOnTheDisk) {
    struct Case {
        const char* what;
        std::function<bool(const QString& dir)> rename;
        QStringList steps;  // in %T, the test's folder
    };
    const std::vector<Case> cases = {
        {"without replacing",
         [](const QString& d) { return renameNoReplace(d + "/mio.csv", d + "/nome.csv") == 0; },
         {"rinomina-senza-sostituire %T/mio.csv -> %T/nome.csv", "sincronizza %T"}},
        {"without replacing, into another folder",
         [](const QString& d) { return renameNoReplace(d + "/mio.csv", d + "/altra/nome.csv") == 0; },
         {"rinomina-senza-sostituire %T/mio.csv -> %T/altra/nome.csv", "sincronizza %T/altra",
          "sincronizza %T"}},
        {"replacing",
         [](const QString& d) { return renameReplacing(d + "/mio.csv", d + "/nome.csv") == 0; },
         {"rinomina %T/mio.csv -> %T/nome.csv", "sincronizza %T"}},
        {"the file writer's replace",
         [](const QString& d) { return writeFileAtomically(d + "/nome.csv", "nuovo"); },
         {"rinomina %T/<nuovo> -> %T/nome.csv", "sincronizza %T"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(QDir(dir.path()).mkdir("altra"));
        writeFile(dir.filePath("mio.csv"), "mio");
        NameSteps steps;
        ASSERT_TRUE(c.rename(dir.path()));
        QStringList seen = steps.steps(dir.path());
        // The writer's new file has a name of its own.
        for (QString& step : seen)
            if (step.startsWith("rinomina %T/."))
                step = "rinomina %T/<nuovo>" + step.mid(step.indexOf(" -> "));
        EXPECT_EQ(seen.join("\n").toStdString(), c.steps.join("\n").toStdString());
        EXPECT_EQ(steps.unsynced().join("\n").toStdString(), "");
    }
}

}  // namespace
