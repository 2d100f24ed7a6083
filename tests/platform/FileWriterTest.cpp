// A file written whole or not at all, on disks that refuse it for real: a
// full one, a read-only one, and a file where its folder should be; and
// through any chain of links, to the file at its end.

#include "platform/Paths.h"
#include "platform/SafeFile.h"

#include "TestFiles.h"
#include "support/SmallDisk.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <map>
#include <vector>

using namespace platform;
using platformtest::readAll;
using platformtest::writeFile;

namespace {

// Everything in the folder but the disk's own filler.
QStringList filesIn(const QString& dir) {
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral(".filler"));
    return names;
}

TEST(FileWriterTest, AFullDiskKeepsTheOldFileAndLeavesNothingBehind) {
    testsupport::SmallDisk disk(1024 * 1024);
    ASSERT_TRUE(disk.isMounted());
    const QString path = disk.path() + "/TableData.htm";
    writeFile(path, "old page");
    disk.fill();

    // Small (gathered, fails when put on the disk) and large (fails while
    // writing) alike.
    for (const qsizetype size : {qsizetype(100), qsizetype(3 * 1024 * 1024)}) {
        SCOPED_TRACE(size);
        QString error;
        EXPECT_FALSE(writeFileAtomically(path, QByteArray(size, 'x'), &error));
        EXPECT_EQ(error, "Impossibile scrivere il file \"" + path + "\": Spazio su disco esaurito");
        EXPECT_EQ(readAll(path), "old page");
        EXPECT_EQ(filesIn(disk.path()), QStringList{"TableData.htm"});
    }

    // A stream that fails half way tells it at commit, and says why.
    FileWriter writer(path);
    ASSERT_TRUE(writer.open());
    for (int i = 0; i < 100; ++i) writer.write(QByteArray(64 * 1024, 'y'));
    EXPECT_FALSE(writer.commit());
    EXPECT_TRUE(writer.failure().endsWith("Spazio su disco esaurito")) << writer.failure().toStdString();
    EXPECT_EQ(writer.failureNumber(), ENOSPC);
    EXPECT_EQ(filesIn(disk.path()), QStringList{"TableData.htm"});

    disk.release();
    EXPECT_TRUE(writeFileAtomically(path, "new page"));
    EXPECT_EQ(readAll(path), "new page");
    EXPECT_EQ(filesIn(disk.path()), QStringList{"TableData.htm"});
}

