#include "startup/DatabaseFiles.h"

#include "core/RaiseError.h"
#include "datalib/MovedFile.h"
#include "datalib/ReadOnlyFile.h"
#include "platform/SafeFile.h"

#include <fcntl.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>

namespace startup {

namespace {

// Renames without ever replacing a file at the target: 0 or the errno.
int renameNoReplace(const QString& from, const QString& to) {
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without that kind of rename.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) return EEXIST;
    return ::rename(f.constData(), t.constData()) == 0 ? 0 : errno;
}

// The folder's new names on the disk (a power cut keeps them).
void syncFolder(const QString& file) {
    const int fd = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool exists(const QString& path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); }

}  // namespace

void RemoveDatabaseFiles(const QString& file) {
    QFile::remove(file);
    for (const char* suffix : kDatabaseCompanions) QFile::remove(file + QLatin1String(suffix));
}

bool HasCompanions(const QString& file) {
    for (const char* suffix : kDatabaseCompanions)
        if (exists(file + QLatin1String(suffix))) return true;
    return false;
}

bool AnyDatabaseFile(const QString& file) { return exists(file) || HasCompanions(file); }

bool MoveDatabaseFiles(const QString& from, const QString& to, QString* error) {
    // The file first: a stop half-way leaves no companion of it beside
    // another file that takes its name.
    QStringList suffixes{QString()};
    for (const char* suffix : kDatabaseCompanions) suffixes << QLatin1String(suffix);
    bool moved = true;
    for (const QString& suffix : suffixes) {
        if (!exists(from + suffix)) continue;
        if (const int why = renameNoReplace(from + suffix, to + suffix); why != 0) {
            if (error)
                *error = QStringLiteral("Impossibile rinominare il file \"%1\" in \"%2\": %3.")
                             .arg(QFileInfo(from + suffix).fileName(), QFileInfo(to + suffix).fileName(),
                                  platform::fileErrorCause(why));
            moved = false;
            break;
        }
    }
    syncFolder(to);
    return moved;
}

void SetAsideOrphanCompanions(const QString& file) {
    if (exists(file) || !HasCompanions(file)) return;
    MoveDatabaseFiles(file, datalib::movedfile::freeNameBeside(file, QStringLiteral("precedente")), nullptr);
}

QString ProvisionalName(const QString& file) { return file + QStringLiteral(".preparazione"); }

void RemoveLeftProvisional(const QString& file) { RemoveDatabaseFiles(ProvisionalName(file)); }

void GiveAgentName(const QString& from, const QString& file) {
    const QString name = QFileInfo(file).fileName();
    const QString fromName = QFileInfo(from).fileName();
    // A log still beside it holds what the file does not: it is not whole.
    if (HasCompanions(from)) {
        QStringList beside;
        for (const char* suffix : kDatabaseCompanions)
            if (exists(from + QLatin1String(suffix)))
                beside << QStringLiteral("il suo \"%1\"").arg(QLatin1String(suffix));
        const QString listed = beside.size() == 1
                                   ? beside[0]
                                   : beside.mid(0, beside.size() - 1).join(QStringLiteral(", ")) +
                                         QStringLiteral(" e ") + beside.last();
        core::RaiseGenericError(
            "DATABASE", QStringLiteral("Il file \"%1\" non è stato chiuso del tutto (ha ancora accanto "
                                       "%2): non prende il nome \"%3\".")
                            .arg(fromName, listed, name));
    }
    // Nothing of another database may be read with it at its new name.
    if (HasCompanions(file))
        core::RaiseGenericError(
            "DATABASE", QStringLiteral("Accanto al nome \"%1\" ci sono ancora i file di appoggio di un "
                                       "altro database: il file \"%2\" non prende quel nome.")
                            .arg(name, fromName));
    if (const int why = renameNoReplace(from, file); why != 0)
        core::RaiseGenericError("DATABASE",
                                QStringLiteral("Impossibile dare al file \"%1\" il nome \"%2\": %3.")
                                    .arg(fromName, name, platform::fileErrorCause(why)));
    syncFolder(file);
}

QString SetAsideUnfinishedStart(const QString& file) {
    if (!QFileInfo(file).isFile()) return {};
    {
        datalib::ReadOnlyFile peek(file);
        const QStringList mark = peek.column(QStringLiteral(
            "SELECT Valore FROM ParametriSistema WHERE Nome = 'AvvioIncompleto' COLLATE NOCASE"));
        if (mark.value(0) != QLatin1String("1")) return {};
    }
    const QString aside = datalib::movedfile::freeNameBeside(file, QStringLiteral("incompleto"));
    MoveDatabaseFiles(file, aside, nullptr);
    return exists(file) ? QString() : aside;
}

}  // namespace startup
