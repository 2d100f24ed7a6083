#pragma once
// What the start does with the program's files beside the agent's database
// (the rescue copies and the files set aside, startup/FilesBeside.h), with
// its windows: before the file is opened it offers a copy to go on with,
// and once the database is open and checked it brings in the confirmed
// orders that lie only in those files. Every other file with those names is
// named in one line and left where it is; nothing is removed.

#include "startup/FilesBeside.h"

#include <QList>
#include <QString>

class QWidget;

namespace startup {

// Before the agent's file is opened. With a file at the name: the copy
// made last that no start has offered yet (a whole one of the agent's) is
// offered, with the confirmed orders each holds that the other lacks; Yes
// sets the file aside and the copy takes its name. With none at the name:
// every whole file of the agent's is offered in turn, whatever was answered
// before. A file that cannot be used is told by name. Returns the files
// examined, for the bringing in (examined once per start).
QList<BesideFile> OfferFileBeside(const QString& file, const QString& agent, QWidget* parent);

// Once the agent's database is open and checked: every whole file of the
// agent's beside it, not compared yet as it is now, gives the database the
// confirmed orders it lacks (startup/OrderMerge.h), each file in a
// transaction of its own with the record that it was. Returns what the
// agent is to be told (empty: nothing): the orders brought in and each
// number that changed, the files that hold nothing more, what could not be
// brought in and where it lies, the files that cannot be used.
QString BringInFromBeside(const QString& file, const QString& agent, const QList<BesideFile>& examined,
                          QWidget* parent);

// The integrity check of a file beside shows its progress in the message
// window, with Stop, once it has lasted this long (400 ms; 0 at once).
void SetCheckWindowDelay(int ms);

}  // namespace startup