TEST(FileWriterTest, ARefusedFolderIsToldAsWhatItIs) {
    testsupport::SmallDisk disk(1024 * 1024);
    ASSERT_TRUE(disk.isMounted());
    writeFile(disk.path() + "/Dati", "a file where a folder should be");
    QString error;
    EXPECT_FALSE(writeFileAtomically(disk.path() + "/Dati/Error.htm", "x", &error));
    EXPECT_TRUE(error.endsWith(": Il percorso non è una cartella")) << error.toStdString();

    // The superuser ignores the permission bits; a read-only disk refuses him too.
    const QByteArray root = QFile::encodeName(disk.path());
    ASSERT_EQ(::mount(nullptr, root.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    EXPECT_FALSE(writeFileAtomically(disk.path() + "/Error.htm", "x", &error));
    EXPECT_TRUE(error.endsWith(": Il disco è di sola lettura")) << error.toStdString();
    ::mount(nullptr, root.constData(), nullptr, MS_REMOUNT, nullptr);

    EXPECT_EQ(fileErrorCause(EACCES), "Accesso negato");

    // A name that leads (itself or through a link) to a queue or a folder is
    // not replaced.
    QTemporaryDir dir;
    const QString queue = dir.filePath("coda");
    ASSERT_EQ(::mkfifo(QFile::encodeName(queue).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(queue, dir.filePath("Error.htm")));
    EXPECT_FALSE(writeFileAtomically(dir.filePath("Error.htm"), "x", &error));
    EXPECT_TRUE(error.endsWith(": Non è un file (un dispositivo o una coda)")) << error.toStdString();
    EXPECT_TRUE(QFileInfo(queue).exists() && !QFileInfo(queue).isFile());
    EXPECT_FALSE(writeFileAtomically(dir.path(), "x", &error));
    EXPECT_TRUE(error.endsWith(": Al suo posto c'è una cartella")) << error.toStdString();
    QStringList left =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    left.sort();
    EXPECT_EQ(left, (QStringList{"Error.htm", "coda"}));
}

TEST(FileWriterTest, AReplacedFileKeepsItsPermissionsAndAStreamCanBeHandedOn) {
    QTemporaryDir dir;
    const QString path = dir.filePath("prtct1.sys");
    writeFile(path, "old");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(writeFileAtomically(path, "new"));
    EXPECT_EQ(QFile::permissions(path),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    // Written, put on the disk and left where it was made (for a reader such
    // as the print service), then gone with the writer.
    QString made;
    {
        FileWriter writer(dir.filePath("stampa.pdf"));
        ASSERT_TRUE(writer.open());
        writer.write("%PDF");
        ASSERT_TRUE(writer.finishWriting());
        made = writer.newFilePath();
        EXPECT_EQ(readAll(made), "%PDF");
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("stampa.pdf")));
    }
    EXPECT_FALSE(QFileInfo::exists(made));
}

// ---- Through links

// Everything under a folder as it lies, named from where the test sees it:
// a link by the text it holds, a file by its permissions and content.
using Tree = std::map<std::string, std::string>;

void addTree(Tree& tree, const QString& root, const QString& shownAs) {
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const std::string name = (shownAs + path.mid(root.size())).toStdString();
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
            tree[name] = "-> " + std::string(target, std::size_t(n));
        } else if (S_ISDIR(st.st_mode)) {
            tree[name] = "folder";
        } else {
            tree[name] =
                QString::number(st.st_mode & 07777, 8).toStdString() + " " + readAll(path).toStdString();
        }
    }
}

struct LinkCase {
    std::string what;
    // What lies there before: "name" is a file, "name -> target" a link.
    // Names are in the agent's folder, or "%D/..." on another disk; "%H"
    // in a link is the agent's folder.
    QStringList entries;
    QString written;  // the name handed to the writer
    QString real;     // the file that gets the new content, when written
    QString cause;    // when refused: why
};

QString bytes(int n, const QString& unit = QStringLiteral("x")) {
    QString name = QStringLiteral(".htm");
    while (name.toUtf8().size() + unit.toUtf8().size() <= n) name.prepend(unit);
    while (name.toUtf8().size() < n) name.prepend(QLatin1Char('x'));
    return name;
}

QStringList chain(int links) {
    QStringList entries;
    for (int i = 0; i < links; ++i)
        entries << QStringLiteral("l%1.htm -> %2")
                       .arg(i)
                       .arg(i + 1 < links ? QStringLiteral("l%1.htm").arg(i + 1)
                                          : QStringLiteral("real.htm"));
    return entries << QStringLiteral("real.htm");
}

