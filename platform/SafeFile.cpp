#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

QString fileErrorCause(int errorNumber) {
    switch (errorNumber) {
        case ENOSPC:
        case EDQUOT:
            return QStringLiteral("Spazio su disco esaurito");
        case EACCES:
        case EPERM:
            return QStringLiteral("Accesso negato");
        case EROFS:
            return QStringLiteral("Il disco è di sola lettura");
        case ENOENT:
            return QStringLiteral("La cartella non esiste");
        case ENOTDIR:
            return QStringLiteral("Il percorso non è una cartella");
        case EISDIR:
            return QStringLiteral("Al suo posto c'è una cartella");
        case ENAMETOOLONG:
            return QStringLiteral("Il nome del file è troppo lungo");
        case EIO:
            return QStringLiteral("Errore di lettura o scrittura del disco");
        case EMFILE:
        case ENFILE:
            return QStringLiteral("Troppi file aperti");
        case EFBIG:
            return QStringLiteral("Il file supera la dimensione massima consentita");
        default:
            return QStringLiteral("Errore di sistema %1 (%2)")
                .arg(errorNumber)
                .arg(QString::fromLocal8Bit(std::strerror(errorNumber)));
    }
}

namespace {

// What the writer gathers before it writes: few large writes, not one per cell.
constexpr qsizetype kWriteChunk = 64 * 1024;

}  // namespace

FileWriter::FileWriter(const QString& path, bool privateFile) : path_(path), private_(privateFile) {}

FileWriter::~FileWriter() { discard(); }

bool FileWriter::open(OpenMode mode) {
    if (isOpen() || !(mode & WriteOnly) || (mode & ReadOnly)) return false;
    // A link is written through, as the agent sees it: the file it points at
    // is replaced.
    QString target = path_;
    const QFileInfo info(path_);
    if (info.isSymLink()) target = info.symLinkTarget();
    const QString folder = QFileInfo(target).absolutePath();
    const QString name = QFileInfo(target).fileName();
    struct stat existing {};
    const bool replaces = ::stat(QFile::encodeName(target).constData(), &existing) == 0;
    // Only a file is replaced: never a folder, a device or a queue that the
    // name (or a link) leads to.
    if (replaces && S_ISDIR(existing.st_mode)) return fail(EISDIR);
    if (replaces && !S_ISREG(existing.st_mode))
        return fail(ENODEV, QStringLiteral("Non è un file (un dispositivo o una coda)"));
    // A file the user may not write is not replaced behind his back.
    if (replaces && ::access(QFile::encodeName(target).constData(), W_OK) != 0) return fail(errno);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = folder + QStringLiteral("/.") + name + QLatin1Char('.') +
                                  QString::number(QRandomGenerator::global()->generate() & 0xffffff, 36);
        const int fd = ::open(QFile::encodeName(candidate).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, private_ ? 0600 : 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return fail(errno);
        fd_ = fd;
        temp_ = candidate;
        break;
    }
    if (fd_ < 0) return fail(EEXIST);
    if (replaces) ::fchmod(fd_, existing.st_mode & (private_ ? 0700 : 07777));
    target_ = target;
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
    if (::rename(QFile::encodeName(temp_).constData(), QFile::encodeName(target_).constData()) != 0) {
        fail(errno);
        discard();
        return false;
    }
    temp_.clear();
    QIODevice::close();
    return true;
}

void FileWriter::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.isEmpty()) ::unlink(QFile::encodeName(temp_).constData());
    temp_.clear();
    buffer_.clear();
    if (isOpen()) QIODevice::close();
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
    if (!temp_.isEmpty()) ::unlink(QFile::encodeName(temp_).constData());
    temp_.clear();
    buffer_.clear();
    return false;
}

}  // namespace platform
