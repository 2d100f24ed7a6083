#pragma once
// The rescue copies of the agent's database. When the file was removed,
// renamed or replaced while the program held it open, everything the
// program held went into a new file beside the name,
// "<nome>.recupero-<data>-<ora>", and the run went on there. The next start
// finds such a copy, tells the agent what it holds that the file at the name
// does not, and offers to take it up.
//
// Copies are told apart by the date and time in their names, which the
// program wrote when it made them: the files' own dates say nothing (a
// backup put back with a copy command is newer than any copy).

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace startup {

struct RescueCopy {
    QString path;
    QDateTime made;  // from its name; invalid when the name holds none
    // Why it cannot be used (not whole, not a database of ours); empty when it can.
    QString problem;
    // The numbers of the orders it holds that the file at the name does not.
    QStringList newOrders;
    bool fileThere = false;  // a file stands at the agent's name
    QString fileProblem;     // why that file could not be read, empty when it could
    // Where the file at the name goes when the copy takes its place.
    QString asideName;
};

// The copies beside `file` that no start has offered yet, the one made last
// first. A copy of a copy ("...recupero-A.recupero-B") counts by its last
// date and time.
QStringList UnofferedRescueCopies(const QString& file);

// Opens the copy as the agent's database is opened (a database of ours, with
// the password; its own log copied into it and closed) and checks it whole,
// then reads its orders and those of the file at the name without writing
// anything there.
RescueCopy ExamineRescueCopy(const QString& copy, const QString& file, const QString& password);

// No later start offers the copy again (known by its name and by what the
// system knows the file as: another file under that name is offered).
void RememberOffered(const QString& copy);

// The copy takes the agent's name: the file at the name, with its
// companions, is first set aside under copy.asideName (or another free name
// of that kind), never removed nor written over; nothing of an older log
// stays at the name. Returns the name the file was set aside under, empty
// when no file was there. Raises the program's error with the cause; what
// was set aside then comes back to the name.
QString TakeUpRescueCopy(const RescueCopy& copy, const QString& file);

// What the agent is asked: which copy, when it was made, the orders it holds
// that the file at the name does not, the other copies (`others`, left
// where they are), and what Yes and No do.
QString RescueQuestionText(const RescueCopy& copy, const QString& file, const QStringList& others);
// A copy that cannot be used: why, and that it stays where it is.
QString UnusableCopyText(const RescueCopy& copy);
// A copy that could not take the agent's name.
QString TakeUpFailedText(const RescueCopy& copy, const QString& cause);

}  // namespace startup
