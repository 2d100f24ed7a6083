#include "support/StderrPipe.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace testsupport {

StderrPipe::StderrPipe(Reader reader) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        ADD_FAILURE() << "pipe2: " << errno;
        return;
    }
    read_ = ends[0];
    write_ = ends[1];
    // The read end does not wait, for the test's drain; the write end, the
    // child's standard error, waits as any inherited pipe does.
    ::fcntl(write_, F_SETFL, ::fcntl(write_, F_GETFL) & ~O_NONBLOCK);
    EXPECT_EQ(::fcntl(write_, F_SETPIPE_SZ, 4096), 4096);
    if (reader == Reader::Gone) {
        ::close(read_);
        read_ = -1;
    }
}

StderrPipe::~StderrPipe() {
    if (read_ >= 0) ::close(read_);
    if (write_ >= 0) ::close(write_);
}

void StderrPipe::attach(QProcess& child) const {
    const int end = write_;
    child.setChildProcessModifier([end] {
        if (::dup2(end, STDERR_FILENO) < 0) ::_exit(120);
    });
}

QByteArray StderrPipe::drain() {
    QByteArray held;
    char buffer[4096];
    for (ssize_t n; read_ >= 0 && (n = ::read(read_, buffer, sizeof buffer)) > 0;) held.append(buffer, n);
    return held;
}

}  // namespace testsupport
