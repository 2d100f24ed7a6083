#pragma once
// Small helpers shared by the test folders.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class QTimer;

namespace testsupport {

// Root of the source tree.
QString sourceDir();

// Runs the event loop until a one-shot timer that may be running has fired
// and its action has run (at most limitMs), then handles what the action
// posted. Unlike a fixed pause it holds on a loaded machine; a timer still
// running at the limit fails the test.
void waitForTimer(const QTimer& timer, int limitMs = 5000);

// A temporary folder of the test's own (TMPDIR) while it lives; the one
// before comes back at its end.
class PrivateTemp {
  public:
    PrivateTemp();
    ~PrivateTemp();
    PrivateTemp(const PrivateTemp&) = delete;
    PrivateTemp& operator=(const PrivateTemp&) = delete;
    QString path() const { return dir_.path(); }
    // What lies in it at any depth, hidden files included: paths from it.
    QStringList left() const;

  private:
    QTemporaryDir dir_;
    QByteArray previous_;
};

}  // namespace testsupport
