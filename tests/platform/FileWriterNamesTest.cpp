// The names the file writer meets: a name that would not reach the system
// as itself is refused, not written beside the file it shows; a folder
// shared by every user says that it keeps each user's files, as the system
// really refuses them to another user; and the writer's new file tells
// whose it is, so that the next write of the same file removes what a
// killed write left, never what another writer still writes.

#include "platform/Paths.h"
#include "platform/SafeFile.h"

#include "support/KilledChild.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

using namespace platform;

namespace {

constexpr const char* kChildFolder = "ZELT_WRITER_FOLDER";

// A name as the system holds it: bytes, whatever they decode to.
void makeRaw(const QByteArray& path, const QByteArray& content) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);
}

QByteArray readRaw(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "<manca>";
    QByteArray data(4096, '\0');
    const ssize_t n = ::read(fd, data.data(), size_t(data.size()));
    ::close(fd);
    return data.left(std::max<ssize_t>(n, 0));
}

// The folder's names as bytes, sorted.
QList<QByteArray> rawNames(const QByteArray& folder) {
    QList<QByteArray> names;
    if (DIR* dir = ::opendir(folder.constData())) {
        while (const dirent* e = ::readdir(dir))
            if (qstrcmp(e->d_name, ".") != 0 && qstrcmp(e->d_name, "..") != 0) names << e->d_name;
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string shown(const QList<QByteArray>& names) {
    std::string all;
    for (const QByteArray& n : names) all += n.toPercentEncoding("/.~-_").toStdString() + " ";
    return all;
}

const QString kUnfaithful = QStringLiteral(
    "Il nome contiene lettere scritte in un'altra codifica (mostrate come \"\uFFFD\"), che il programma "
    "non sa riprodurre: rinominare il file o la cartella, o scegliere un altro nome");

TEST(FileWriterNames, ANameThatDoesNotComeBackAsItselfIsRefused) {
    struct Case {
        const char* what;
        QString name;        // as the program has it, in the test's folder
        QByteArray written;  // the name (bytes) that gets "nuovo"; empty when refused
    };
    const QString latin = QStringLiteral("prezzi\uFFFD.csv");  // "prezzi\xe0.csv" as Qt shows it
    const Case cases[] = {
        {"a Latin-1 name, as shown", latin, {}},
        {"a file in a Latin-1 folder, as shown", QStringLiteral("Listini\uFFFD/prezzi.csv"), {}},
        {"half of a pair", QStringLiteral("prezzi") + QChar(0xD800) + QStringLiteral(".csv"), {}},
        {"a new name typed with an accent", QStringLiteral("prezzi\u00e0.csv"), "prezzi\xc3\xa0.csv"},
        {"a name really written with U+FFFD", QStringLiteral("vero\uFFFD.csv"), "vero\xef\xbf\xbd.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QByteArray root = QFile::encodeName(dir.path()) + '/';
        makeRaw(root + "prezzi\xe0.csv", "agente");
        ASSERT_EQ(::mkdir(root + "Listini\xe0", 0755), 0);
        makeRaw(root + "Listini\xe0/prezzi.csv", "agente");
        makeRaw(root + "vero\xef\xbf\xbd.csv", "agente");
        const QList<QByteArray> before = rawNames(root);

        const QString path = dir.filePath(c.name);
        QString error;
        const bool ok = writeFileAtomically(path, "nuovo", &error);
        const LinkEnd end = followLinksOf(path);
        if (c.written.isEmpty()) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error.toStdString(),
                      ("Impossibile scrivere il file \"" + path + "\": " + kUnfaithful).toStdString());
            EXPECT_EQ(end.error, EILSEQ);
            EXPECT_EQ(end.cause, kUnfaithful);
            EXPECT_EQ(shown(rawNames(root)), shown(before));
        } else {
            EXPECT_TRUE(ok) << error.toStdString();
            EXPECT_EQ(end.error, 0);
            EXPECT_EQ(readRaw(root + c.written), "nuovo");
            QList<QByteArray> after = before;
            if (!after.contains(c.written)) after << c.written;
            std::sort(after.begin(), after.end());
            EXPECT_EQ(shown(rawNames(root)), shown(after));
        }
        // The agent's own files are as they were.
        EXPECT_EQ(readRaw(root + "prezzi\xe0.csv"), "agente");
        EXPECT_EQ(readRaw(root + "Listini\xe0/prezzi.csv"), "agente");
    }
}

// ---- A folder every user writes

constexpr uid_t kAgent = 1234;  // the user the writer runs as
constexpr uid_t kOther = 4321;  // another user

// Runs the writer in a child that is another user (the superuser is
// refused nothing): what it said, "scritto" or the failure.
QString writeAsAgent(const QString& path) {
    int out[2];
    if (::pipe(out) != 0) return QStringLiteral("<pipe>");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        QString error = QStringLiteral("<utente>");
        if (::setgroups(0, nullptr) == 0 && ::setgid(kAgent) == 0 && ::setuid(kAgent) == 0)
            error = writeFileAtomically(path, "nuovo", &error) ? QStringLiteral("scritto") : error;
        const QByteArray said = error.toUtf8();
        [[maybe_unused]] const ssize_t n = ::write(out[1], said.constData(), size_t(said.size()));
        ::_exit(0);
    }
    ::close(out[1]);
    QByteArray said;
    char buffer[1024];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return QString::fromUtf8(said);
}

