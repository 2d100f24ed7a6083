#pragma once
// The agent's database file with the companions SQLite keeps beside it (its
// log, its shared memory and its journal), handled as one; and the name of
// its own under which the program builds a database for the agent, which
// takes the agent's name by one rename once it is whole.

#include <QString>

#include <functional>

namespace startup {

// The companions' suffixes.
inline constexpr const char* kDatabaseCompanions[] = {"-wal", "-shm", "-journal"};

// Removes the file with its companions.
void RemoveDatabaseFiles(const QString& file);
// True when a companion lies at the file's name (the file itself or not).
bool HasCompanions(const QString& file);
// True when the file or one of its companions is there.
bool AnyDatabaseFile(const QString& file);

// Moves the file with its companions, as one set, to the name `to` in the
// same folder, never over a file there. Every file first gets its new name
// beside the old one (a second link to it), and only once all have it, and
// the folder's change is on the disk, do the old names go: a stop at any
// point leaves the whole set under one name at least, each file with its
// own log (UndoInterruptedMoves puts such a set back). Only what is there
// moves. False, with the cause in Italian in *error, when something could
// not move: the set then stays where it was. On a file system without hard
// links the files are renamed one by one, the file first.
bool MoveDatabaseFiles(const QString& from, const QString& to, QString* error);

// A copy takes the agent's name in place of the file there, which is kept
// under `aside` (a free name beside it) with its companions: every file of
// the set first gets its name under `aside` (a second link), then the
// companions' names at the agent's name go, and the copy is renamed over
// the file in one step. A whole database stands at the agent's name at
// every moment, the file that was there or the copy: a stop before the
// rename leaves the file at the name, its set under both names or half
// (UndoInterruptedMoves puts it back) and the copy beside; a stop after it
// leaves the copy at the name and the set under `aside`. The copy must be
// closed (no companion of its own). With no file at the name the copy is
// moved there with its companions, never over a file. False, with the
// cause in Italian in *error, when it could not: the files are then where
// they were. On a file system without hard links the set is renamed away
// one by one first. Each step is told to the move's observer ("collegato",
// "collegato-wal" ..., "staccato-wal" ..., "rinominato").
bool SwapIntoName(const QString& copy, const QString& file, const QString& aside, QString* error);

// A move of the agent's files to a name they are set aside under
// ("<file>.precedente-...", "<file>.incompleto-...") or back, stopped half
// way (the program killed): some files under both names, the same files.
// The set comes back whole to the agent's name, where the start decides
// again what to do with it. Files under both names that are not the same
// are left as they are. Runs before anything else looks beside the file.
void UndoInterruptedMoves(const QString& file);

// Each step of a move as it is done ("collegato", "collegato-wal" ...: the
// new name given; "staccato", "staccato-wal" ...: the old name gone): for
// the tests that stop the program between two of them.
void SetMoveStepObserver(std::function<void(const QString& step)> observer);

// Companions at the name without their file (the file went while a program
// held it open) are set aside under "<file>.precedente-<data>-<ora>", never
// removed: a new file at the name is never read with them.
void SetAsideOrphanCompanions(const QString& file);

// The name of its own beside the agent's file under which the program
// builds a database for the agent: "<file>.preparazione".
QString ProvisionalName(const QString& file);
// Removes what a start killed meanwhile left under that name, with its
// companions. Such a file is never opened: it may be anything from empty to
// all but whole. Nothing else is removed: the name is this program's own
// (a word no agent gives a copy of his), any other name beside the file may
// be the agent's. The installation copy an earlier version left under
// "<file>.copia" stays, never opened: that is how an agent names a backup.
void RemoveLeftProvisional(const QString& file);
// A database file complete and closed (its log copied into it and gone: the
// provisional file, a rescue copy) takes the agent's name, never over a file
// there nor beside a log of another. Raises the program's error with the
// cause in Italian when it cannot; `from` then stays where it is.
void GiveAgentName(const QString& from, const QString& file);

// An agent's database that an earlier version of the program made and
// marked until its start had finished ("AvvioIncompleto"), left by a start
// killed meanwhile: it was never the agent's working database. It is set
// aside under a name of its own ("<file>.incompleto-<data>-<ora>", never
// removed) and that name returned; empty when the file carries no such mark.
QString SetAsideUnfinishedStart(const QString& file);

}  // namespace startup
