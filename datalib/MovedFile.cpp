/*
 * Supports a database file that was removed, renamed or replaced under its name while open. idOf
 * identifies files by device and inode, so moveIfSame renames only the very file that was open,
 * and heldOpen reads the process's own descriptors to learn which files are held at the companion
 * names. freeNameBeside picks a name clear of a file and its companions, and copyInto writes
 * everything the open connection holds into a new file through SQLite's backup API, checks it and
 * raises DiskFull or Storage on failure. The remaining functions compose the Italian messages and
 * questions put to the agent.
 */
#include "datalib/MovedFile.h"

#include "datalib/Errors.h"
#include "platform/PrivateFiles.h"
#include "platform/SafeFile.h"

#include <sqlite3.h>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace datalib::movedfile {

namespace {

// valid marks a file that was found; every failed lookup returns the default, so two missing files
// compare equal to each other but never to a found one.
FileId idOfStat(const struct stat& st) {
    return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino), true};
}

}  // namespace

FileId idOf(const char* nativePath) {
    struct stat st {};
    // stat follows links, so a link at the name is identified by the file it points to.
    if (::stat(nativePath, &st) != 0) return {};
    return idOfStat(st);
}

FileId idOf(const QString& path) { return idOf(QFile::encodeName(path).constData()); }

std::vector<FileId> heldOpen(const QStringList& paths) {
    // One entry per path, each invalid until a descriptor is matched to it; when /proc cannot be
    // read they all stay invalid.
    std::vector<FileId> held(size_t(paths.size()));
#ifdef __linux__
    // The system names each open descriptor's file by the path it has now,
    // with every link followed (" (deleted)" after it once it has none).
    std::vector<QByteArray> names;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // Only the folder is made canonical, since the file itself may be gone; a folder that no
        // longer exists gives an empty path, and that path is never matched.
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        names.push_back(folder.isEmpty() ? QByteArray()
                                         : QFile::encodeName(folder + QLatin1Char('/') + info.fileName()));
    }
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return held;
    char link[PATH_MAX + 16];
    while (const dirent* entry = ::readdir(fds)) {
        // Skips "." and ".."; every other entry is named by a descriptor number.
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const ssize_t n = ::readlinkat(::dirfd(fds), entry->d_name, link, sizeof link);
        // readlinkat does not end the text with a null byte, and a result that fills the buffer
        // may be cut, so it is skipped rather than compared.
        if (n <= 0 || size_t(n) >= sizeof link) continue;
        const QByteArrayView target(link, n);
        for (size_t i = 0; i < names.size(); ++i) {
            struct stat st {};
            // A removed file's link ends in " (deleted)" and so never equals the name: a companion
            // taken from its name counts as not held. The first descriptor found for a path is the
            // one kept.
            if (held[i].valid || names[i].isEmpty() || target != names[i]) continue;
            // fstat on the descriptor gives the identity of the file actually held, which can
            // differ from the file a stat of the name finds now.
            if (::fstat(std::atoi(entry->d_name), &st) == 0) held[i] = idOfStat(st);
        }
    }
    ::closedir(fds);
#else
    // Without /proc each path gets the identity of the file now at the name.
    for (qsizetype i = 0; i < paths.size(); ++i) held[size_t(i)] = idOf(paths[i]);
#endif
    return held;
}

QString freeNameBeside(const QString& path, const QString& tag) {
    // The base has the form path.tag-yyyyMMdd-HHmmss; when it is taken, -2, -3 ... are appended in
    // turn.
    const QString base = path + QLatin1Char('.') + tag + QLatin1Char('-') +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base;
    // A name counts as taken when it or any of its companions exists, so the new database never
    // meets a log or shared memory left at that name.
    const auto taken = [](const QString& n) {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            if (platform::nameTaken(n + QLatin1String(suffix))) return true;
        return false;
    };
    for (int n = 2; taken(name); ++n) name = base + QLatin1Char('-') + QString::number(n);
    return name;
}

bool moveIfSame(const QString& path, const FileId& id, const QString& to) {
    // A missing file, an invalid id or another inode at the name refuses the move, so a file that
    // took the original's place is never renamed.
    if (!id.valid || idOf(path) != id) return false;
    // Not over a file that is there (the name was free a moment ago).
    return platform::renameNoReplace(path, to) == 0;
}

