/*
 * Finds the program's rescue copies and set-aside files beside the agent's database, orders them,
 * examines each without writing to it, and keeps two records keyed by file name and identity.
 * FindFilesBeside builds each BesideFile with its stamp and identity; ExamineFileBeside fills its
 * problem and whether that passes. The settings store remembers lasting problems already told, and
 * the database remembers files whose orders were brought in. Both compare the same identity
 * string, so a file rewritten or replaced at its name counts as new to both.
 */
#include "startup/FilesBeside.h"

#include "datalib/Database.h"
#include "datalib/FileExamination.h"
#include "datalib/ReadOnlyFile.h"
#include "platform/SafeFile.h"
#include "platform/SettingsStore.h"
#include "startup/DatabaseFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>

namespace startup {

namespace {

// These two tags must stay in step with the alternatives in stampOf's pattern, or found files get
// no date.
const QString kCopyTag = QStringLiteral(".recupero-");
const QString kAsideTag = QStringLiteral(".precedente-");
// The files told once as they are: file name = identity.
const QString kToldSection = QStringLiteral("FileAccantoNonUsati");
// In the agent's database: one line per file brought in, "<name>\t<identity>".
const QString kBroughtParam = QStringLiteral("FileAccantoRiportati");

// Left as constructed (invalid time, rank 0) when the name holds no stamp.
struct Stamp {
    QDateTime made;
    int rank = 0;
};

// When it was made, and its place among files of the same second, from the
// last date and time in its name.
Stamp stampOf(const QString& name) {
    // The final $ makes the match the last stamp in the name, so a copy of a copy is dated by its
    // own suffix; a four-digit time is read without seconds.
    static const QRegularExpression pattern(
        QStringLiteral("\\.(?:recupero|precedente)-(\\d{8})-(\\d{6}|\\d{4})(?:-(\\d+))?$"));
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch()) return {};
    const QString time = m.captured(2);
    Stamp s;
    s.made = QDateTime(
        QDate::fromString(m.captured(1), QStringLiteral("yyyyMMdd")),
        QTime::fromString(time, time.size() == 6 ? QStringLiteral("HHmmss") : QStringLiteral("HHmm")));
    // A name with no "-n" ranks 1, so within one second "-3" sorts before "-2", which sorts before
    // the unsuffixed file.
    s.rank = m.captured(3).isEmpty() ? 1 : m.captured(3).toInt();
    return s;
}

// The name itself as the system knows it: a file made later under the name
// (even on the same inode, given again once freed) has another time of change.
QString identity(const QString& path) {
    // lstat does not follow a link, so the identity is the link's own; empty when nothing is at
    // the name.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return QStringLiteral("%1:%2:%3:%4.%5")
        .arg(st.st_dev)
        .arg(st.st_ino)
        .arg(st.st_size)
        .arg(st.st_mtim.tv_sec)
        .arg(st.st_mtim.tv_nsec);
}

// Used to skip the companions of files beside, which are never listed as files of their own.
bool isCompanion(const QString& name) {
    return std::any_of(std::begin(kDatabaseCompanions), std::end(kDatabaseCompanions),
                       [&](const char* suffix) { return name.endsWith(QLatin1String(suffix)); });
}

// Doubles each single quote so the text stays one SQL literal: a'b becomes 'a''b'.
QString quoted(const QString& text) {
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

// Why the file at the name is not one the program could have made: empty
// when it is a regular file of the folder; `passing` when the cause passes.
QString nodeProblem(const QString& path, bool* passing) {
    // Lasting problems are link, folder, other non-regular node and empty file; only a failed
    // lstat or open sets *passing.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        *passing = true;
        return QStringLiteral("non si può leggere: %1").arg(platform::fileErrorCause(errno));
    }
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("è un collegamento a un altro file, non un file del programma");
    if (S_ISDIR(st.st_mode)) return QStringLiteral("è una cartella");
    if (!S_ISREG(st.st_mode)) return QStringLiteral("non è un file normale");
    if (st.st_size == 0) return QStringLiteral("è vuoto");
    // Readable by the program (the system's own answer, rights included).
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *passing = true;
        return QStringLiteral("non si può leggere: %1").arg(platform::fileErrorCause(errno));
    }
    ::close(fd);
    return {};
}

