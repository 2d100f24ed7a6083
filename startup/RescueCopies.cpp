#include "startup/RescueCopies.h"

#include "core/AppError.h"
#include "core/RaiseError.h"
#include "datalib/Connection.h"
#include "datalib/Engine.h"
#include "datalib/MovedFile.h"
#include "datalib/ReadOnlyFile.h"
#include "platform/SettingsStore.h"
#include "startup/DatabaseFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace startup {

namespace {

// The copies offered once: file name = what the system knows the file as.
const QString kOfferedSection = QStringLiteral("CopieRecupero");
const QString kCopyTag = QStringLiteral(".recupero-");
// The orders of a file, by number.
const QString kOrderNumbers =
    QStringLiteral("SELECT Numero FROM Ordini WHERE ifnull(Numero, '') <> '' ORDER BY Numero");
// Orders named one by one in the question; the rest are counted.
constexpr int kOrdersNamed = 20;

// When a copy was made, and its place among copies of the same second
// ("-2", "-3" ...), from the last date and time in its name.
struct Stamp {
    QDateTime made;
    int rank = 0;
};

Stamp stampOf(const QString& path) {
    static const QRegularExpression pattern(
        QStringLiteral("\\.recupero-(\\d{8})-(\\d{6}|\\d{4})(?:-(\\d+))?$"));
    const QRegularExpressionMatch m = pattern.match(QFileInfo(path).fileName());
    if (!m.hasMatch()) return {};
    const QString time = m.captured(2);
    Stamp s;
    s.made = QDateTime(
        QDate::fromString(m.captured(1), QStringLiteral("yyyyMMdd")),
        QTime::fromString(time, time.size() == 6 ? QStringLiteral("HHmmss") : QStringLiteral("HHmm")));
    s.rank = m.captured(3).isEmpty() ? 1 : m.captured(3).toInt();
    return s;
}

// The file as the system knows it; a file made later under the name (even
// on the same inode, given again once freed) has another time of change.
QString identityOf(const QString& path) {
    const datalib::movedfile::FileId id = datalib::movedfile::idOf(path);
    if (!id.valid) return {};
    const QFileInfo info(path);
    return QStringLiteral("%1:%2:%3:%4")
        .arg(id.dev)
        .arg(id.ino)
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch());
}

bool offeredBefore(const QString& copy) {
    const QString stored =
        platform::SettingsStore::get(platform::appName(), kOfferedSection, QFileInfo(copy).fileName());
    return !stored.isEmpty() && stored == identityOf(copy);
}

QString name(const QString& path) { return QFileInfo(path).fileName(); }

QString whenMade(const RescueCopy& copy) {
    if (!copy.made.isValid()) return QString();
    return QStringLiteral(" il %1 alle %2")
        .arg(copy.made.toString(QStringLiteral("dd/MM/yyyy")), copy.made.toString(QStringLiteral("HH:mm")));
}

QString ordersText(const RescueCopy& copy, const QString& file) {
    const QString fileName = name(file);
    if (copy.newOrders.isEmpty())
        return copy.fileThere && copy.fileProblem.isEmpty()
                   ? QStringLiteral("Nella copia non ci sono ordini che manchino nel file \"%1\".")
                         .arg(fileName)
                   : QStringLiteral("Nella copia non ci sono ordini.");
    QString head;
    if (!copy.fileThere)
        head = QStringLiteral("Ordini nella copia: %1").arg(copy.newOrders.size());
    else if (!copy.fileProblem.isEmpty())
        head = QStringLiteral("Il file \"%1\" non si può leggere (%2). Ordini nella copia: %3")
                   .arg(fileName, copy.fileProblem)
                   .arg(copy.newOrders.size());
    else
        head = QStringLiteral("Ordini nella copia che mancano nel file \"%1\": %2")
                   .arg(fileName)
                   .arg(copy.newOrders.size());
    QStringList named = copy.newOrders.mid(0, kOrdersNamed);
    if (copy.newOrders.size() > kOrdersNamed)
        named << QStringLiteral("... e altri %1").arg(copy.newOrders.size() - kOrdersNamed);
    return head + QStringLiteral("\r") + named.join(QLatin1Char('\r'));
}

}  // namespace

QStringList UnofferedRescueCopies(const QString& file) {
    const QFileInfo info(file);
    const QString prefix = info.fileName() + kCopyTag;
    QStringList copies;
    for (const QFileInfo& entry : QDir(info.absolutePath()).entryInfoList(QDir::Files | QDir::Hidden)) {
        const QString entryName = entry.fileName();
        if (!entryName.startsWith(prefix)) continue;
        bool companion = false;
        for (const char* suffix : kDatabaseCompanions)
            companion = companion || entryName.endsWith(QLatin1String(suffix));
        if (companion || offeredBefore(entry.filePath())) continue;
        copies << entry.filePath();
    }
    std::sort(copies.begin(), copies.end(), [](const QString& a, const QString& b) {
        const Stamp sa = stampOf(a), sb = stampOf(b);
        if (sa.made != sb.made) return sa.made > sb.made;  // an invalid date sorts last
        if (sa.rank != sb.rank) return sa.rank > sb.rank;
        return a > b;
    });
    return copies;
}

