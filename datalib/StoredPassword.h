#pragma once
// The password kept in a database file of the program: a salted hash over
// many rounds in the table "_Accesso", written when the file is made and
// checked whenever it is opened, by the engine or by a look that writes
// nothing (FileExamination.h).

#include <QByteArray>
#include <QString>

struct sqlite3;

namespace datalib::storedpassword {

// What the file's "_Accesso" says of a password.
enum class Verdict {
    Matches,
    NoTable,   // no "_Accesso": not a database of the program
    NotValid,  // a hash not of the form the program writes
    Wrong,     // another password
    Failed,    // SQLite could not read it: `rc`
};
struct Check {
    Verdict verdict = Verdict::Failed;
    int rc = 0;  // SQLite's code when Failed
};

// What Create writes: the hash over this many rounds, with a salt of so many bytes.
inline constexpr int kHashRounds = 2000;
inline constexpr int kSaltBytes = 16;

QByteArray hash(const QByteArray& salt, const QString& password, int rounds);

// Reads the stored hash of the open file and compares the password's.
Check check(sqlite3* db, const QString& password);

}  // namespace datalib::storedpassword
