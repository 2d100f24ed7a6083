#pragma once
// A child process's standard error that is a pipe of one page (4 096 bytes):
// nobody reads it until the test drains it, or its reader is gone before the
// child starts.

#include <QByteArray>
#include <QProcess>

namespace testsupport {

class StderrPipe {
  public:
    enum class Reader { Waiting, Gone };
    explicit StderrPipe(Reader reader);
    ~StderrPipe();
    StderrPipe(const StderrPipe&) = delete;
    StderrPipe& operator=(const StderrPipe&) = delete;

    // Makes the pipe the standard error of the child, started after.
    void attach(QProcess& child) const;
    // What the pipe holds, taken out without waiting.
    QByteArray drain();

  private:
    int read_ = -1;
    int write_ = -1;
};

}  // namespace testsupport
