#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace platform {

QString ReadResult::reason(const QString& shownName) const {
    switch (refusal) {
        case ReadRefusal::NotRegular:
            return QStringLiteral("Impossibile leggere ") + shownName +
                   QStringLiteral(": non è un file (una cartella, un dispositivo o una coda)");
        case ReadRefusal::TooLarge:
            return QStringLiteral("Impossibile leggere ") + shownName +
                   QStringLiteral(": il file supera i %1 MB").arg(kMaxReadFileBytes / (1024 * 1024));
        case ReadRefusal::Reserved:
            return QStringLiteral("Impossibile leggere ") + shownName +
                   QStringLiteral(
                       ": è un file riservato al programma (configurazione, archivi o copie di "
                       "scambio)");
        case ReadRefusal::Missing:
            break;
    }
    return QStringLiteral("File non trovato: ") + shownName;
}

namespace {

// Where the opened file really lies: the kernel's own name of the open file,
// so that neither a link nor a rename after the opening hides it.
QString realPathOf(int fd, const QString& opened) {
    char buffer[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer - 1);
    if (n > 0) return QFile::decodeName(QByteArray(buffer, n));
    return QFileInfo(opened).canonicalFilePath();
}

bool sameFile(const struct stat& opened, const QString& other) {
    struct stat st {};
    if (::stat(QFile::encodeName(other).constData(), &st) != 0) return false;
    return st.st_dev == opened.st_dev && st.st_ino == opened.st_ino;
}

bool insideFolder(const QString& real, const QString& folder) {
    QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty()) root = QDir::cleanPath(QDir(folder).absolutePath());
    if (root.isEmpty()) return false;
    if (real == root) return true;
    if (!root.endsWith(QLatin1Char('/'))) root += QLatin1Char('/');
    return real.startsWith(root);
}

// The first bytes of a database of SQLite, of its rollback journal and of
// its write-ahead log.
bool looksLikeDatabase(int fd) {
    unsigned char head[16] = {};
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    if (n >= 16 && std::memcmp(head, "SQLite format 3", 16) == 0) return true;
    static const unsigned char journal[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    if (n >= 8 && std::memcmp(head, journal, 8) == 0) return true;
    return n >= 4 && head[0] == 0x37 && head[1] == 0x7f && head[2] == 0x06 && (head[3] & 0xfe) == 0x82;
}

bool behindFence(int fd, const struct stat& st, const QString& opened, const ReadFence& fence) {
    const QString real = realPathOf(fd, opened);
    for (const QString& folder : fence.folders)
        if (!folder.isEmpty() && (real.isEmpty() || insideFolder(real, folder))) return true;
    for (const QString& file : fence.files)
        if (!file.isEmpty() && sameFile(st, file)) return true;
    const QString name = QFileInfo(real.isEmpty() ? opened : real).fileName();
    for (const QString& prefix : fence.namePrefixes)
        if (!prefix.isEmpty() && name.startsWith(prefix, Qt::CaseInsensitive)) return true;
    return fence.refuseDatabases && looksLikeDatabase(fd);
}

}  // namespace

ReadResult readRegularFile(const QString& path, qint64 maxBytes, const ReadFence* fence) {
    ReadResult result;
    if (path.isEmpty()) return result;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return result;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return result;
    if (!S_ISREG(st.st_mode)) {
        result.refusal = ReadRefusal::NotRegular;
        return result;
    }
    if (fence && behindFence(fd, st, path, *fence)) {
        result.refusal = ReadRefusal::Reserved;
        return result;
    }
    if (st.st_size > maxBytes) {
        result.refusal = ReadRefusal::TooLarge;
        return result;
    }
    // The file may grow while it is read: one byte past the limit says so.
    QByteArray data;
    data.resize(qsizetype(st.st_size) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == data.size()) {
            if (filled > maxBytes) {
                result.refusal = ReadRefusal::TooLarge;
                return result;
            }
            data.resize(std::min<qsizetype>(qsizetype(maxBytes) + 1, filled * 2 + 4096));
        }
        const ssize_t n = ::read(fd, data.data() + filled, std::size_t(data.size() - filled));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return result;
        if (n == 0) break;
        filled += n;
    }
    if (filled > maxBytes) {
        result.refusal = ReadRefusal::TooLarge;
        return result;
    }
    data.truncate(filled);
    result.data = std::move(data);
    return result;
}

