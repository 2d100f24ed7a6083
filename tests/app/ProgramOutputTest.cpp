// The program's own Qt messages never hold it up: the real program, started
// with every debug line of Qt turned on (far more than a pipe holds before
// its window is up) and its standard error a pipe of one page that nobody
// reads, or whose reader is gone, opens the demo agent's database, shows its
// main window, saves its picture (--screenshot) and ends.

#include "exchange/ExchangeTestSupport.h"
#include "support/StderrPipe.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

using testsupport::StderrPipe;

TEST(ProgramOutputTest, AStandardErrorThatTakesNothingNeverHoldsTheProgramUp) {
    for (const StderrPipe::Reader reader : {StderrPipe::Reader::Waiting, StderrPipe::Reader::Gone}) {
        SCOPED_TRACE(reader == StderrPipe::Reader::Waiting ? "nobody reads" : "the reader is gone");
        // A fresh user: the demo agent's configuration and database.
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QDir root(home.path());
        ASSERT_TRUE(root.mkpath(QStringLiteral("demo")) && root.mkpath(QStringLiteral("config/Zelt Order")));
        ASSERT_TRUE(
            QFile::copy(exchangetest::DemoArchive(), root.filePath(QStringLiteral("demo/ZeltOrder_DEMO"))));
        QFile config(root.filePath(QStringLiteral("config/Zelt Order/Zelt Order.ini")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("[Configuration]\nRootDir=\"" + root.filePath(QStringLiteral("demo")).toUtf8() +
                     "\"\nCode_Agente=DEMO\nCode_Postazione=1\n");
        config.close();
        ASSERT_TRUE(QDir().mkdir(root.filePath(QStringLiteral("run")),
                                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=true"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        StderrPipe pipe(reader);
        pipe.attach(program);
        const QString shot = root.filePath(QStringLiteral("finestra.png"));
        program.start(QStringLiteral(ZELT_PROGRAM), {QStringLiteral("--screenshot"), shot});
        ASSERT_TRUE(program.waitForStarted(10000));
        // Two minutes: a bound for a program stuck on its output, not a
        // measure of its speed.
        if (!program.waitForFinished(120000)) {
            program.kill();
            program.waitForFinished();
            ADD_FAILURE() << "the program did not end";
        }
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_GT(QFileInfo(shot).size(), 0);
        if (reader == StderrPipe::Reader::Waiting) {
            EXPECT_FALSE(pipe.drain().isEmpty());
        }
    }
}

}  // namespace