TEST(FileWriterNames, AFolderSharedByEveryUserSaysThatItKeepsEachUsersFiles) {
    ASSERT_EQ(::geteuid(), 0u) << "the test makes files of other users";
    const QString keptFile = QStringLiteral(
        "La cartella è comune a più utenti e protegge i file di ciascuno: il file è di un altro "
        "utente");
    const QString keptLink = QStringLiteral(
        "La cartella è comune a più utenti e protegge i file di ciascuno: il collegamento è di un altro "
        "utente");
    struct Case {
        const char* what;
        const char* folder;  // "comune" (1777) or "aperta" (0777, no sticky bit)
        uid_t owner;         // of the file (or of the link)
        mode_t mode;
        bool link;      // a link to a file of the agent's own elsewhere
        QString cause;  // empty: written
    };
    const Case cases[] = {
        {"another user's file that all may write (refused by the system)", "comune", kOther, 0666, false,
         keptFile},
        {"another user's file that he alone may write", "comune", kOther, 0644, false, keptFile},
        {"a link another user left", "comune", kOther, 0644, true, keptLink},
        {"the agent's own file", "comune", kAgent, 0644, false, {}},
        {"another user's file where the folder has no sticky bit", "aperta", kOther, 0666, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString folder = dir.filePath(QLatin1String(c.folder));
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(),
                          QLatin1String(c.folder) == QLatin1String("comune") ? 01777 : 0777),
                  0);
        const QString mine = dir.filePath("mia/listino.csv");
        ASSERT_TRUE(QDir().mkdir(dir.filePath("mia")));
        makeRaw(QFile::encodeName(mine), "vecchio");
        ASSERT_EQ(::chown(QFile::encodeName(dir.filePath("mia")).constData(), kAgent, kAgent), 0);
        ASSERT_EQ(::chown(QFile::encodeName(mine).constData(), kAgent, kAgent), 0);

        const QString path = folder + "/listino.csv";
        const QByteArray at = QFile::encodeName(path);
        if (c.link) {
            ASSERT_EQ(::symlink(QFile::encodeName(mine).constData(), at.constData()), 0);
            ASSERT_EQ(::lchown(at.constData(), c.owner, c.owner), 0);
        } else {
            makeRaw(at, "vecchio");
            ASSERT_EQ(::chown(at.constData(), c.owner, c.owner), 0);
            ASSERT_EQ(::chmod(at.constData(), c.mode), 0);
        }

        const QString said = writeAsAgent(path);
        if (c.cause.isEmpty()) {
            EXPECT_EQ(said, "scritto");
            EXPECT_EQ(readRaw(at), "nuovo");
        } else {
            EXPECT_EQ(said.toStdString(),
                      ("Impossibile scrivere il file \"" + path + "\": " + c.cause).toStdString());
            EXPECT_EQ(readRaw(at), "vecchio");
            EXPECT_EQ(readRaw(QFile::encodeName(mine)), "vecchio");
        }
        EXPECT_EQ(shown(rawNames(QFile::encodeName(folder))), "listino.csv ");
    }
}

// ---- The writer's new file

// A name of n bytes made of `unit`, ending in ".csv".
QString nameOf(int n, const QString& unit) {
    QString name = QStringLiteral(".csv");
    while (name.toUtf8().size() + unit.toUtf8().size() <= n) name.prepend(unit);
    while (name.toUtf8().size() < n) name.prepend(QLatin1Char('x'));
    return name;
}

// The new file's name as it lies: hidden, the file's name (or its start
// and a fingerprint), ".zelt-", eight letters or digits, ".tmp".
void expectNewFileOf(const QString& newFile, const QString& file) {
    const QString name = newFile.mid(newFile.lastIndexOf('/') + 1);
    const QByteArray bytes = QFile::encodeName(name);
    EXPECT_LE(bytes.size(), 255);
    EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes) << "cut inside a letter";
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^\\.(.*)\\.zelt-[0-9a-z]{8}\\.tmp$")).match(name);
    ASSERT_TRUE(m.hasMatch()) << name.toStdString();
    const QString part = m.captured(1);
    if (QFile::encodeName(file).size() <= 236) {
        EXPECT_EQ(part, file);
    } else {
        const qsizetype tilde = part.lastIndexOf('~');
        ASSERT_GT(tilde, 100) << part.toStdString();
        EXPECT_TRUE(file.startsWith(part.left(tilde)));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^~[0-9a-f]{8}$")).match(part.mid(tilde)).hasMatch());
    }
}