// ---- Writing

namespace {

// The cause of a failed file operation, as the agent reads it, for every
// errno a file written, read, linked or moved can meet. Several numbers may
// share one cause.
struct ErrorCause {
    int number;
    const char* cause;  // UTF-8
};

constexpr ErrorCause kErrorCauses[] = {
    {ENOSPC, "Spazio su disco esaurito"},
    {EDQUOT, "Spazio su disco esaurito"},
    {EACCES, "Accesso negato"},
    {EPERM, "Accesso negato"},
    {EROFS, "Il disco è di sola lettura"},
    {ENOENT, "La cartella non esiste"},
    {ENOTDIR, "Il percorso non è una cartella"},
    {EISDIR, "Al suo posto c'è una cartella"},
    {ENAMETOOLONG, "Il nome del file è troppo lungo"},
    {EILSEQ, "Il nome contiene caratteri che il disco non accetta"},
    {ELOOP, "I collegamenti simbolici formano un ciclo o una catena troppo lunga"},
    {EBUSY, "Il file è in uso"},
    {ETXTBSY, "Il file è in uso"},
    {EXDEV, "Il file è su un altro dispositivo"},
    {EIO, "Errore di lettura o scrittura del disco"},
    {EUCLEAN, "Il disco è danneggiato e va controllato"},
    {EBADMSG, "Il disco è danneggiato e va controllato"},
    {EMFILE, "Troppi file aperti"},
    {ENFILE, "Troppi file aperti"},
    {EFBIG, "Il file supera la dimensione massima consentita"},
    {EOVERFLOW, "Il file è troppo grande per essere letto"},
    {EMLINK, "Il file ha troppi collegamenti"},
    {EEXIST, "Il file esiste già"},
    {ENOTEMPTY, "La cartella non è vuota"},
    {ENXIO, "Il dispositivo non è disponibile"},
    {ENODEV, "Il dispositivo non è disponibile"},
    {ENOMEDIUM, "Nessun disco nell'unità"},
    {ENOMEM, "Memoria insufficiente"},
    {EAGAIN, "Il file è momentaneamente occupato: riprovare"},
    {EINTR, "Operazione interrotta"},
    {EINVAL, "Operazione non ammessa su questo file o disco"},
    {EOPNOTSUPP, "Operazione non supportata dal disco"},
    {ENOSYS, "Operazione non supportata dal sistema"},
    {ESTALE, "Il file sul disco di rete non è più valido"},
    {ENOTCONN, "Il disco di rete non risponde"},
    {ETIMEDOUT, "Il disco di rete non risponde"},
    {EHOSTDOWN, "Il disco di rete non risponde"},
    {EHOSTUNREACH, "Il disco di rete non risponde"},
    {ENETDOWN, "Il disco di rete non risponde"},
    {ENETUNREACH, "Il disco di rete non risponde"},
    {ECONNRESET, "Il disco di rete non risponde"},
    {ECONNABORTED, "Il disco di rete non risponde"},
    {ECANCELED, "Operazione annullata"},
    {EBADF, "Il file non è aperto"},
};

}  // namespace

// ---- Names