namespace {

// `full`: the disk had no room for it (SQLite's SQLITE_FULL, or ENOSPC from the
// system); the two kinds of codes are never compared with each other.
[[noreturn]] void refuseCopy(bool full, const QString& target, const QString& detail) {
    // Only the file name goes in the message; a full disk has its own number (DiskFull) and no
    // detail, every other cause gives Storage with the detail in parentheses.
    const QString name = QFileInfo(target).fileName();
    if (full)
        throw errors::make(
            errors::DiskFull,
            QStringLiteral("Spazio su disco esaurito: impossibile copiare il database nel file \"%1\".")
                .arg(name));
    throw errors::make(
        errors::Storage,
        QStringLiteral("Impossibile copiare il database nel file \"%1\" (%2).").arg(name, detail));
}

// The copy, open on its own connection; a failure takes the copy away.
class Copy {
  public:
    explicit Copy(const QString& target) : target_(target) {}
    // Closes the connection and, unless keep_ is set, removes the copy and its rollback journal,
    // so a copy that fails part way leaves nothing behind.
    ~Copy() {
        if (db_) sqlite3_close(db_);
        if (keep_) return;
        for (const char* suffix : {"", "-journal"}) QFile::remove(target_ + QLatin1String(suffix));
    }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    void make(sqlite3* source) {
        const QByteArray native = QFile::encodeName(target_);
        // O_EXCL creates the file only when no file is at the name, and 0600 keeps it private;
        // SQLite then opens the empty file as a new database.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int error = errno;
            // When the create fails, no file was made here, so keep_ stops the destructor from
            // removing whatever is at the name.
            keep_ = true;  // not ours
            // EDQUOT, a full quota, is reported as a full disk, like ENOSPC.
            refuseCopy(error == ENOSPC || error == EDQUOT, target_, platform::fileErrorCause(error));
        }
        ::close(fd);
        int rc =
            sqlite3_open_v2(native.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) fail(rc);
        sqlite3_backup* backup = sqlite3_backup_init(db_, "main", source, "main");
        if (!backup) fail(sqlite3_extended_errcode(db_));
        // -1 copies every page in one step; finish always runs so the backup object is freed, and
        // the step's result is judged before finish's.
        rc = sqlite3_backup_step(backup, -1);
        const int finished = sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE) fail(rc);
        if (finished != SQLITE_OK) fail(finished);
        // The copy is checked before it is kept: a failed check raises and the destructor removes
        // the file.
        check();
        rc = sqlite3_close(db_);
        // Cleared at once so the destructor does not close the handle again; a failed close still
        // counts as a failed copy.
        db_ = nullptr;
        if (rc != SQLITE_OK) fail(rc);
        // Only a copy that was made, checked and closed is kept.
        keep_ = true;
    }

  private:
    [[noreturn]] void fail(int rc) {
        // While the copy's connection exists its message is more precise; without it, the code's
        // generic text. Only SQLITE_FULL in the low byte reads as a full disk.
        const QString detail =
            db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
        refuseCopy((rc & 0xff) == SQLITE_FULL, target_, detail);
    }
    // A statement that cannot step yields no answer and the code's text becomes the detail; any
    // answer but "ok" refuses the copy.
    void check() {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &st, nullptr) != SQLITE_OK)
            fail(sqlite3_extended_errcode(db_));
        const int rc = sqlite3_step(st);
        const QString answer =
            rc == SQLITE_ROW ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))
                             : QString();
        sqlite3_finalize(st);
        if (answer != QLatin1String("ok"))
            refuseCopy(false, target_, answer.isEmpty() ? QString::fromUtf8(sqlite3_errstr(rc)) : answer);
    }

    QString target_;
    sqlite3* db_ = nullptr;
    bool keep_ = false;
};

}  // namespace

// A folder removed since the file was opened is made again with private rights. The temporary Copy
// owns the new file: its destructor runs also when make throws, and removes a partial copy.
void copyInto(sqlite3* source, const QString& target) {
    // A removed folder is made again: the copy goes where the agent's file was.
    if (!platform::makePrivatePath(QFileInfo(target).absolutePath()))
        refuseCopy(false, target, QStringLiteral("cartella non creata"));
    Copy(target).make(source);
}

// The file is named by its file name alone, as in every message here; "\r" separates lines.
QString movedText(const QString& file) {
    return QStringLiteral(
               "Il file del database \"%1\" è stato eliminato, rinominato o sostituito da un altro file "
               "mentre il programma lo teneva aperto: il programma non vi scrive più nulla.")
        .arg(QFileInfo(file).fileName());
}

QString logMovedText(const QString& file) {
    const QString name = QFileInfo(file).fileName();
    return QStringLiteral(
               "Il registro delle modifiche del database \"%1\" (il file \"%1-wal\") è stato eliminato o "
               "rinominato mentre il programma lo teneva aperto: il programma non scrive più nel "
               "database.")
        .arg(name);
}