TEST(FileWriterNames, ANewFileTellsWhoseItIsAndAnotherWritersIsLeftAlone) {
    const QString names[] = {QStringLiteral("prezzi.csv"),
                             nameOf(236, "x"),
                             nameOf(237, "x"),
                             nameOf(255, "x"),
                             nameOf(255, QStringLiteral("è")),
                             nameOf(254, QStringLiteral("è"))};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        makeRaw(QFile::encodeName(path), "vecchio");
        // Two writers of one file at once: the later does not take the
        // other's new file for a left one.
        FileWriter first(path);
        ASSERT_TRUE(first.open()) << first.failure().toStdString();
        expectNewFileOf(first.newFilePath(), name);
        first.write("primo");
        FileWriter second(path);
        ASSERT_TRUE(second.open());
        second.write("secondo");
        ASSERT_TRUE(second.commit()) << second.failure().toStdString();
        EXPECT_TRUE(QFile::exists(first.newFilePath()));
        ASSERT_TRUE(first.commit()) << first.failure().toStdString();
        EXPECT_EQ(readRaw(QFile::encodeName(path)), "primo");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    }
    // Two long names alike in their first 240 bytes have new files of their own.
    QTemporaryDir dir;
    const QString a = dir.filePath(nameOf(240, "x") + "a"), b = dir.filePath(nameOf(240, "x") + "b");
    FileWriter one(a), other(b);
    ASSERT_TRUE(one.open() && other.open());
    EXPECT_NE(one.newFilePath().section(".zelt-", 0, 0), other.newFilePath().section(".zelt-", 0, 0));
}

// The child: starts writing each file, then waits to be killed mid-write.
TEST(FileWriterKillChild, WritesUntilKilled) {
    const QString folder = qEnvironmentVariable(kChildFolder);
    if (folder.isEmpty()) GTEST_SKIP() << "runs only as the child the writer's kill test starts and kills";
    std::vector<std::unique_ptr<FileWriter>> writers;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        writers.push_back(std::make_unique<FileWriter>(QDir(folder).filePath(name)));
        ASSERT_TRUE(writers.back()->open());
        writers.back()->write(QByteArray(200 * 1024, 'k'));  // some of it on the disk
    }
    testsupport::waitToBeKilled(QStringLiteral("scrivendo"));
}

// Killed while it writes, the child leaves a new file beside each file;
// the next write of a file removes the one left for it, and only that one.
TEST(FileWriterKill, TheNextWriteOfAFileRemovesWhatAKilledWriteLeftForIt) {
    QTemporaryDir dir;
    const QStringList names{QStringLiteral("prezzi.csv"), QStringLiteral("prezzi.csv.bak"), nameOf(255, "x"),
                            nameOf(255, QStringLiteral("è"))};
    for (const QString& name : names) makeRaw(QFile::encodeName(dir.filePath(name)), "vecchio");
    QProcessEnvironment env;
    env.insert(kChildFolder, dir.path());
    testsupport::runChildUntilKilled(QStringLiteral("FileWriterKillChild.*"), env,
                                     QStringLiteral("PUNTO scrivendo"));

    const auto left = [&] {
        QStringList all = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        for (const QString& name : names) all.removeOne(name);
        return all;
    };
    ASSERT_EQ(left().size(), names.size());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QStringList before = left();
        const QStringList his = before.filter(QRegularExpression(
            QStringLiteral("^\\.") + QRegularExpression::escape(name) + QStringLiteral("\\.zelt-")));
        EXPECT_EQ(readRaw(QFile::encodeName(dir.filePath(name))), "vecchio");
        ASSERT_TRUE(writeFileAtomically(dir.filePath(name), "nuovo"));
        EXPECT_EQ(readRaw(QFile::encodeName(dir.filePath(name))), "nuovo");
        EXPECT_EQ(left().size(), before.size() - 1) << left().join(' ').toStdString();
        if (QFile::encodeName(name).size() <= 236) {  // the whole name in it
            ASSERT_EQ(his.size(), 1) << before.join(' ').toStdString();
            EXPECT_FALSE(left().contains(his.front()));
        }
    }
    EXPECT_EQ(left(), QStringList());
}

}  // namespace