namespace {

// The folder part of a name as written (no link in it resolved, no ".."
// taken away: the system resolves them as it walks, and a folder reached
// through a link may have another parent than the text says).
QByteArray folderOf(const QByteArray& name) {
    const qsizetype slash = name.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    if (slash == 0) return QByteArrayLiteral("/");
    return name.left(slash);
}

NameStepHook& nameStepHook() {
    static NameStepHook hook;
    return hook;
}

// The hook's answer for a step, 0 when none is set.
int told(NameStep step, const QByteArray& path, const QByteArray& other = {}) {
    const NameStepHook& hook = nameStepHook();
    return hook ? hook(step, path, other) : 0;
}

int answer(int result) { return result == 0 ? 0 : errno; }

void syncFolder(const QByteArray& folder) {
    if (told(NameStep::SyncFolder, folder) != 0) return;
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Both folders of a rename: the name gone from one is on the disk too.
void syncFoldersOf(const QByteArray& from, const QByteArray& to) {
    const QByteArray folder = folderOf(to);
    syncFolder(folder);
    if (folderOf(from) != folder) syncFolder(folderOf(from));
}

int linkBytes(const QByteArray& from, const QByteArray& to) {
    if (const int why = told(NameStep::Link, from, to)) return why;
    return answer(::linkat(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), 0));
}

int unlinkBytes(const QByteArray& path) {
    if (const int why = told(NameStep::Unlink, path)) return why;
    return answer(::unlink(path.constData()));
}

int renameNoReplaceBytes(const QByteArray& from, const QByteArray& to) {
    int why = told(NameStep::RenameNoReplace, from, to);
    if (why == 0)
        why = answer(::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE));
    // A file system without that kind of rename (a network disk) says
    // EINVAL: the new name is given as a second link, which the system
    // never gives over a taken name, and only once that is on the disk
    // does the old one go.
    if (why == EINVAL || why == ENOSYS || why == EOPNOTSUPP) {
        const int refused = why;
        why = linkBytes(from, to);
        if (noHardLinks(why)) return refused;
        if (why != 0) return why;
        syncFolder(folderOf(to));
        why = unlinkBytes(from);
        if (why != 0) {
            // The old name cannot go (a folder that may not be written):
            // no rename, the new name taken away again.
            ::unlink(to.constData());
            syncFolder(folderOf(to));
            return why;
        }
    }
    if (why == 0) syncFoldersOf(from, to);
    return why;
}

int renameReplacingBytes(const QByteArray& from, const QByteArray& to) {
    int why = told(NameStep::Rename, from, to);
    if (why == 0) why = answer(::rename(from.constData(), to.constData()));
    if (why == 0) syncFoldersOf(from, to);
    return why;
}

}  // namespace

bool nameTaken(const QString& path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); }

int linkNoReplace(const QString& from, const QString& to) {
    return linkBytes(QFile::encodeName(from), QFile::encodeName(to));
}

bool noHardLinks(int why) { return why == EPERM || why == EOPNOTSUPP || why == ENOSYS; }

int renameNoReplace(const QString& from, const QString& to) {
    return renameNoReplaceBytes(QFile::encodeName(from), QFile::encodeName(to));
}

int renameReplacing(const QString& from, const QString& to) {
    return renameReplacingBytes(QFile::encodeName(from), QFile::encodeName(to));
}

void setNameStepHook(NameStepHook hook) { nameStepHook() = std::move(hook); }

int syncFileToDisk(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int why = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return why;
}

void syncFolderOf(const QString& file) { syncFolder(QFile::encodeName(QFileInfo(file).absolutePath())); }

QString fileErrorCause(int errorNumber) {
    for (const ErrorCause& row : kErrorCauses)
        if (row.number == errorNumber) return QString::fromUtf8(row.cause);
    // A number no disk is expected to give: told by its number and its
    // symbol (EOWNERDEAD), which support can look up; never in English.
    const char* symbol = ::strerrorname_np(errorNumber);
    return symbol ? QStringLiteral("Errore di sistema %1 (%2)").arg(errorNumber).arg(QLatin1String(symbol))
                  : QStringLiteral("Errore di sistema %1").arg(errorNumber);
}

