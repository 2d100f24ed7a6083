#pragma once
// The program's own files beside the agent's database, which may hold
// confirmed orders the database lacks: the rescue copies
// ("<nome>.recupero-<data>-<ora>": everything the program held when the
// file moved while it was open, and what was written afterwards) and the
// files set aside ("<nome>.precedente-<data>-<ora>": the file that stood at
// the name when a copy took its place). The start offers a copy, brings in
// the orders of every such file that is whole and the agent's, and names
// any other file with those names in one line; it removes none of them.
//
// Only a regular file of the agent's folder is used, not a link nor a
// folder or a device; a database of the program with its password, whole
// by SQLite's integrity check, and this agent's (its agent code and its
// row of the agent). A file that cannot be used for a cause that passes
// (it cannot be read now) is looked at again at every start; one that
// cannot be used as it is (not a database, damaged, another agent's, a
// link) is told once and passed over until it changes.
//
// Files are told apart by the date and time in their names, which the
// program wrote when it made them: the files' own dates say nothing (a
// backup put back with a copy command is newer than any copy).

#include <QDateTime>
#include <QList>
#include <QString>

namespace datalib {
class Database;
class itfProgress;
}  // namespace datalib

namespace startup {

enum class BesideKind {
    Copy,      // "<nome>.recupero-..."
    SetAside,  // "<nome>.precedente-..."
};

struct BesideFile {
    QString path;
    BesideKind kind = BesideKind::Copy;
    QDateTime made;  // from its name; invalid when its name holds none
    int rank = 0;    // among files of the same second ("-2", "-3" ...)
    // The file at the name as the system knows it now (the name itself, a
    // link not followed): it is "the same file" while this stays.
    QString identity;
    bool examined = false;
    // Why it cannot be used, one line in Italian; empty when it can.
    QString problem;
    bool passing = false;  // the cause passes: it is looked at again

    bool usable() const { return examined && problem.isEmpty(); }
    QString name() const;
};

// The program's files beside `file` (not their companions): the copies
// first, then the files set aside, each kind the one made last first. A
// copy of a copy ("...recupero-A.recupero-B") counts by its last date.
QList<BesideFile> FindFilesBeside(const QString& file);

// The file at the name as the system knows it now (BesideFile::identity);
// empty when nothing is there.
QString IdentityOf(const QString& path);

// Looks at the file without writing anything to it (see above) and tells
// why it cannot be used. The integrity check's progress goes to `progress`,
// which may stop it (a cause that passes).
void ExamineFileBeside(BesideFile& f, const QString& agent, const QString& password,
                       datalib::itfProgress* progress = nullptr);

// A file that cannot be used as it is: told once while it stays as it is.
bool ToldBefore(const BesideFile& f);
void RememberTold(const BesideFile& f);

// The files that cannot be used, one line each by name with the cause; the
// ones whose cause passes are looked at again at the next start.
QString FilesNotUsedText(const QList<BesideFile>& files);

// What the agent's database keeps of the files beside it whose orders it
// received, each by name as it was then: a file found again as it was is
// not compared again (an order the agent deleted since is not brought back).
// Read from the open database, or from the file at the name without writing
// to it (before it is opened).
QStringList BroughtInRecords(const datalib::Database& db);
QStringList BroughtInRecords(const QString& file);
bool BroughtInBefore(const QStringList& records, const BesideFile& f);
// Within the transaction that brought the orders in.
void RecordBroughtIn(datalib::Database& db, const BesideFile& f);

// How the file is named to the agent: "la copia di recupero "<nome>"" or
// "il file "<nome>"".
QString Described(const BesideFile& f);
// When it was made, " il <data> alle <ora>", empty when its name holds none.
QString WhenMade(const BesideFile& f);

}  // namespace startup
