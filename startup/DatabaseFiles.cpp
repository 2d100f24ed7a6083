#include "startup/DatabaseFiles.h"

#include "core/RaiseError.h"
#include "datalib/MovedFile.h"
#include "datalib/ReadOnlyFile.h"
#include "platform/SafeFile.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace startup {

namespace {

// The folder's new names on the disk (a power cut keeps them).
void syncFolder(const QString& file) { platform::syncFolderOf(file); }

using platform::linkNoReplace;
using platform::noHardLinks;
using platform::renameNoReplace;
bool exists(const QString& path) { return platform::nameTaken(path); }

// The file at the name itself, a link not followed: device and inode.
struct Node {
    dev_t dev = 0;
    ino_t ino = 0;
    bool valid = false;
    bool operator==(const Node&) const = default;
};

Node nodeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return {st.st_dev, st.st_ino, true};
}

// The names of a set: the file, then its companions.
QStringList setSuffixes() {
    QStringList suffixes{QString()};
    for (const char* suffix : kDatabaseCompanions) suffixes << QLatin1String(suffix);
    return suffixes;
}

std::function<void(const QString&)>& moveObserver() {
    static std::function<void(const QString&)> observer;
    return observer;
}

void moveStep(const char* what, const QString& suffix) {
    if (moveObserver()) moveObserver()(QLatin1String(what) + suffix);
}

QString renameError(const QString& from, const QString& to, int why) {
    return QStringLiteral("Impossibile rinominare il file \"%1\" in \"%2\": %3.")
        .arg(QFileInfo(from).fileName(), QFileInfo(to).fileName(), platform::fileErrorCause(why));
}

// A set found under both names (some files under one, some under the other,
// some under both) comes back whole under `keep`: each file under `other`
// alone first gets its name under `keep` again, then the names under
// `other` of what is under `keep` too go. False when a file could not get
// its name back: then nothing goes.
bool settleToward(const QString& keep, const QString& other) {
    const QStringList suffixes = setSuffixes();
    for (const QString& suffix : suffixes)
        if (exists(other + suffix) && !exists(keep + suffix) &&
            linkNoReplace(other + suffix, keep + suffix) != 0)
            return false;
    syncFolder(keep);
    for (const QString& suffix : suffixes) {
        const Node there = nodeOf(other + suffix);
        if (there.valid && there == nodeOf(keep + suffix))
            ::unlink(QFile::encodeName(other + suffix).constData());
    }
    syncFolder(keep);
    return true;
}

// Where no file gets a second name: renamed one by one, the file first
// (each rename on the disk before the next).
bool renameOneByOne(const QString& from, const QString& to, const QStringList& members, QString* error) {
    for (const QString& suffix : members) {
        if (const int why = renameNoReplace(from + suffix, to + suffix); why != 0) {
            if (error) *error = renameError(from + suffix, to + suffix, why);
            return false;
        }
    }
    return true;
}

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
    QStringList members;
    for (const QString& suffix : setSuffixes())
        if (exists(from + suffix)) members << suffix;
    // Every file gets its new name beside the old one.
    QStringList linked;
    for (const QString& suffix : std::as_const(members)) {
        const int why = linkNoReplace(from + suffix, to + suffix);
        if (why == 0) {
            linked << suffix;
            moveStep("collegato", suffix);
            continue;
        }
        if (linked.isEmpty() && noHardLinks(why)) return renameOneByOne(from, to, members, error);
        for (const QString& done : std::as_const(linked)) ::unlink(QFile::encodeName(to + done).constData());
        syncFolder(to);
        if (error) *error = renameError(from + suffix, to + suffix, why);
        return false;
    }
    syncFolder(to);
    // Only now, the whole set under the new name on the disk, do the old names go.
    for (const QString& suffix : std::as_const(members)) {
        if (::unlink(QFile::encodeName(from + suffix).constData()) != 0 && errno != ENOENT) {
            const int why = errno;
            settleToward(from, to);
            if (error) *error = renameError(from + suffix, to + suffix, why);
            return false;
        }
        moveStep("staccato", suffix);
    }
    syncFolder(to);
    return true;
}

void UndoInterruptedMoves(const QString& file) {
    const QFileInfo info(file);
    const QStringList tags{info.fileName() + QStringLiteral(".precedente-"),
                           info.fileName() + QStringLiteral(".incompleto-")};
    QStringList asides;
    const QDir folder(info.absolutePath());
    for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (std::none_of(tags.begin(), tags.end(), [&](const QString& tag) { return entry.startsWith(tag); }))
            continue;
        QString base = entry;
        for (const char* suffix : kDatabaseCompanions)
            if (base.endsWith(QLatin1String(suffix))) base.chop(qsizetype(std::strlen(suffix)));
        if (!asides.contains(base)) asides << base;
    }
    for (const QString& base : std::as_const(asides)) {
        const QString aside = folder.filePath(base);
        bool shared = false, other = false;
        for (const QString& suffix : setSuffixes()) {
            const Node here = nodeOf(file + suffix), there = nodeOf(aside + suffix);
            if (here.valid && there.valid) (here == there ? shared : other) = true;
        }
        if (shared && !other) settleToward(file, aside);
    }
}

void SetMoveStepObserver(std::function<void(const QString& step)> observer) {
    moveObserver() = std::move(observer);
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