namespace {

// What the writer gathers before it writes: few large writes, not one per cell.
constexpr qsizetype kWriteChunk = 64 * 1024;

// As many links as the system itself follows for one name.
constexpr int kMaxLinks = 40;

QByteArray joined(const QByteArray& folder, const QByteArray& name) {
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// The file that a name really leads to, once every link on the way is
// followed: the file that gets written.
struct RealFile {
    QByteArray path;      // its name (no link)
    bool exists = false;  // false: the name, or the last link, leads to no file yet
    struct stat st {};    // when it exists
    int error = 0;        // the name leads nowhere a file can be written
    QString cause;        // when the errno alone would not say why
};

// Why a folder that everybody may write refuses: its sticky bit keeps
// each user's files (or links) from the others.
QString sharedFolderCause(bool file) {
    return QStringLiteral(
               "La cartella è comune a più utenti e protegge i file di ciascuno: %1 è di un altro utente")
        .arg(file ? QStringLiteral("il file") : QStringLiteral("il collegamento"));
}

// True when the system refused to replace or remove `file` (whose details
// are `st`) because its folder's sticky bit keeps it for its owner: the
// file is neither the user's nor the folder owner's.
bool keptByStickyFolder(const QByteArray& file, const struct stat& st) {
    struct stat folder {};
    if (::stat(folderOf(file).constData(), &folder) != 0) return false;
    const uid_t user = ::geteuid();
    return (folder.st_mode & S_ISVTX) && st.st_uid != user && folder.st_uid != user;
}

// The cause of a refusal (EACCES, EPERM) to replace `file`.
QString replaceRefusal(const QByteArray& file, int errorNumber) {
    struct stat st {};
    if ((errorNumber == EACCES || errorNumber == EPERM) && ::lstat(file.constData(), &st) == 0 &&
        keptByStickyFolder(file, st))
        return sharedFolderCause(true);
    return QString();
}

// A link in a folder that everybody may write and only the owner of an
// entry may remove (as /tmp) is followed only when it is the user's own, or
// the folder's owner's: another user cannot lead the agent's writing onto a
// file of his. The system guards its own opening so; this writer replaces
// the file by name and has to look for itself.
bool planted(const QByteArray& link, const struct stat& linkSt) {
    struct stat folder {};
    if (::stat(folderOf(link).constData(), &folder) != 0) return false;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return shared && linkSt.st_uid != ::geteuid() && linkSt.st_uid != folder.st_uid;
}

RealFile followLinks(const QByteArray& name) {
    RealFile real;
    real.path = name;
    for (int hop = 0;; ++hop) {
        if (::lstat(real.path.constData(), &real.st) != 0) {
            if (errno != ENOENT) real.error = errno;
            return real;  // no file there (yet): one is made
        }
        if (!S_ISLNK(real.st.st_mode)) {
            real.exists = true;
            return real;
        }
        if (hop == kMaxLinks) {
            real.error = ELOOP;
            return real;
        }
        if (planted(real.path, real.st)) {
            real.error = EACCES;
            real.cause = sharedFolderCause(false);
            return real;
        }
        QByteArray target(qsizetype(std::max<off_t>(real.st.st_size, 0)) + 1, '\0');
        ssize_t n = -1;
        for (;;) {
            n = ::readlink(real.path.constData(), target.data(), std::size_t(target.size()));
            if (n < 0 || n < target.size()) break;
            target.resize(target.size() * 2);  // grew since it was looked at
        }
        if (n < 0) {
            real.error = errno;
            return real;
        }
        target.truncate(n);
        real.path = target.startsWith('/') ? target : joined(folderOf(real.path), target);
    }
}

// ---- New files beside the file they are for
//
// ".<name>.zelt-<8 letters or digits>.tmp": hidden, and telling whose it
// is. Where the folder's names are too short for that (a name near the
// system's 255 bytes), the name is cut, never inside a letter, and a
// fingerprint of the whole name follows it ("~1a2b3c4d").

constexpr char kNewFileTag[] = ".zelt-";
constexpr char kNewFileEnd[] = ".tmp";
constexpr qsizetype kRandomLetters = 8;
constexpr const char* kSqliteCompanions[] = {"-journal", "-wal", "-shm"};

qsizetype longestName(const QByteArray& folder) {
    const long most = ::pathconf(folder.constData(), _PC_NAME_MAX);
    return most > 0 ? qsizetype(most) : 255;
}

// FNV-1a: the same fingerprint in every run and every program.
quint32 fingerprint(const QByteArray& bytes) {
    quint32 hash = 2166136261u;
    for (const char c : bytes) hash = (hash ^ quint8(c)) * 16777619u;
    return hash;
}

// What a new file's name starts with, for the file `name` in `folder`.
QByteArray newFilePrefix(const QByteArray& folder, const QByteArray& name) {
    const qsizetype room = longestName(folder) - 1 - qsizetype(sizeof kNewFileTag - 1) - kRandomLetters -
                           qsizetype(sizeof kNewFileEnd - 1);
    QByteArray part = name;
    if (part.size() > room) {
        const QByteArray print = '~' + QByteArray::number(fingerprint(name), 16).rightJustified(8, '0');
        qsizetype cut = std::max<qsizetype>(0, room - print.size());
        while (cut > 0 && (quint8(name[cut]) & 0xc0) == 0x80) --cut;  // not inside a letter
        part = name.left(cut) + print;
    }
    return '.' + part + kNewFileTag;
}

QByteArray newFileName(const QByteArray& prefix) {
    const quint64 number = QRandomGenerator::global()->generate64() % 2821109907456ULL;  // 36^8
    return prefix + QByteArray::number(number, 36).rightJustified(kRandomLetters, '0') + kNewFileEnd;
}

// True for a name newFileName gives with `prefix`.
bool isNewFileName(const QByteArray& entry, const QByteArray& prefix) {
    const qsizetype end = sizeof kNewFileEnd - 1;
    if (entry.size() != prefix.size() + kRandomLetters + end || !entry.startsWith(prefix) ||
        !entry.endsWith(kNewFileEnd))
        return false;
    for (qsizetype i = prefix.size(); i < prefix.size() + kRandomLetters; ++i)
        if (!std::isdigit(quint8(entry[i])) && !std::islower(quint8(entry[i]))) return false;
    return true;
}

// A new file is locked from its making until it has its name or is
// removed: a file at such a name that nobody holds locked was left by a
// run killed while it wrote. (Where the file system has no locks, nothing
// is taken for left.)
bool lockNewFile(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

bool sameNode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the new files that killed runs left in `folder` for the file
// whose new files' names start with `prefix`, each with what SQLite may
// have left beside it; never one that a writer still holds.
void removeLeftNewFiles(const QByteArray& folder, const QByteArray& prefix) {
    const int at = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) return;
    QList<QByteArray> left;
    if (DIR* dir = ::fdopendir(::fcntl(at, F_DUPFD_CLOEXEC, 0))) {
        while (const dirent* entry = ::readdir(dir))
            if (isNewFileName(QByteArray(entry->d_name), prefix)) left << QByteArray(entry->d_name);
        ::closedir(dir);
    }
    for (const QByteArray& name : std::as_const(left)) {
        const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        int fd = ::openat(at, name.constData(), O_RDONLY | flags);
        if (fd < 0 && errno == EACCES) fd = ::openat(at, name.constData(), O_WRONLY | flags);
        if (fd < 0) continue;
        struct stat held {
        }, named{};
        // Locked here, then still the file at the name: nobody else's now.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && lockNewFile(fd) &&
            ::fstatat(at, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameNode(held, named) &&
            ::unlinkat(at, name.constData(), 0) == 0) {
            for (const char* suffix : kSqliteCompanions) ::unlinkat(at, (name + suffix).constData(), 0);
        }
        ::close(fd);
    }
    ::close(at);
}

// Makes a new file for `file` beside it, locked: the descriptor (or -1,
// errno set) and its path in *made.
int makeNewFile(const QByteArray& file, mode_t mode, QByteArray* made) {
    const QByteArray folder = folderOf(file);
    const QByteArray prefix = newFilePrefix(folder, file.mid(file.lastIndexOf('/') + 1));
    removeLeftNewFiles(folder, prefix);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = joined(folder, newFileName(prefix));
        const int fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return -1;
        // Locked, and still at its name: another writer that took it for a
        // left file meanwhile holds the lock, or removed it already.
        struct stat held {
        }, named{};
        const bool locked = lockNewFile(fd) || (errno != EWOULDBLOCK && errno != EINTR);
        if (locked && ::fstat(fd, &held) == 0 && ::lstat(candidate.constData(), &named) == 0 &&
            sameNode(held, named)) {
            *made = candidate;
            return fd;
        }
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// The name of a path as it will be given to the system comes back as
// itself: no letter that decoding could not read (U+FFFD, as a name in
// another encoding shows on an old share or stick, unless a file or folder
// is really named with it), no half of a pair.
bool faithfulName(const QString& path) {
    if (QFile::decodeName(QFile::encodeName(path)) != path) return false;
    for (qsizetype at = path.indexOf(QChar::ReplacementCharacter); at >= 0;
         at = path.indexOf(QChar::ReplacementCharacter, at + 1)) {
        qsizetype end = path.indexOf(QLatin1Char('/'), at);
        if (end < 0) end = path.size();
        struct stat st {};
        if (::lstat(QFile::encodeName(path.left(end)).constData(), &st) != 0) return false;
        at = end;
    }
    return true;
}

QString unfaithfulNameCause() {
    return QStringLiteral(
        "Il nome contiene lettere scritte in un'altra codifica (mostrate come \"\uFFFD\"), che il "
        "programma non sa riprodurre: rinominare il file o la cartella, o scegliere un altro nome");
}

}  // namespace

LinkEnd followLinksOf(const QString& name) {
    if (!faithfulName(name)) return {name, false, EILSEQ, unfaithfulNameCause()};
    const RealFile real = followLinks(QFile::encodeName(name));
    return {QFile::decodeName(real.path), real.exists, real.error, real.cause};
}

QString newFilePathFor(const QString& file) {
    const QByteArray at = QFile::encodeName(file);
    const QByteArray folder = folderOf(at);
    const QByteArray prefix = newFilePrefix(folder, at.mid(at.lastIndexOf('/') + 1));
    removeLeftNewFiles(folder, prefix);
    for (;;) {
        const QByteArray candidate = joined(folder, newFileName(prefix));
        struct stat st {};
        // Taken: another one. Anything else (none there, a folder not
        // readable) is for the file's making to find.
        if (::lstat(candidate.constData(), &st) != 0) return QFile::decodeName(candidate);
    }
}

NewFileLock::NewFileLock(const QString& path) {
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ >= 0) lockNewFile(fd_);
}

NewFileLock::~NewFileLock() {
    if (fd_ >= 0) ::close(fd_);
}

QString replaceRefusalCause(const QString& path, int errorNumber) {
    const QString cause = replaceRefusal(QFile::encodeName(path), errorNumber);
    return cause.isEmpty() ? fileErrorCause(errorNumber) : cause;
}

FileWriter::FileWriter(const QString& path, bool privateFile) : path_(path), private_(privateFile) {}

FileWriter::~FileWriter() { discard(); }

QString FileWriter::newFilePath() const { return QFile::decodeName(temp_); }

bool FileWriter::open(OpenMode mode) {
    if (isOpen() || !(mode & WriteOnly) || (mode & ReadOnly)) return false;
    // A name read in another encoding is not written under a name of its
    // own beside the file it shows.
    if (!faithfulName(path_)) return fail(EILSEQ, unfaithfulNameCause());
    // A link is written through, as the agent sees it: the file at the end
    // of the chain is replaced, the links stay as they are. A link that
    // leads to no file makes the file it names.
    const RealFile real = followLinks(QFile::encodeName(path_));
    if (real.error) return fail(real.error, real.cause);
    const QByteArray folder = folderOf(real.path);
    const QByteArray name = real.path.mid(real.path.lastIndexOf('/') + 1);
    if (name.isEmpty() || name == "." || name == "..") return fail(EISDIR);
    // Only a file is replaced: never a folder, a device or a queue that the
    // name (or a link) leads to.
    if (real.exists && S_ISDIR(real.st.st_mode)) return fail(EISDIR);
    if (real.exists && !S_ISREG(real.st.st_mode))
        return fail(ENODEV, QStringLiteral("Non è un file (un dispositivo o una coda)"));
    // A file the user may not write is not replaced behind his back.
    if (real.exists && ::access(real.path.constData(), W_OK) != 0) {
        const int why = errno;
        return fail(why, replaceRefusal(real.path, why));
    }
    // The new file is made beside the real one (the same folder, so the same
    // disk), and the move onto it is a rename. What a killed write of the
    // same file left there goes first.
    const int fd = makeNewFile(real.path, private_ ? 0600 : 0666, &temp_);
    if (fd < 0) return fail(errno);
    fd_ = fd;
    // The lock lives until the file has its name or is removed, past the
    // end of the writing (a file left for a reader).
    lock_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (lock_ < 0) return fail(errno);
    if (real.exists) ::fchmod(fd_, real.st.st_mode & (private_ ? 0700 : 07777));
    target_ = real.path;
    errno_ = 0;
    failure_.clear();
    return QIODevice::open(WriteOnly | Unbuffered);
}

qint64 FileWriter::writeData(const char* data, qint64 size) {
    if (fd_ < 0) return -1;
    buffer_.append(data, qsizetype(size));
    if (buffer_.size() >= kWriteChunk && !flushBuffer()) return -1;
    return size;
}

bool FileWriter::flushBuffer() {
    const char* p = buffer_.constData();
    qsizetype left = buffer_.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, std::size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno);
        p += n;
        left -= n;
    }
    buffer_.clear();
    return true;
}

