#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>
#include <QTimer>

namespace testsupport {

QString sourceDir() {
    const QByteArray env = qgetenv("ZELT_SOURCE_DIR");
    if (!env.isEmpty()) return QString::fromLocal8Bit(env);
    return QStringLiteral(ZELT_SOURCE_DIR_DEFAULT);
}

void waitForTimer(const QTimer& timer, int limitMs) {
    // A timer still running at the limit fails the test: the checks after the
    // wait would otherwise look at a state its action never made.
    if (!QTest::qWaitFor([&timer] { return !timer.isActive(); }, limitMs))
        ADD_FAILURE() << "the timer has not fired within " << limitMs << " ms";
    QCoreApplication::processEvents();
}

PrivateTemp::PrivateTemp() : previous_(qgetenv("TMPDIR")) {
    qputenv("TMPDIR", QFile::encodeName(dir_.path()));
}

PrivateTemp::~PrivateTemp() {
    if (previous_.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", previous_);
}

QStringList PrivateTemp::left() const {
    QStringList found;
    const QDir root(dir_.path());
    QDirIterator it(dir_.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) found << root.relativeFilePath(it.next());
    found.sort();
    return found;
}

}  // namespace testsupport
