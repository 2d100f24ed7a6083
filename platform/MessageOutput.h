#pragma once
// Qt's messages (warnings, debug lines, a fatal error's text) written to the
// standard error without the program ever waiting on it: a pipe that nobody
// reads, full, or whose reader is gone, drops them and the program goes on.
// The messages dropped are counted, and the count is told in a line of its
// own, in English as Qt's own messages are, before the next message the
// standard error takes again (and once more at the program's end):
//
//     (1234 Qt messages lost: the standard error took no more)
//
// A regular file or a terminal takes every message as before, waiting as
// long as it takes. The standard error's open file, which the parent and the
// other processes writing to it share, is left as it is: a pipe is written
// through a description of the program's own, so that what else writes to
// the standard error itself (the sanitizers' reports) still waits and gets
// through. A pipe whose reader is gone never ends the program (SIGPIPE).

namespace platform {

enum class QtMessages {
    Written,    // every message, as Qt's own handler writes it (QT_MESSAGE_PATTERN included)
    FatalOnly,  // a program that keeps the rest to itself: only the text of a fatal error
};

// Installs the handler of Qt's messages for the whole process; called once,
// by a program's main, before anything else of Qt.
void installMessageOutput(QtMessages which = QtMessages::Written);

}  // namespace platform
