/*
 * Builds the Italian questions asked at start when a rescue copy or a set-aside file lies beside
 * the agent's database, remembers which copies were already offered, and moves a chosen file into
 * the database's name. OfferedBefore and RememberOffered share one settings section keyed by file
 * name, with the file's identity as the value. A changed file under the same name is therefore
 * offered again. RescueQuestionText takes a CompareOrders result, and MissingFileQuestionText
 * takes OrdersToSend's numbers. TakeUpFileBeside checks the identity again before renaming, so the
 * file it swaps in is the one that was examined and shown.
 */
#include "startup/RescueCopies.h"

#include "core/AppError.h"
#include "datalib/Connection.h"
#include "datalib/Engine.h"
#include "datalib/MovedFile.h"
#include "datalib/ReadOnlyFile.h"
#include "platform/SafeFile.h"
#include "platform/SettingsStore.h"
#include "startup/DatabaseFiles.h"
#include "startup/OrderMerge.h"
#include "startup/modDatabase.h"

#include <QFileInfo>

namespace startup {

namespace {

// The copies offered once: file name = the file as it was then.
const QString kOfferedSection = QStringLiteral("CopieRecupero");
// Orders named one by one; the rest are counted.
constexpr int kOrdersNamed = 20;

// Keeps only the file name, without its folder: "dir/a.db" gives "a.db".
QString name(const QString& path) { return QFileInfo(path).fileName(); }

// Each name is put in double quotes and the names are joined by ", ". Two files a.db and b.db give
// "a.db", "b.db" with each name quoted.
QString quotedNames(const QList<BesideFile>& files) {
    QStringList names;
    for (const BesideFile& f : files) names << QLatin1Char('"') + f.name() + QLatin1Char('"');
    return names.join(QStringLiteral(", "));
}

// What the file offered is, and where it comes from.
QString whatItIs(const BesideFile& f) {
    // Every kind other than Copy is described as a file set aside by a take-up. WhenMade's text
    // fills %2, directly after the description of the file.
    if (f.kind == BesideKind::Copy)
        return QStringLiteral(
                   "la copia di recupero \"%1\", fatta dal programma%2, quando il file dell'archivio è stato "
                   "eliminato, rinominato o sostituito mentre il programma lo teneva aperto: la copia "
                   "contiene "
                   "tutto quello che il programma teneva in quel momento e quello che è stato scritto dopo.")
            .arg(f.name(), WhenMade(f));
    return QStringLiteral(
               "il file \"%1\", messo da parte dal programma%2, quando una copia di recupero ha preso il suo "
               "posto: è il file che allora aveva il nome dell'archivio.")
        .arg(f.name(), WhenMade(f));
}

// Gives the heading, ": ", the count, a carriage return, then OrderListText's lines. Three orders
// give "heading: 3\r" followed by their list.
QString counted(const std::vector<FileOrder>& orders, const QString& head) {
    return head + QStringLiteral(": %1\r").arg(orders.size()) + OrderListText(orders);
}

// The orders each of the two holds that the other lacks.
QString comparedText(const OrderComparison& orders, const QString& fileName) {
    // A failed comparison shows only its problem text, with none of the lists.
    if (!orders.compared())
        return QStringLiteral("Gli ordini della copia e del file \"%1\" non si possono confrontare: %2")
            .arg(fileName, orders.problem);
    QStringList parts;
    // Sections come in a fixed order: the copy's extra orders, the file's extra orders, then those
    // further in the copy, then those further in the file. Only lists that are not empty are
    // shown, separated by blank lines.
    if (!orders.onlyInOther.empty())
        parts << counted(
            orders.onlyInOther,
            QStringLiteral("Ordini confermati nella copia che mancano nel file \"%1\"").arg(fileName));
    if (!orders.onlyInFile.empty())
        parts << counted(
            orders.onlyInFile,
            QStringLiteral("Ordini confermati nel file \"%1\" che mancano nella copia").arg(fileName));
    if (!orders.furtherInOther.empty())
        parts << counted(
            orders.furtherInOther,
            QStringLiteral("Ordini inviati o preparati per l'invio nella copia e non nel file \"%1\"")
                .arg(fileName));
    if (!orders.furtherInFile.empty())
        parts << counted(
            orders.furtherInFile,
            QStringLiteral("Ordini inviati o preparati per l'invio nel file \"%1\" e non nella copia")
                .arg(fileName));
    // Reached only when all four lists are empty.
    if (parts.isEmpty())
        return QStringLiteral("La copia e il file \"%1\" hanno gli stessi ordini confermati.").arg(fileName);
    return parts.join(QStringLiteral("\r\r")) +
           QStringLiteral(
               "\r\rQualunque sia la risposta, gli ordini confermati che mancano nel file con cui il "
               "programma continua vi vengono riportati dall'altro, con un nuovo numero dove il loro è "
               "già preso: nessun ordine va perso.");
}

}  // namespace

// Only a stored identity equal to the copy's current one counts as offered. A missing entry reads
// as empty and never matches, so a copy with no identity is offered every time.
bool OfferedBefore(const BesideFile& copy) {
    const QString stored = platform::SettingsStore::get(platform::appName(), kOfferedSection, copy.name());
    return !stored.isEmpty() && stored == copy.identity;
}

// A copy with an empty identity is not recorded, because OfferedBefore could never match it.
void RememberOffered(const BesideFile& copy) {
    if (!copy.identity.isEmpty())
        platform::SettingsStore::save(platform::appName(), kOfferedSection, copy.name(), copy.identity);
}

// Paragraphs, in order: what the copy is, the order comparison, the older copies if there are any,
// then the question with what Yes and No do. asideName goes through name(), so only its file name
// is shown.
QString RescueQuestionText(const BesideFile& copy, const QString& file, const OrderComparison& orders,
                           const QString& asideName, const QList<BesideFile>& others) {
    const QString fileName = name(file);
    QString text = QStringLiteral("Accanto all'archivio c'è ") + whatItIs(copy) + QStringLiteral("\r\r");
    text += comparedText(orders, fileName) + QStringLiteral("\r\r");
    if (!others.isEmpty())
        text += QStringLiteral(
                    "Le altre copie di recupero, fatte prima (%1), restano nella cartella; i loro ordini "
                    "confermati che mancano vengono riportati anch'essi.\r\r")
                    .arg(quotedNames(others));
    text += QStringLiteral(
                "Usare la copia di recupero come archivio ?\r\r"
                "Sì: il file attuale \"%1\" viene conservato con il nome \"%2\" e la copia prende il suo "
                "posto.\rNo: il programma continua con il file \"%1\"; la copia resta nella cartella e non "
                "verrà più proposta.")
                .arg(fileName, name(asideName));
    return text;
}

QString MissingFileQuestionText(const BesideFile& offered, const QString& file, const QStringList& numbers,
                                const QList<BesideFile>& others, bool more) {
    const QString fileName = name(file);
    QString text = QStringLiteral("Il file dell'archivio \"%1\" non è presente nella cartella di lavoro.\r\r")
                       .arg(fileName);
    text += QStringLiteral("Accanto all'archivio c'è ") + whatItIs(offered) + QStringLiteral("\r\r");
    if (numbers.isEmpty()) {
        text += QStringLiteral("Non contiene ordini confermati da inviare.\r\r");
    } else {
        // At most kOrdersNamed numbers are listed. With 25 numbers, 20 lines are followed by "...
        // e altri 5", and the heading still counts all 25.
        QStringList named = numbers.mid(0, kOrdersNamed);
        if (numbers.size() > kOrdersNamed)
            named << QStringLiteral("... e altri %1").arg(numbers.size() - kOrdersNamed);
        text += QStringLiteral("Ordini confermati da inviare: %1\r").arg(numbers.size()) +
                named.join(QLatin1Char('\r')) + QStringLiteral("\r\r");
    }
    if (!others.isEmpty())
        text += QStringLiteral(
                    "Accanto all'archivio ci sono anche %1: i loro ordini confermati che mancano nel file "
                    "scelto vi vengono riportati.\r\r")
                    .arg(quotedNames(others));
    // Copy and set-aside file differ only in the wording.
    const bool copy = offered.kind == BesideKind::Copy;
    text += copy ? QStringLiteral("Usare la copia di recupero come archivio ?\r\r")
                 : QStringLiteral("Usare il file messo da parte come archivio ?\r\r");
    text += (copy ? QStringLiteral("Sì: la copia prende il nome \"%1\" e il programma lavora su di essa.\r")
                  : QStringLiteral("Sì: il file prende il nome \"%1\" e il programma lavora su di esso.\r"))
                .arg(fileName);
    // With more, No moves to the next file. Otherwise No opens the options window and the file is
    // kept for the next start.
    if (more)
        text += QStringLiteral("No: viene proposto il file successivo.");
    else if (copy)
        text += QStringLiteral(
            "No: si apre la finestra delle impostazioni; la copia resta nella cartella e sarà proposta di "
            "nuovo al prossimo avvio.");
    else
        text += QStringLiteral(
            "No: si apre la finestra delle impostazioni; il file resta nella cartella e sarà proposto di "
            "nuovo al prossimo avvio.");
    return text;
}

// Reads through ReadOnlyFile, so the file is not written. ifnull makes a NULL flag count as 0, so
// an order with Completato unset is left out and one with InviatoSede unset is included. Orders
// with no number are skipped.
QStringList OrdersToSend(const QString& path) {
    datalib::ReadOnlyFile peek(path);
    return peek.column(QStringLiteral(
        "SELECT Numero FROM Ordini WHERE ifnull(Completato, 0) <> 0 AND ifnull(InviatoSede, 0) = 0 "
        "AND ifnull(Numero, '') <> '' ORDER BY Numero"));
}

bool TakeUpFileBeside(const BesideFile& f, const QString& file, const QString& asideName, QString* aside,
                      QString* error) {
    // Cleared first, so every failure leaves *aside empty.
    aside->clear();
    // A file changed since it was examined is refused before anything is touched.
    if (IdentityOf(f.path) != f.identity) {
        *error = QStringLiteral("il file è cambiato dopo il controllo.");
        return false;
    }
    const bool fileThere = platform::nameTaken(file);
    if (fileThere && HasCompanions(f.path)) {
        // Its own log goes into it first: it takes the name in one step, alone.
        try {
            // An AppError from opening or closing the copy is returned as the cause before any
            // rename, so the files stay as they were.
            datalib::Engine engine;
            engine.Open(3, f.path, QString(), DatabasePassword());
            engine.connection()->setWorkCopy();
            engine.Close();
        } catch (const core::AppError& e) {
            *error = e.description();
            return false;
        }
    }
    // With no file at the name, `to` stays empty and SwapIntoName moves the file without setting
    // anything aside.
    QString to;
    if (fileThere) {
        to = asideName;
        // The given aside name is replaced by a free "precedente" name beside the file when it is
        // empty or AnyDatabaseFile reports a file there.
        if (to.isEmpty() || AnyDatabaseFile(to))
            to = datalib::movedfile::freeNameBeside(file, QStringLiteral("precedente"));
    }
    // *aside is set only after a successful swap.
    if (!SwapIntoName(f.path, file, to, error)) return false;
    *aside = to;
    return true;
}

QString TakeUpFailedText(const BesideFile& f, const QString& cause) {
    return QStringLiteral(
               "Impossibile usare il file \"%1\": %2\r\rIl file resta nella cartella e sarà proposto di "
               "nuovo al "
               "prossimo avvio.")
        .arg(f.name(), cause);
}

}  // namespace startup