std::vector<LinkCase> linkCases() {
    const QString loop =
        QStringLiteral("I collegamenti simbolici formano un ciclo o una catena troppo lunga");
    const QString tooLong = QStringLiteral("Il nome del file è troppo lungo");
    std::vector<LinkCase> cases = {
        {"a file", {"Error.htm"}, "Error.htm", "Error.htm", ""},
        {"a link to a file",
         {"Error.htm -> %H/Dati/real.htm", "Dati/real.htm"},
         "Error.htm",
         "Dati/real.htm",
         ""},
        {"a chain of two links",
         {"Error.htm -> medio.htm", "medio.htm -> Dati/real.htm", "Dati/real.htm"},
         "Error.htm",
         "Dati/real.htm",
         ""},
        {"a relative link up a folder",
         {"Dati/Error.htm -> ../real.htm", "real.htm"},
         "Dati/Error.htm",
         "real.htm",
         ""},
        // ".." after a linked folder is the real folder's parent, not the
        // text's: real.htm beside Vista is a decoy.
        {"a relative link reached through a linked folder",
         {"Vista -> Dati/Sotto", "Dati/Sotto/Error.htm -> ../real.htm", "Dati/real.htm", "real.htm"},
         "Vista/Error.htm",
         "Dati/real.htm",
         ""},
        {"a link into a folder of another disk",
         {"Error.htm -> %D/Dati/real.htm", "%D/Dati/real.htm"},
         "Error.htm",
         "%D/Dati/real.htm",
         ""},
        {"a chain of 40 links", chain(40), "l0.htm", "real.htm", ""},
        {"a chain of 41 links", chain(41), "l0.htm", "", loop},
        {"a dangling link makes the file it names", {"Error.htm -> nuovo.htm"}, "Error.htm", "nuovo.htm", ""},
        {"a dangling link into a missing folder",
         {"Error.htm -> Manca/nuovo.htm"},
         "Error.htm",
         "",
         "La cartella non esiste"},
        {"a loop of two links", {"a.htm -> b.htm", "b.htm -> a.htm"}, "a.htm", "", loop},
        {"a self-link", {"Error.htm -> Error.htm"}, "Error.htm", "", loop},
        {"a link to a folder",
         {"Error.htm -> Dati", "Dati/x"},
         "Error.htm",
         "",
         "Al suo posto c'è una cartella"},
        {"a new file of 255 bytes", {}, bytes(255), bytes(255), ""},
        {"a name of 255 bytes in two-byte letters", {bytes(255, "è")}, bytes(255, "è"), bytes(255, "è"), ""},
        {"a link of 255 bytes to a file of 255 bytes",
         {bytes(255, "l") + " -> " + bytes(255), bytes(255)},
         bytes(255, "l"),
         bytes(255),
         ""},
        {"a name of 256 bytes", {}, bytes(256), "", tooLong},
        {"a link to a name of 256 bytes", {"Error.htm -> " + bytes(256)}, "Error.htm", "", tooLong},
    };
    for (int n = 249; n <= 255; ++n)
        cases.push_back({"a name of " + std::to_string(n) + " bytes", {bytes(n)}, bytes(n), bytes(n), ""});
    return cases;
}

TEST(FileWriterTest, ANameIsWrittenThroughEveryLinkToTheRealFile) {
    testsupport::SmallDisk disk(1024 * 1024);
    ASSERT_TRUE(disk.isMounted());
    const mode_t mask = ::umask(0);
    ::umask(mask);
    int number = 0;
    for (const LinkCase& c : linkCases()) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        const QString other = disk.path() + "/caso" + QString::number(++number);
        ASSERT_TRUE(QDir().mkpath(other));
        auto place = [&](QString name) {
            name.replace("%H", home.path()).replace("%D", other);
            return name.startsWith('/') ? name : home.filePath(name);
        };
        for (const QString& entry : c.entries) {
            const QStringList parts = entry.split(" -> ");
            const QString name = place(parts.first());
            QDir().mkpath(QFileInfo(name).absolutePath());
            if (parts.size() == 2) {
                const QByteArray target =
                    QFile::encodeName(QString(parts[1]).replace("%H", home.path()).replace("%D", other));
                ASSERT_EQ(::symlink(target.constData(), QFile::encodeName(name).constData()), 0)
                    << entry.toStdString();
            } else {
                writeFile(name, "vecchio");
                ::chmod(QFile::encodeName(name).constData(), 0640);
            }
        }
        auto tree = [&] {
            Tree t;
            addTree(t, home.path(), "%H");
            addTree(t, other, "%D");
            return t;
        };
        Tree expected = tree();

        const QString written = place(c.written);
        QString error;
        const bool ok = writeFileAtomically(written, "nuovo", &error);

        if (c.cause.isEmpty()) {
            EXPECT_TRUE(ok) << error.toStdString();
            const std::string real =
                place(c.real).replace(home.path(), "%H").replace(other, "%D").toStdString();
            const bool made = !expected.count(real);
            expected[real] = QString::number(made ? 0666 & ~mask : 0640, 8).toStdString() + " nuovo";
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error.toStdString(),
                      ("Impossibile scrivere il file \"" + written + "\": " + c.cause).toStdString());
        }
        // The real file has its content, every link is the link it was, and
        // nothing else is there: no file made beside any of them.
        EXPECT_EQ(tree(), expected);
    }
}

