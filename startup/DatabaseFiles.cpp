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

// The names of a set present at `from`: the file, then its companions.
QStringList membersOf(const QString& from) {
    QStringList members;
    for (const QString& suffix : setSuffixes())
        if (exists(from + suffix)) members << suffix;
    return members;
}

// Why a set could not get its second name: the errno, the member it failed
// on, and whether no member had got it yet.
struct LinkFailure {
    int why = 0;
    QString suffix;
    bool first = false;
};

// Every file of the set gets its name under `to` beside its own, and the
// folder's new names go to the disk. On a failure the names given are taken
// back: the set is as it was.
LinkFailure linkSet(const QString& from, const QString& to, const QStringList& members) {
    QStringList linked;
    for (const QString& suffix : members) {
        const int why = linkNoReplace(from + suffix, to + suffix);
        if (why == 0) {
            linked << suffix;
            moveStep("collegato", suffix);
            continue;
        }
        for (const QString& done : std::as_const(linked)) ::unlink(QFile::encodeName(to + done).constData());
        if (!linked.isEmpty()) syncFolder(to);
        return {why, suffix, linked.isEmpty()};
    }
    syncFolder(to);
    return {};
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
    const QStringList members = membersOf(from);
    // Every file gets its new name beside the old one.
    if (const LinkFailure failed = linkSet(from, to, members); failed.why != 0) {
        if (failed.first && noHardLinks(failed.why)) return renameOneByOne(from, to, members, error);
        if (error) *error = renameError(from + failed.suffix, to + failed.suffix, failed.why);
        return false;
    }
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

bool SwapIntoName(const QString& copy, const QString& file, const QString& aside, QString* error) {
    const auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    const QString copyName = QFileInfo(copy).fileName();
    const QString name = QFileInfo(file).fileName();
    if (!exists(file)) {
        if (HasCompanions(file))
            return fail(QStringLiteral("Accanto al nome \"%1\" ci sono ancora i file di appoggio di un altro "
                                       "database: il file \"%2\" non prende quel nome.")
                            .arg(name, copyName));
        return MoveDatabaseFiles(copy, file, error);
    }
    if (HasCompanions(copy))
        return fail(QStringLiteral("Il file \"%1\" non è stato chiuso del tutto: non prende il nome \"%2\".")
                        .arg(copyName, name));
    const QStringList members = membersOf(file);
    // Every file of the set gets its name under `aside` beside its own.
    if (const LinkFailure failed = linkSet(file, aside, members); failed.why != 0) {
        if (!failed.first || !noHardLinks(failed.why))
            return fail(renameError(file + failed.suffix, aside + failed.suffix, failed.why));
        // Renamed away one by one, then the copy takes the free name.
        if (!MoveDatabaseFiles(file, aside, error)) return false;
        if (MoveDatabaseFiles(copy, file, error)) return true;
        MoveDatabaseFiles(aside, file, nullptr);
        return false;
    }
    // No companion of the file stays at the name, where the copy would be
    // read with it; each is under `aside` too.
    for (const QString& suffix : std::as_const(members)) {
        if (suffix.isEmpty()) continue;
        if (::unlink(QFile::encodeName(file + suffix).constData()) != 0 && errno != ENOENT) {
            const int why = errno;
            settleToward(file, aside);
            return fail(renameError(file + suffix, aside + suffix, why));
        }
        moveStep("staccato", suffix);
    }
    syncFolder(file);
    // The copy over the file, in one step.
    if (const int why = platform::renameReplacing(copy, file); why != 0) {
        settleToward(file, aside);
        return fail(QStringLiteral("Impossibile dare al file \"%1\" il nome \"%2\": %3.")
                        .arg(copyName, name, platform::fileErrorCause(why)));
    }
    moveStep("rinominato", QString());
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
