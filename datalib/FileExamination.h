#pragma once
// A database file looked at without writing anything to it: before the
// program takes up a file it did not have open (a rescue copy, a file it set
// aside, beside the agent's database), it knows whether the file is a
// database of its own with the agent's password, and whole. Nothing is
// written to the file, nor made beside it that stays: a full disk, a folder
// that cannot be written or a log of the file's own beside it do not stop
// the look.

#include <QString>

namespace datalib {

class itfProgress;

struct FileExamination {
    enum class Outcome {
        Whole,       // a database of the program, with the password, whole
        NotOurs,     // not a database, or another program's, or with another password
        Damaged,     // SQLite finds it damaged (a cut file, pages written over)
        Unreadable,  // it cannot be read now (rights, a log that cannot be read beside it)
        Stopped,     // the operator stopped the check
    };
    Outcome outcome = Outcome::Unreadable;
    // Why, in SQLite's words or the integrity check's first finding; empty
    // when whole.
    QString detail;
};

// Opens the file for reading alone (as ReadOnlyFile), checks the password
// stored in it as the engine's open does, then SQLite's integrity check over
// the whole file: every page and every row read and its structure checked
// (its quick form, which leaves out only the comparison of each index with
// its table: a file cut or written over is found, in a tenth of the time). The check tells its progress to
// `progress` (the pages read of the file's pages: OnStart, then OnProgress a few times a second), which may
// stop it; none: nothing is told.
FileExamination ExamineDatabaseFile(const QString& path, const QString& password,
                                    itfProgress* progress = nullptr);

}  // namespace datalib
