#pragma once
// Files read and written safely.
//
// Reading: a file that a layout or a received document names. Only a regular
// file is read, and only up to a size: a FIFO would block the program for
// ever, a device such as /dev/zero would never end, a folder has nothing to
// read. The check is made on the opened file itself, so that the name
// cannot be swapped for something else between the check and the read.
//
// Writing: a file is written whole or not at all (a copy beside it, moved
// onto the name once every byte is on the disk), and a write that fails says
// why in the agent's words, with the file's name.

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace platform {

// What a picture or a document read for a layout may weigh at most (64 MB).
inline constexpr qint64 kMaxReadFileBytes = qint64(64) * 1024 * 1024;

enum class ReadRefusal {
    Missing,     // no such file, or it cannot be opened
    NotRegular,  // a FIFO, a device, a socket or a folder
    TooLarge,    // more than the limit
    Reserved,    // one of the program's own files (see ReadFence)
};

// What a reader must never open for a caller that reads on someone else's
// behalf (a layout received from head office names its pictures and pages):
// the program's own files. Looked at on the opened file, where it really
// lies once every link is followed.
struct ReadFence {
    QStringList folders;           // nothing inside these folders, at any depth
    QStringList files;             // these files, under any name (the same file)
    QStringList namePrefixes;      // no file whose name starts so (any case)
    bool refuseDatabases = false;  // no database, journal or log of SQLite
};

struct ReadResult {
    std::optional<QByteArray> data;  // the contents, when read
    ReadRefusal refusal = ReadRefusal::Missing;
    // The reason in Italian ("... non è un file", "... supera i 64 MB").
    QString reason(const QString& shownName) const;
};

// Opens without waiting (a FIFO opens at once and is refused) and reads at
// most maxBytes; with a fence, refuses what lies behind it.
ReadResult readRegularFile(const QString& path, qint64 maxBytes = kMaxReadFileBytes,
                           const ReadFence* fence = nullptr);

// A name of the program's own for a file made beside `file` before it takes
// that name: hidden, and telling whose it is (".prezzi.csv.zelt-<random>.tmp",
// as FileWriter's; the name cut, with a fingerprint of it, where the
// folder's names are too short for all of it), and no file's when asked.
// What killed runs left at such names for the same file, and nobody holds
// (see NewFileLock), is removed first. The path.
QString newFilePathFor(const QString& file);

// Holds a file made at such a name for as long as it lives, so that no
// other writer of the same file takes it for one a killed run left.
class NewFileLock {
  public:
    explicit NewFileLock(const QString& path);
    ~NewFileLock();
    NewFileLock(const NewFileLock&) = delete;
    NewFileLock& operator=(const NewFileLock&) = delete;

  private:
    int fd_ = -1;
};

// Where a name leads once every link on the way is followed, as FileWriter
// follows it: the file that writing the name replaces, or makes. A name
// that would not reach the system as itself (a letter that could not be
// decoded, shown as U+FFFD, of a name in another encoding) leads nowhere:
// EILSEQ, with its cause.
struct LinkEnd {
    QString path;         // that file's name (no link at its end)
    bool exists = false;  // false: no file there yet
    int error = 0;        // the name leads nowhere a file can be written (a loop of links, ...)
    QString cause;        // why, when the errno alone would not say it
};
LinkEnd followLinksOf(const QString& name);

// True when anything is at the name, a link leading nowhere included.
bool nameTaken(const QString& path);
// Gives the file a second name, never over anything at `to` (a link at
// `from` is not followed): 0 or the errno.
int linkNoReplace(const QString& from, const QString& to);
// The errno of a second name the file system cannot give (FAT and the like).
bool noHardLinks(int why);

// Renames, and puts the folder's new names on the disk before it answers:
// a power cut after the answer cannot bring the old name back. A link at
// either name is renamed, not followed. 0 or the errno (for
// fileErrorCause); after a failure the names are as they were.
//
// Never over anything at `to` (EEXIST): in one step the system guards
// (RENAME_NOREPLACE), or where the file system lacks it, a second name
// given (which fails on a taken name) and then the old one taken away;
// never a look at the name before a rename. Where the file system has
// neither, nothing is renamed.
int renameNoReplace(const QString& from, const QString& to);
// Over the file at `to`, if any, in one step.
int renameReplacing(const QString& from, const QString& to);

// The steps by which the helpers here change names and put them on the
// disk, each told, before it is made, to a hook that the tests set (the
// paths as the system gets them; `other` empty for a step on one name; a
// folder's sync names the folder). The hook answers 0 to let the step run,
// or an errno that the step gives instead, without running: so a test
// plays a file system without a kind of rename, makes a name appear
// between two steps, and sees which folders reach the disk, and when.
enum class NameStep { RenameNoReplace, Rename, Link, Unlink, SyncFolder };
using NameStepHook = std::function<int(NameStep step, const QByteArray& path, const QByteArray& other)>;
void setNameStepHook(NameStepHook hook);

// Puts what was written into a file made by someone else (SQLite, which
// does not flush some of its copies) on the disk: 0 or the errno.
int syncFileToDisk(const QString& path);
// Puts the folder's names (a rename, a new link) on the disk, where a power
// cut keeps them.
void syncFolderOf(const QString& file);

// Why a file operation failed (an errno), in Italian: "Spazio su disco
// esaurito", "Accesso negato", "Il file è in uso", ... A number no disk is
// expected to give is told by its number and symbol.
QString fileErrorCause(int errorNumber);
// Why the system refused to replace the file at `path`: in a folder that
// everybody writes and whose sticky bit keeps each user's files from the
// others (as /tmp), that the file is another user's; else fileErrorCause.
QString replaceRefusalCause(const QString& path, int errorNumber);

// Writes a file whole. What is written goes into a new file beside the file
// (same folder, so same disk); commit() puts it on the disk and moves it onto
// the file, which until then keeps what it held. A failed write, a discard()
// or the end of the object without commit() removes the new file: no
// partial file is ever left behind. The name may lead through a chain of
// links: the file at its end is replaced and the links stay (a link to no
// file makes the file it names; a loop is refused). Only a file is replaced
// (a name that leads to a folder, a device or a queue is refused), and only
// under the name the caller sees (a name in another encoding is refused).
// An existing file keeps its permissions; a new one gets the usual ones, or
// the user's alone when asked. The new file's name tells whose it is
// (newFilePathFor); it is locked while the writer lives, and the next writer
// of the same file removes the one a killed run left.
class FileWriter : public QIODevice {
  public:
    explicit FileWriter(const QString& path, bool privateFile = false);
    ~FileWriter() override;
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Creates the new file; only QIODevice::WriteOnly (Text is ignored).
    bool open(OpenMode mode = WriteOnly) override;
    bool isSequential() const override { return true; }
    // Closing without commit() is throwing away (as at the end of the object).
    void close() override { discard(); }

    // A file that lives only while the program uses it (a page of a preview,
    // a document on its way to the printer) is not waited for to reach the
    // disk itself: what the system refuses to take is still told.
    void setTemporary(bool temporary) { temporary_ = temporary; }

    // Puts every byte on the disk and moves the new file onto the name.
    // False (the name untouched, the new file removed) when a write failed.
    bool commit();
    // Puts every byte on the disk and closes the new file without moving it:
    // it stays at newFilePath() (for a reader such as the print service)
    // until discard() or the end of the object.
    bool finishWriting();
    // Throws away what was written.
    void discard();

    const QString& fileName() const { return path_; }
    QString newFilePath() const;
    // The first failure: "Impossibile scrivere il file "...": <cause>", or empty.
    const QString& failure() const { return failure_; }
    // Its errno (0 when none).
    int failureNumber() const { return errno_; }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

  private:
    bool fail(int errorNumber, const QString& cause = QString());
    bool flushBuffer();
    bool endWriting();
    void releaseLock();

    QString path_;
    QByteArray target_;  // where it goes: the name, or the file its links lead to
    QByteArray temp_;    // the new file, beside it
    bool private_ = false;
    bool temporary_ = false;
    int fd_ = -1;
    int lock_ = -1;  // the new file's lock, held until it has its name or is gone
    int errno_ = 0;
    QString failure_;
    QByteArray buffer_;
};

}  // namespace platform