// What the system refuses to the writer, met for real, is told in Italian;
// the file keeps what it held and nothing is left beside it.
TEST(FileWriterTest, WhatTheSystemRefusesThroughALinkIsToldInItalian) {
    testsupport::SmallDisk disk(1024 * 1024);
    ASSERT_TRUE(disk.isMounted());
    QTemporaryDir home;
    const QString real = disk.path() + "/real.htm";
    const QString link = home.filePath("Error.htm");
    writeFile(real, "vecchio");
    ASSERT_TRUE(QFile::link(real, link));
    auto refused = [&](const QString& cause, const QByteArray& held = "vecchio") {
        QString error;
        EXPECT_FALSE(writeFileAtomically(link, "nuovo", &error));
        EXPECT_EQ(error.toStdString(),
                  ("Impossibile scrivere il file \"" + link + "\": " + cause).toStdString());
        EXPECT_EQ(readAll(real), held);
        EXPECT_EQ(QFile::symLinkTarget(link), real);
        EXPECT_EQ(filesIn(disk.path()), QStringList{"real.htm"});
        EXPECT_EQ(filesIn(home.path()), QStringList{"Error.htm"});
    };

    // A file that is a mount point of its own cannot be replaced.
    QTemporaryDir elsewhere;
    const QString source = elsewhere.filePath("altro.htm");
    writeFile(source, "altro");
    const QByteArray at = QFile::encodeName(real);
    ASSERT_EQ(::mount(QFile::encodeName(source).constData(), at.constData(), nullptr, MS_BIND, nullptr), 0);
    {
        SCOPED_TRACE("a busy file");
        refused("Il file è in uso", "altro");
    }
    ASSERT_EQ(::umount(at.constData()), 0);

    const QByteArray root = QFile::encodeName(disk.path());
    ASSERT_EQ(::mount(nullptr, root.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    {
        SCOPED_TRACE("a file on a read-only disk");
        refused("Il disco è di sola lettura");
    }
    ASSERT_EQ(::mount(nullptr, root.constData(), nullptr, MS_REMOUNT, nullptr), 0);

    // In a folder everybody writes (as /tmp), a link another user put there
    // does not lead the agent's writing onto a file of the agent's.
    ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 01777), 0);
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), 4321, 4321), 0);
    {
        SCOPED_TRACE("a link of another user in a shared folder");
        refused(
            "La cartella è comune a più utenti e protegge i file di ciascuno: il collegamento è di un "
            "altro utente");
    }
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), ::geteuid(), ::getegid()), 0);
    EXPECT_TRUE(writeFileAtomically(link, "nuovo"));
    EXPECT_EQ(readAll(real), "nuovo");
    EXPECT_EQ(filesIn(disk.path()), QStringList{"real.htm"});

    // A file moved onto another disk.
    writeFile(home.filePath("spostato.htm"), "x");
    const int moved = ::rename(QFile::encodeName(home.filePath("spostato.htm")).constData(),
                               QFile::encodeName(disk.path() + "/spostato.htm").constData());
    const int why = errno;
    ASSERT_NE(moved, 0);
    EXPECT_EQ(fileErrorCause(why), "Il file è su un altro dispositivo");
    // A number no disk gives: its number and symbol, no English.
    EXPECT_EQ(fileErrorCause(EOWNERDEAD), "Errore di sistema 130 (EOWNERDEAD)");
}

}  // namespace