RescueCopy ExamineRescueCopy(const QString& copy, const QString& file, const QString& password) {
    RescueCopy c;
    c.path = copy;
    c.made = stampOf(copy).made;
    c.asideName = datalib::movedfile::freeNameBeside(file, QStringLiteral("precedente"));
    QStringList copyOrders;
    try {
        datalib::Engine engine;
        engine.Open(3, copy, QString(), password);
        datalib::Connection& conn = *engine.connection();
        // Examined, not worked on: nothing is rescued from it if it goes meanwhile.
        conn.setWorkCopy();
        if (const QString problem = conn.integrityProblem(); !problem.isEmpty()) {
            c.problem = QStringLiteral("il controllo di integrità ha trovato errori (%1)").arg(problem);
        } else {
            datalib::Statement st = conn.prepare(kOrderNumbers);
            while (st.step()) copyOrders << st.text(0);
        }
        engine.Close();
    } catch (const core::AppError& e) {
        c.problem = e.description();
    }
    if (!c.problem.isEmpty()) return c;

    c.fileThere = QFileInfo(file).isFile();
    QSet<QString> atName;
    if (c.fileThere) {
        datalib::ReadOnlyFile peek(file);
        const QStringList numbers = peek.column(kOrderNumbers);
        c.fileProblem = peek.error();
        atName = QSet<QString>(numbers.begin(), numbers.end());
    }
    for (const QString& number : std::as_const(copyOrders))
        if (!atName.contains(number)) c.newOrders << number;
    return c;
}

void RememberOffered(const QString& copy) {
    const QString id = identityOf(copy);
    if (!id.isEmpty()) platform::SettingsStore::save(platform::appName(), kOfferedSection, name(copy), id);
}

QString TakeUpRescueCopy(const RescueCopy& copy, const QString& file) {
    QString aside;
    if (AnyDatabaseFile(file)) {
        aside = copy.asideName;
        if (aside.isEmpty() || AnyDatabaseFile(aside))
            aside = datalib::movedfile::freeNameBeside(file, QStringLiteral("precedente"));
        QString why;
        if (!MoveDatabaseFiles(file, aside, &why)) core::RaiseGenericError("DATABASE", why);
    }
    try {
        GiveAgentName(copy.path, file);
    } catch (...) {
        if (!aside.isEmpty()) MoveDatabaseFiles(aside, file, nullptr);
        throw;
    }
    return aside;
}

QString RescueQuestionText(const RescueCopy& copy, const QString& file, const QStringList& others) {
    const QString fileName = name(file);
    QString text;
    if (!copy.fileThere)
        text = QStringLiteral("Il file dell'archivio \"%1\" non è presente nella cartella di lavoro.\r\r")
                   .arg(fileName);
    text += QStringLiteral(
                "Accanto all'archivio c'è la copia di recupero \"%1\", fatta dal programma%2, quando il "
                "file dell'archivio è stato eliminato, rinominato o sostituito mentre il programma lo "
                "teneva aperto: la copia contiene tutti i dati scritti da quel momento.\r\r")
                .arg(name(copy.path), whenMade(copy));
    text += ordersText(copy, file) + QStringLiteral("\r\r");
    if (!others.isEmpty()) {
        QStringList names;
        for (const QString& other : others) names << QLatin1Char('"') + name(other) + QLatin1Char('"');
        text += QStringLiteral(
                    "Le altre copie di recupero, fatte prima (%1), restano nella cartella e non "
                    "verranno proposte.\r\r")
                    .arg(names.join(QStringLiteral(", ")));
    }
    text += QStringLiteral("Usare la copia di recupero come archivio ?\r\r");
    if (copy.fileThere)
        text += QStringLiteral(
                    "Sì: il file attuale \"%1\" viene conservato con il nome \"%2\" e la copia "
                    "prende il suo posto.\rNo: il programma lavora sul file \"%1\"; la copia resta "
                    "nella cartella e non verrà più proposta.")
                    .arg(fileName, name(copy.asideName));
    else
        text += QStringLiteral(
                    "Sì: la copia prende il nome \"%1\" e il programma lavora su di essa.\rNo: la "
                    "copia resta nella cartella e non verrà più proposta.")
                    .arg(fileName);
    return text;
}

QString UnusableCopyText(const RescueCopy& copy) {
    return QStringLiteral(
               "La copia di recupero \"%1\"%2 non si può usare: %3\r\rResta nella cartella così "
               "com'è e non verrà più proposta.")
        .arg(name(copy.path),
             copy.made.isValid() ? QStringLiteral(", fatta") + whenMade(copy) + QLatin1Char(',') : QString(),
             copy.problem);
}

QString TakeUpFailedText(const RescueCopy& copy, const QString& cause) {
    return QStringLiteral(
               "Impossibile usare la copia di recupero \"%1\": %2\r\rLa copia resta nella cartella "
               "e sarà proposta di nuovo al prossimo avvio.")
        .arg(name(copy.path), cause);
}

}  // namespace startup
