#include "platform/MessageOutput.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace platform {

namespace {

// How the standard error is written.
enum class Road {
    Waiting,     // a regular file, a terminal, a device: each message whole, as long as it takes
    OwnPipe,     // a pipe, through a description of the program's own that never waits
    PolledPipe,  // a pipe no description of our own could be had for: looked at before each piece
    Socket,      // a socket: sent without waiting
};

// All of it held by `lock`, so that the messages of two threads never mix
// and the count is told once. Nothing here has an end to run at the
// program's end, when messages may still come.
constinit std::mutex lock;
Road road = Road::Waiting;
int out = STDERR_FILENO;
QtMessages written = QtMessages::Written;
std::uint64_t lost = 0;
// A message cut in the middle: the next one begins on a line of its own.
bool lineCut = false;

// A write on which a pipe without reader is an error (EPIPE), never the
// signal that would end the program: SIGPIPE is held in this thread for the
// write, and the one it raised taken away.
ssize_t writeWithoutSigpipe(const char* bytes, std::size_t size) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    const bool pendingBefore = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    const ssize_t n = ::write(out, bytes, size);
    const int error = errno;
    if (n < 0 && error == EPIPE && !pendingBefore) {
        const timespec now{};
        while (::sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return n;
}

// One piece of the bytes written as the road has it: how many went, or -1.
// On a pipe a piece is at most PIPE_BUF bytes, which the pipe takes whole or
// not at all.
ssize_t writePiece(const char* bytes, std::size_t size) {
    switch (road) {
        case Road::Waiting:
            return ::write(out, bytes, size);
        case Road::OwnPipe:
            return writeWithoutSigpipe(bytes, std::min<std::size_t>(size, PIPE_BUF));
        case Road::PolledPipe: {
            pollfd ready{out, POLLOUT, 0};
            if (::poll(&ready, 1, 0) != 1 || (ready.revents & POLLOUT) == 0) return -1;
            return writeWithoutSigpipe(bytes, std::min<std::size_t>(size, PIPE_BUF));
        }
        case Road::Socket:
            return ::send(out, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    return -1;
}

// How many of the bytes went: all of them, or fewer where the standard
// error took no more.
std::size_t writeAll(const QByteArray& bytes) {
    std::size_t done = 0;
    const auto size = std::size_t(bytes.size());
    while (done < size) {
        const ssize_t n = writePiece(bytes.constData() + done, size - done);
        if (n > 0) {
            done += std::size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    return done;
}

QByteArray lostLine() {
    return "(Qt messages lost, the standard error taking no more: " + QByteArray::number(lost) + ")\n";
}

// Writes one line (held by lock), after the count of the messages lost
// before it; a line the standard error does not take whole counts as lost.
void writeLine(const QByteArray& line) {
    QByteArray bytes;
    if (lineCut) bytes += '\n';
    if (lost > 0) bytes += lostLine();
    const auto told = std::size_t(bytes.size());
    bytes += line;
    const std::size_t done = writeAll(bytes);
    if (done == std::size_t(bytes.size())) {
        lost = 0;
        lineCut = false;
        return;
    }
    if (done >= told) lost = 0;
    if (!line.isEmpty()) ++lost;
    if (done > 0) lineCut = done != told;
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (written == QtMessages::FatalOnly && type != QtFatalMsg) return;
    // A message the pattern (QT_MESSAGE_PATTERN) leaves out is not written.
    const QString formatted = qFormatLogMessage(type, context, message);
    if (formatted.isNull()) return;
    const QByteArray line = formatted.toLocal8Bit() + '\n';
    const std::lock_guard<std::mutex> held(lock);
    writeLine(line);
}

// At the program's end, the count of messages lost since the last one the
// standard error took, when it takes it.
void tellLostAtEnd() {
    const std::lock_guard<std::mutex> held(lock);
    if (lost > 0) writeLine({});
}

}  // namespace

void installMessageOutput(QtMessages which) {
    {
        const std::lock_guard<std::mutex> held(lock);
        written = which;
        struct stat st {};
        if (::fstat(STDERR_FILENO, &st) == 0 && S_ISFIFO(st.st_mode)) {
            // O_NONBLOCK on the standard error itself would be shared with
            // every process writing to it: a description of our own. A pipe
            // whose reader is gone cannot be opened so (ENXIO): looked at
            // before each piece, it takes nothing.
            const int own = ::open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (own >= 0) {
                out = own;
                road = Road::OwnPipe;
            } else {
                road = Road::PolledPipe;
            }
        } else if (S_ISSOCK(st.st_mode)) {
            road = Road::Socket;
        }
    }
    std::atexit(tellLostAtEnd);
    qInstallMessageHandler(handle);
}

}  // namespace platform
