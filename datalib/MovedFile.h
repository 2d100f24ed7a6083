#pragma once
// A database file that was removed, renamed or replaced under its name while
// it was open: what the connection needs to keep its data out of the file
// that now bears the name, and to copy everything it holds into a new file.

#include <QString>
#include <QStringList>

#include <vector>

struct sqlite3;

namespace datalib::movedfile {

// A file as the system knows it: device and inode, none when it is missing.
struct FileId {
    unsigned long long dev = 0, ino = 0;
    bool valid = false;
    bool operator==(const FileId&) const = default;
};
FileId idOf(const QString& path);
FileId idOf(const char* nativePath);

// The companion files of an open database (its log, its shared memory) as
// this process holds them open, found among its open descriptors: SQLite
// opens them itself, and a file at the name is not always one of them. For
// each path, the file held open at that name; none when no descriptor of
// the process is on the file that bears the name.
std::vector<FileId> heldOpen(const QStringList& paths);

// A name beside `path` that no file has yet, nor any of its companions
// ("-wal", "-shm", "-journal"): the name, `tag` and the date and
// time ("ZeltOrder_A1.recupero-20261213-0612"), with "-2", "-3" ... when
// that is taken too.
QString freeNameBeside(const QString& path, const QString& tag);

// Renames the file at `path` to `to` when it is still the file `id`; false
// when another file (or none) is at the name.
bool moveIfSame(const QString& path, const FileId& id, const QString& to);

// Copies the main database of `source` whole (SQLite's backup API) into a
// new file at `target`, created here and never over a file that is there
// (its folder is made again when it was removed), and checks the copy's
// integrity. No write transaction may be open on `source`. A failed copy
// leaves nothing behind and raises the library's error.
void copyInto(sqlite3* source, const QString& target);

// What the agent is told: the file and a copy beside it by their names, a
// copy in another folder by its path.
QString movedText(const QString& file);
// The log of the file removed or renamed (the file stayed).
QString logMovedText(const QString& file);
// The copy made beside the file, which the next start offers to take up.
// goesOn: the program goes on working on the copy (else it was closed).
QString copiedText(const QString& copy, bool goesOn = true);
// The copy made at close of `file`: beside it, or in another folder chosen
// (from where the agent takes it back beside the file).
QString copiedAtCloseText(const QString& copy, const QString& file);
// The questions of a close whose copy failed. Each one's Cancel (or No
// for the last), which is also its default and Esc, keeps the database open.
// The copy at close could not be made (`cause`; `folder` when one was
// chosen): Yes tries again beside the file, No asks otherChoicesText.
QString copyFailedText(const QString& cause, const QString& folder);
// Yes chooses another folder for the copy, No closes without a copy once
// closeWithoutCopyText is answered.
QString otherChoicesText();
// The warning before a close without a copy, what is lost: Yes closes.
QString closeWithoutCopyText(const QString& file);
// The title of the folder request for the copy.
QString copyFolderTitle();
// A work copy of the program's own (a file it was making) that went.
QString workCopyMovedText(const QString& file);

}  // namespace datalib::movedfile
