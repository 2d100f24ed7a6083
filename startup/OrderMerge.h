#pragma once
// The orders of two copies of one agent's database brought together: the
// agent's file and a file beside it (a rescue copy, a file set aside by a
// take-up, one left by a killed start, a backup put back). The two went
// apart when one stopped being written; each may hold confirmed orders the
// other lacks, orders changed or sent in one of them, numbers given twice.
//
// An order is known across the two files by what it was made with, never by
// its number alone (a number can be given twice once the files went apart,
// and an order brought in may have had to take another one):
// - its agent (`Agente`) and its entry date and time (`DataInserimento`),
//   stamped once when the order is made and changed by no rule afterwards:
//   two orders of one file that share them come only from the send's
//   complement split (a copy of its order), and two orders made apart in two
//   files never share them (an order is made by hand, one at a time);
// - among orders that share those, its row identifier (OID), then its
//   number (`Numero`), then its customer (`Cliente`): the same order keeps
//   at least one of them in both files (edited, it keeps its identifier and
//   number; brought in, it keeps its identifier where that is free and its
//   customer always, which changes only while an order has no rows).
// The comparison goes both ways and writes nothing to either file
// (datalib::ReadOnlyFile). The bringing in writes only the open database,
// in one transaction.
//
// Only this agent's files are compared: a file whose agent code
// (`CodiceAgente`) is another agent's is refused, and only the orders of
// this agent (`Agente`) are taken from a file.
//
// An order is "further" in one file when it is further on the road to head
// office there: sent (`InviatoSede`) beyond prepared for the send
// (`NonModificabile`, its complements split into an order of their own)
// beyond confirmed. An order sent is never sent twice: it comes out sent
// wherever one file holds it sent.

#include <QString>
#include <QStringList>
#include <vector>

namespace datalib {
class Database;
}

namespace startup {

// One order as a file holds it.
struct FileOrder {
    qint64 oid = 0;         // its row identifier in that file
    QString number;         // `Numero`
    QString customer;       // `Cliente`, the customer's code
    QString customerName;   // the customer's `RagioneSociale` in that file; empty when it has none
    QString entered;        // `DataInserimento` as stored ("yyyy-MM-dd HH:mm:ss")
    bool sent = false;      // `InviatoSede`
    bool prepared = false;  // `NonModificabile`
};

// What two files hold that the other does not: confirmed orders only
// (`Completato`), each as the file that holds it has it.
struct OrderComparison {
    // Why the files could not be compared (one unreadable, by SQLite's words;
    // another agent's); empty when they were. The lists are then empty.
    QString problem;
    std::vector<FileOrder> onlyInFile;   // confirmed orders of `file` that `other` lacks
    std::vector<FileOrder> onlyInOther;  // confirmed orders of `other` that `file` lacks
    // Orders both hold, further in one of them (sent or prepared there and
    // not in the other), as the further file has them.
    std::vector<FileOrder> furtherInFile;
    std::vector<FileOrder> furtherInOther;

    bool compared() const { return problem.isEmpty(); }
    // `other` holds nothing that bringing it into `file` would add or change:
    // a file set aside that may be deleted without losing an order.
    bool otherAddsNothing() const { return compared() && onlyInOther.empty() && furtherInOther.empty(); }
};

// Compares the confirmed orders of the two files, both read without writing
// anything to them (a log beside either is read as it stands), in a small
// part of a second for an archive of hundreds of orders. `agent` is the
// configured agent: a file whose agent code is another agent's is refused
// (problem), and orders of another agent in a file are not looked at. Never
// raises. Either file may be the open database.
OrderComparison CompareOrders(const QString& file, const QString& other, const QString& agent);

// An order that bringing in wrote into the database.
struct BroughtOrder {
    enum class Kind {
        Added,       // a confirmed order of `other` the database lacked, with its rows
        Updated,     // an order both held, further in `other`: now as `other` has it, rows included
        Renumbered,  // an order the database held, not sent, that gave its number to an order
                     // of `other` sent to head office (head office knows that one by it)
    };
    Kind kind = Kind::Added;
    // The order as it was before: in `other` (Added, Updated) or in the
    // database (Renumbered); its number there is `order.number`.
    FileOrder order;
    QString number;  // its number in the database now; another than order.number when it changed
    bool numberChanged() const { return number != order.number; }
};

// What one bringing in did.
struct OrdersBroughtIn {
    std::vector<BroughtOrder> orders;  // by entry date
    // Rows of other tables the brought orders refer to and the database
    // lacked (a customer the agent made in `other`, its site, an article or a
    // code received there), brought with them: "<tabella> <codice>" each.
    QStringList referenced;

    bool empty() const { return orders.empty(); }
};

// Brings into the open database `db` (the agent's database with the
// program's definition and table classes, the run context's agent being
// `agent`) what `other` holds that it lacks, read from `other` without
// writing to it:
// - each confirmed order of `other` (of `agent`) that `db` lacks, with its
//   rows (`RigheOrdini`), as `other` stores them: no table rule runs on
//   them, amounts and prices stay as they were confirmed;
// - each order both hold that is further in `other` (sent or prepared
//   there): `db`'s takes `other`'s header and rows, so that it is neither
//   sent twice nor sent with the articles its split moved out;
// - the rows of other tables they refer to that `db` lacks (customers and
//   sites the agent made in `other`, articles, promotions, codes), found by
//   their code (or, for a row referred to by its identifier, by its key or
//   its content), so that no reference of an order dangles.
// An order whose number `db` already gives another order gets the next free
// number through the order table's own numbering (head office's script,
// `ScriptVBProgressivoOrdine`, as for a new order), its rows with it;
// except that a sent order of `other` keeps its number and the unsent order
// of `db` holding it is renumbered. Numbers are given once every order is
// in, so that none repeats one brought in; an order sent is brought in as
// sent, and unsent ones appear among the orders to send.
// All or nothing: one transaction, nested in the caller's when one is open.
// Raises the program's error with the cause (`other` unreadable or another
// agent's, a full disk, a numbering that gave no number: the script has then
// said why) and nothing is changed. Nothing to bring: an empty result,
// nothing written.
OrdersBroughtIn BringInOrders(datalib::Database& db, const QString& other, const QString& agent);

// The orders named one a line, as the agent is told of them: "N. <numero>
// del <data>, cliente <codice> <ragione sociale>", "(già inviato alla sede)"
// for one sent; past about 20 the rest are counted.
QString OrderListText(const std::vector<FileOrder>& orders);

// What the agent is told once of a bringing in from `other` (named by file
// name): the orders brought (customer, number), those updated as sent, each
// number that changed with the old and the new, and where the orders to
// send are; long lists counted past about 20. Empty for an empty result.
QString BroughtInText(const OrdersBroughtIn& done, const QString& other);

}  // namespace startup