// The same "<name>\t<identity>" format that BroughtInRecords returns, so BroughtInBefore can
// compare whole lines.
QString broughtLine(const BesideFile& f) { return f.name() + QLatin1Char('\t') + f.identity; }

}  // namespace

QString IdentityOf(const QString& path) { return identity(path); }

QString BesideFile::name() const { return QFileInfo(path).fileName(); }

QList<BesideFile> FindFilesBeside(const QString& file) {
    const QFileInfo info(file);
    const QString copyPrefix = info.fileName() + kCopyTag;
    const QString asidePrefix = info.fileName() + kAsideTag;
    const QDir folder(info.absolutePath());
    QList<BesideFile> found;
    // Every kind of entry: a link to nothing and a folder are named too.
    for (const QString& entry :
         folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const bool copy = entry.startsWith(copyPrefix);
        // Entries with neither prefix, and companions of either kind, are skipped.
        if ((!copy && !entry.startsWith(asidePrefix)) || isCompanion(entry)) continue;
        BesideFile f;
        f.path = folder.filePath(entry);
        f.kind = copy ? BesideKind::Copy : BesideKind::SetAside;
        const Stamp stamp = stampOf(entry);
        f.made = stamp.made;
        f.rank = stamp.rank;
        f.identity = identity(f.path);
        found << f;
    }
    // The path comparison only breaks ties, so the order does not depend on the order of the
    // folder listing.
    std::sort(found.begin(), found.end(), [](const BesideFile& a, const BesideFile& b) {
        if (a.kind != b.kind) return a.kind == BesideKind::Copy;
        if (a.made != b.made) return a.made > b.made;  // an invalid date sorts last
        if (a.rank != b.rank) return a.rank > b.rank;
        return a.path > b.path;
    });
    return found;
}

// Resets examined and passing on each call, so a file examined again carries no earlier verdict.
void ExamineFileBeside(BesideFile& f, const QString& agent, const QString& password,
                       datalib::itfProgress* progress) {
    f.examined = true;
    f.passing = false;
    // The node checks come first, so the database library never opens a link, folder or device.
    f.problem = nodeProblem(f.path, &f.passing);
    if (!f.problem.isEmpty()) return;
    const datalib::FileExamination look = datalib::ExamineDatabaseFile(f.path, password, progress);
    using Outcome = datalib::FileExamination::Outcome;
    switch (look.outcome) {
        case Outcome::Whole:
            break;
        case Outcome::NotOurs:
            f.problem = QStringLiteral("non è un database del programma");
            return;
        case Outcome::Damaged:
            f.problem = QStringLiteral("è danneggiato (%1)").arg(look.detail);
            return;
        case Outcome::Unreadable:
            f.passing = true;
            f.problem = QStringLiteral("non si può leggere (%1)").arg(look.detail);
            return;
        case Outcome::Stopped:
            f.passing = true;
            f.problem = QStringLiteral("il controllo è stato interrotto");
            return;
    }
    // Reached only for Outcome::Whole; every other outcome returned above with its problem.
    datalib::ReadOnlyFile peek(f.path);
    const QString code =
        peek.column(QStringLiteral(
                        "SELECT Valore FROM ParametriSistema WHERE Nome = 'CodiceAgente' COLLATE NOCASE"))
            .value(0);
    const QString rows =
        peek.column(QStringLiteral("SELECT count(*) FROM Agenti WHERE Codice = %1").arg(quoted(agent)))
            .value(0);
    // Query errors on a file that opened are lasting; a file that could not be opened passes.
    if (!peek.error().isEmpty()) {
        f.passing = !peek.isOpen();
        f.problem = f.passing ? QStringLiteral("non si può leggere (%1)").arg(peek.error())
                              : QStringLiteral("non è un database del programma (%1)").arg(peek.error());
    } else if (!code.isEmpty() && code != agent) {
        f.problem = QStringLiteral("è l'archivio di un altro Agente (%1)").arg(code);
    } else if (rows.toLongLong() < 1) {
        f.problem = QStringLiteral("non contiene i dati dell'Agente (%1)").arg(agent);
    }
}