namespace {

// The copy by its name when it lies beside the database, as every message
// names the program's files; by its path in another folder, where the agent
// has to find it.
QString copyNamed(const QString& copy, bool beside) {
    // A copy beside the database is named by its file name; one elsewhere by its full path, on a
    // line of its own.
    if (beside)
        return QStringLiteral(
                   "Tutti i dati che il programma teneva aperti sono stati copiati nel nuovo file \"%1\", "
                   "nella cartella del database.")
            .arg(QFileInfo(copy).fileName());
    return QStringLiteral(
               "Tutti i dati che il programma teneva aperti sono stati copiati nel nuovo file:\r%1")
        .arg(copy);
}

}  // namespace

// goesOn picks the ending: the program goes on working on the copy, or it was closed; both say the
// next start offers the copy.
QString copiedText(const QString& copy, bool goesOn) {
    return copyNamed(copy, true) +
           (goesOn
                ? QStringLiteral("\r\rIl programma ora lavora su questa copia; al prossimo avvio proporrà di "
                                 "usarla al posto del file originale.")
                : QStringLiteral("\r\rAl prossimo avvio il programma proporrà di usarla al posto del file "
                                 "originale."));
}

QString copiedAtCloseText(const QString& copy, const QString& file) {
    const QString folder = QFileInfo(file).absolutePath();
    // A copy in the database's own folder gets the beside text. Otherwise the agent is told, with
    // the database's folder by path, to move the copy there without renaming it before the next
    // start offers it.
    if (QFileInfo(copy).absolutePath() == folder) return copiedText(copy, false);
    return copyNamed(copy, false) +
           QStringLiteral(
               "\r\rAl prossimo avvio il programma non la cercherà in quella cartella: per riprendere i "
               "dati, spostare la copia, senza cambiarle nome, nella cartella del database:\r%1\rIl "
               "programma proporrà allora di usarla.")
               .arg(folder);
}

namespace {

// The keep-open choice shared by every question below.
QString keptOpen() { return QStringLiteral("il database non viene chiuso e resta aperto con tutti i dati"); }

}  // namespace

// An empty folder means the copy was tried beside the file; otherwise the chosen folder is named.
// The cause follows, then the choices: Yes retries beside the file, No leads to otherChoicesText,
// Cancel keeps the database open.
QString copyFailedText(const QString& cause, const QString& folder) {
    return (folder.isEmpty() ? QStringLiteral("Non è stato possibile copiarne i dati in un nuovo file. ")
                             : QStringLiteral("Non è stato possibile copiarne i dati nella cartella \"%1\". ")
                                   .arg(folder)) +
           cause +
           QStringLiteral(
               "\r\rI dati scritti dopo lo spostamento, compresi gli ordini confermati da allora, sono "
               "soltanto nel programma: il database resta aperto finché non ne è stata fatta una copia."
               "\r\rSì: ritenta la copia nella cartella del database (prima liberare spazio sul disco)."
               "\rNo: altre scelte (un'altra cartella per la copia, o la chiusura senza copia).\rAnnulla: ") +
           keptOpen() +
           QStringLiteral("; liberato spazio sul disco, chiudere di nuovo.\r\rRitentare la copia ?");
}

// Asked after No in copyFailedText: Yes asks for another folder, No leads to closeWithoutCopyText,
// Cancel keeps the database open.
QString otherChoicesText() {
    return QStringLiteral(
               "Sì: sceglie un'altra cartella per la copia dei dati.\rNo: chiude il database senza copia "
               "(prima viene detto che cosa andrà perso).\rAnnulla: ") +
           keptOpen() + QStringLiteral(".\r\rScegliere un'altra cartella per la copia ?");
}

// The last question: only Yes closes without a copy; No keeps the database open.
QString closeWithoutCopyText(const QString& file) {
    return QStringLiteral(
               "Chiudendo senza copia andranno persi tutti i dati scritti dopo lo spostamento del file "
               "\"%1\", compresi gli ordini confermati da allora: non si trovano in nessun altro file."
               "\r\rSì: chiude senza copia, e quei dati vanno persi.\rNo: ")
               .arg(QFileInfo(file).fileName()) +
           keptOpen() + QStringLiteral(".\r\rChiudere comunque senza copia ?");
}

QString copyFolderTitle() { return QStringLiteral("Cartella per la copia dei dati"); }

// For a file the program was making itself, the message says only that the operation did not
// complete.
QString workCopyMovedText(const QString& file) {
    return QStringLiteral(
               "Il file di lavoro \"%1\" è stato eliminato, rinominato o sostituito mentre il programma lo "
               "usava: l'operazione non è stata completata.")
        .arg(QFileInfo(file).fileName());
}

}  // namespace datalib::movedfile
