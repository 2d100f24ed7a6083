/*
 * Lets a test kill a copy of the test program at a known point. The child calls waitToBeKilled,
 * which prints "PUNTO <point>" and sleeps in a loop. The parent runs runChildUntilKilled with
 * until set to that same line: it starts the binary on one filtered test, reads its stdout until
 * the line appears, optionally waits, then kills it and returns everything printed.
 */
#include "support/KilledChild.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

namespace testsupport {

void sayToParent(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    // stdout going to a pipe may be buffered; without the flush the parent might not see the line
    // before its two-minute limit.
    std::fflush(stdout);
}

void waitToBeKilled(const QString& point) {
    sayToParent(QStringLiteral("PUNTO ") + point);
    // The loop has no exit; the process ends only when it is killed.
    for (;;) QThread::msleep(20);
}

QString runChildUntilKilled(const QString& filter, const QProcessEnvironment& env, const QString& until,
                            int delayMs) {
    QProcess child;
    QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    // The child's temporary folders, which it never removes once killed,
    // lie in one of the parent's own, removed with it.
    QTemporaryDir temp;
    all.insert(QStringLiteral("TMPDIR"), temp.path());
    // The caller's variables are inserted after TMPDIR and may replace it; QT_QPA_PLATFORM goes
    // last, so it is always offscreen.
    all.insert(env);
    all.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(all);
    // Only stdout is searched for the marker; stderr is kept apart and shown when the marker never
    // comes.
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    EXPECT_TRUE(child.waitForStarted(10000));
    QString out;
    QElapsedTimer clock;
    clock.start();
    // Stops when the marker appears, when the child ends, or after 120000 ms. The 100 ms waits
    // keep these checks running.
    while (!out.contains(until) && child.state() == QProcess::Running && clock.elapsed() < 120000) {
        child.waitForReadyRead(100);
        out += QString::fromLocal8Bit(child.readAllStandardOutput());
    }
    EXPECT_TRUE(out.contains(until)) << out.toStdString()
                                     << QString::fromLocal8Bit(child.readAllStandardError()).toStdString();
    // Gives the child time to carry on past the marker before it is killed.
    if (delayMs > 0) QThread::msleep(delayMs);
    child.kill();  // SIGKILL
    child.waitForFinished(10000);
    // Collects whatever the child wrote after the marker and before it died.
    out += QString::fromLocal8Bit(child.readAllStandardOutput());
    return out;
}

}  // namespace testsupport
