// A file written whole or not at all, on disks that refuse it for real: a
// full one, a read-only one, and a file where its folder should be.

#include "platform/Paths.h"
#include "platform/SafeFile.h"

#include "support/SmallDisk.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <sys/stat.h>

using namespace platform;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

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

}  // namespace
