// Qt's warnings never hold the program up: a child process (this test
// program started again on MessageOutputChild) installs the program's
// message output and warns twenty thousand times from two threads into a
// standard error that is a pipe of one page nobody reads, one whose reader
// is gone, or a file. It finishes its work in every case; what a full pipe
// dropped is counted and told once the pipe takes writes again, and a file
// gets every message as before.

#include "platform/MessageOutput.h"

#include "support/KilledChild.h"
#include "support/StderrPipe.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <iostream>
#include <string>
#include <thread>

namespace {

const char* const kChildMode = "ZELT_TEST_MESSAGE_OUTPUT";
constexpr int kWarnings = 20000;

TEST(MessageOutputChild, WarnsFromTwoThreads) {
    const QString mode = qEnvironmentVariable(kChildMode);
    if (mode.isEmpty()) GTEST_SKIP() << "runs only as the child the message output tests start";
    platform::installMessageOutput();
    const auto warn = [](int from) {
        for (int i = from; i < from + kWarnings / 2; ++i) qWarning("messaggio %d", i);
    };
    std::thread other(warn, 0);
    warn(kWarnings / 2);
    other.join();
    testsupport::sayToParent(QStringLiteral("INONDATO"));
    if (mode == QLatin1String("attende")) {
        std::string line;
        std::getline(std::cin, line);
    }
    qWarning("ultimo");
    // The standard error itself, shared with the parent, still waits: what
    // else writes there (a sanitizer's report) gets through whole.
    const bool waits = (::fcntl(STDERR_FILENO, F_GETFL) & O_NONBLOCK) == 0;
    testsupport::sayToParent(waits ? QStringLiteral("ATTENDE") : QStringLiteral("NON ATTENDE"));
    testsupport::sayToParent(QStringLiteral("FATTO"));
}

class MessageOutputTest : public ::testing::Test {
  protected:
    void start(const QString& mode) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildMode), mode);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=MessageOutputChild.*")});
        ASSERT_TRUE(child.waitForStarted(10000));
    }
    // Reads the child's output until it holds `what`; a child stuck on its
    // standard error never says it (two minutes, a bound for a hung child,
    // not a measure of speed).
    bool waitFor(const QString& what) {
        const QDeadlineTimer deadline(120000);
        while (!out.contains(what) && !deadline.hasExpired()) {
            if (child.state() != QProcess::Running && child.bytesAvailable() == 0) break;
            child.waitForReadyRead(100);
            out += QString::fromLocal8Bit(child.readAllStandardOutput());
        }
        return out.contains(what);
    }
    void expectFinishedWell() {
        EXPECT_TRUE(waitFor(QStringLiteral("FATTO"))) << out.toStdString();
        EXPECT_TRUE(child.waitForFinished(120000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("ATTENDE\n"))) << out.toStdString();
    }

    QProcess child;
    QString out;
};

TEST_F(MessageOutputTest, APipeNobodyReadsDropsWhatItCannotTakeAndTellsHowMany) {
    testsupport::StderrPipe pipe(testsupport::StderrPipe::Reader::Waiting);
    pipe.attach(child);
    start(QStringLiteral("attende"));
    ASSERT_TRUE(waitFor(QStringLiteral("INONDATO"))) << out.toStdString();
    // The page the pipe held: whole messages, the first ones.
    const QList<QByteArray> taken = pipe.drain().split('\n');
    ASSERT_GT(taken.size(), 2);
    EXPECT_TRUE(taken.last().isEmpty());
    for (qsizetype i = 0; i + 1 < taken.size(); ++i)
        ASSERT_TRUE(taken[i].startsWith("messaggio ")) << taken[i].toStdString();
    const qsizetype lost = kWarnings - (taken.size() - 1);
    // Once the pipe takes writes again, the count comes before the next message.
    child.write("avanti\n");
    expectFinishedWell();
    EXPECT_EQ(pipe.drain().toStdString(), "(Qt messages lost, the standard error taking no more: " +
                                              std::to_string(lost) + ")\nultimo\n");
}

TEST_F(MessageOutputTest, APipeWhoseReaderIsGoneDropsEverythingAndTheProgramGoesOn) {
    testsupport::StderrPipe pipe(testsupport::StderrPipe::Reader::Gone);
    pipe.attach(child);
    start(QStringLiteral("subito"));
    expectFinishedWell();
}

TEST_F(MessageOutputTest, AFileTakesEveryMessage) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("errori.txt"));
    child.setStandardErrorFile(file);
    start(QStringLiteral("subito"));
    expectFinishedWell();
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = written.readAll().split('\n');
    EXPECT_EQ(lines.size(), kWarnings + 2);  // the last message, and the end of the last line
    EXPECT_EQ(lines.count(QByteArray("ultimo")), 1);
    EXPECT_FALSE(lines.first().startsWith("(Qt messages lost"));
}

}  // namespace
