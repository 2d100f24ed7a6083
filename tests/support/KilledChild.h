#pragma once
// A child process of the test program killed at a chosen point: the child
// (the test program started again on one test of its own) says on its output
// where it is and waits there; the parent reads its output until that point
// and kills it with SIGKILL, as a power button or the system would.

#include <QProcessEnvironment>
#include <QString>

namespace testsupport {

// In the child: one line to the parent.
void sayToParent(const QString& line);
// In the child: says "PUNTO <point>" and waits, for ever, to be killed.
[[noreturn]] void waitToBeKilled(const QString& point);

// Starts this test program on the tests of `filter` (offscreen, with `env`
// added to this process's environment), reads its output until it holds
// `until` (or the child ends, or two minutes pass; the test fails then),
// waits `delayMs` more and kills it. Returns what the child printed. The
// child's temporary folder (TMPDIR) is one of this call's own, removed after.
QString runChildUntilKilled(const QString& filter, const QProcessEnvironment& env, const QString& until,
                            int delayMs = 0);

}  // namespace testsupport