bool FileWriter::endWriting() {
    if (fd_ < 0) return false;  // never opened, or already failed
    if (!flushBuffer()) return false;
    // Some disks tell that they are full only when the data go to them.
    if (!temporary_ && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return fail(errno);
    return true;
}

bool FileWriter::finishWriting() {
    if (!endWriting()) {
        discard();
        return false;
    }
    QIODevice::close();
    return true;
}

bool FileWriter::commit() {
    if (!endWriting()) {
        discard();
        return false;
    }
    if (const int why = renameReplacingBytes(temp_, target_); why != 0) {
        fail(why, replaceRefusal(target_, why));
        discard();
        return false;
    }
    temp_.clear();
    releaseLock();
    QIODevice::close();
    return true;
}

void FileWriter::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.isEmpty()) ::unlink(temp_.constData());
    temp_.clear();
    releaseLock();
    buffer_.clear();
    if (isOpen()) QIODevice::close();
}

void FileWriter::releaseLock() {
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
}

bool FileWriter::fail(int errorNumber, const QString& cause) {
    if (errno_ == 0) {
        errno_ = errorNumber;
        failure_ =
            QStringLiteral("Impossibile scrivere il file \"%1\": %2")
                .arg(QDir::toNativeSeparators(path_), cause.isEmpty() ? fileErrorCause(errorNumber) : cause);
        setErrorString(failure_);
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.isEmpty()) ::unlink(temp_.constData());
    temp_.clear();
    releaseLock();
    buffer_.clear();
    return false;
}

}  // namespace platform