bool ToldBefore(const BesideFile& f) {
    // An empty identity is never stored or matched, so a file with no identity is told at every
    // start.
    return !f.identity.isEmpty() &&
           platform::SettingsStore::get(platform::appName(), kToldSection, f.name()) == f.identity;
}

void RememberTold(const BesideFile& f) {
    if (!f.identity.isEmpty())
        platform::SettingsStore::save(platform::appName(), kToldSection, f.name(), f.identity);
}

// Lasting problems come first, then passing ones after a blank line; lines are separated by
// carriage returns, and the result is empty when the list is.
QString FilesNotUsedText(const QList<BesideFile>& files) {
    QStringList lasting, passing;
    for (const BesideFile& f : files)
        (f.passing ? passing : lasting) << QStringLiteral("\"%1\": %2.").arg(f.name(), f.problem);
    QString text;
    if (!lasting.isEmpty())
        text =
            QStringLiteral("Questi file accanto all'archivio non sono stati usati e restano dove sono:\r") +
            lasting.join(QLatin1Char('\r'));
    if (!passing.isEmpty()) {
        if (!text.isEmpty()) text += QStringLiteral("\r\r");
        text += QStringLiteral(
                    "Questi file accanto all'archivio per ora non si possono usare; il programma li "
                    "guarderà di nuovo al prossimo avvio:\r") +
                passing.join(QLatin1Char('\r'));
    }
    return text;
}

QStringList BroughtInRecords(const datalib::Database& db) {
    // A missing parameter gives an empty list, since empty parts are dropped.
    return db.GetSysParamLong(kBroughtParam, QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Reads through ReadOnlyFile, so the agent's file is not written before the program opens it.
QStringList BroughtInRecords(const QString& file) {
    datalib::ReadOnlyFile peek(file);
    return peek
        .column(QStringLiteral("SELECT Testo FROM ParametriSistema WHERE Nome = '%1' COLLATE NOCASE")
                    .arg(kBroughtParam))
        .value(0)
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool BroughtInBefore(const QStringList& records, const BesideFile& f) {
    return records.contains(broughtLine(f));
}

// Example: records "a\tX" and "b\tY", b brought in again with identity Z, and no file named a any
// more: the stored list becomes just "b\tZ".
void RecordBroughtIn(datalib::Database& db, const BesideFile& f) {
    QStringList lines;
    // One line per name: the file as it was last brought in; the names no
    // file bears any more go.
    const QDir folder(QFileInfo(f.path).absolutePath());
    for (const QString& line : BroughtInRecords(db)) {
        const QString name = line.section(QLatin1Char('\t'), 0, 0);
        // The name being recorded is dropped here and added back once with its new identity.
        if (name != f.name() && platform::nameTaken(folder.filePath(name))) lines << line;
    }
    lines << broughtLine(f);
    db.SetSysParamLong(kBroughtParam, lines.join(QLatin1Char('\n')));
}

QString Described(const BesideFile& f) {
    return (f.kind == BesideKind::Copy ? QStringLiteral("la copia di recupero \"%1\"")
                                       : QStringLiteral("il file \"%1\""))
        .arg(f.name());
}

QString WhenMade(const BesideFile& f) {
    // An invalid time gives the empty string, so callers can append the result directly.
    if (!f.made.isValid()) return QString();
    return QStringLiteral(" il %1 alle %2")
        .arg(f.made.toString(QStringLiteral("dd/MM/yyyy")), f.made.toString(QStringLiteral("HH:mm")));
}

}  // namespace startup
