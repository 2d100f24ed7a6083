#pragma once
// The rescue copies of the agent's database offered at start (the copies
// and the files set aside beside it: FilesBeside.h). With a file at the
// agent's name, the copy made last that no start has offered yet is offered
// once: the agent chooses the file the program goes on with, and the
// confirmed orders of the other are brought into it whatever the answer.
// With no file at the name, every whole file of the agent's is offered in
// turn, at every start, before the options window.

#include "startup/FilesBeside.h"

#include <QString>
#include <QStringList>

namespace startup {

struct OrderComparison;

// A copy offered while a file stood at the name: not offered again while it
// stays as it is (another file under its name is offered).
bool OfferedBefore(const BesideFile& copy);
void RememberOffered(const BesideFile& copy);

// The question with a file at the name: which copy and when it was made,
// that it holds everything the program held when the file moved and what
// was written afterwards, the confirmed orders each holds that the other
// lacks (`orders`, the comparison of the file with the copy), that those
// are brought into the file the program goes on with, and what Yes and No do
// (`asideName`: where the file goes on Yes). `others`: older copies, named.
QString RescueQuestionText(const BesideFile& copy, const QString& file, const OrderComparison& orders,
                           const QString& asideName, const QList<BesideFile>& others);

// The question with no file at the name: the file offered, the confirmed
// orders it holds not yet sent (`numbers`), the other whole files of the
// agent's (their orders are brought in after a Yes), and what Yes and No do;
// `more`: a No offers the next of them, else the options window follows.
QString MissingFileQuestionText(const BesideFile& offered, const QString& file, const QStringList& numbers,
                                const QList<BesideFile>& others, bool more);

// The numbers of the confirmed orders of a file not yet sent, read without
// writing to it.
QStringList OrdersToSend(const QString& path);

// The file takes the agent's name: the file there, with its companions, is
// set aside under `asideName` (or another free name of that kind) and the
// file renamed over it in one step (SwapIntoName); with no file there, the
// file is moved to the name with its own companions. A copy with a log of
// its own is first closed (its log copied into it). The file must still be
// the one examined. *aside: the name the file at the name was set aside
// under, empty when none was there. False with the cause in *error (the
// system's, by the files' names): the files are then as they were.
bool TakeUpFileBeside(const BesideFile& f, const QString& file, const QString& asideName, QString* aside,
                      QString* error);

// A file that could not take the agent's name: why, and that it is offered
// again at the next start.
QString TakeUpFailedText(const BesideFile& f, const QString& cause);

}  // namespace startup
