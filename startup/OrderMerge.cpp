#include "startup/OrderMerge.h"

#include "core/AppError.h"
#include "core/RaiseError.h"
#include "core/Variant.h"
#include "datalib/Connection.h"
#include "datalib/DataSource.h"
#include "datalib/Database.h"
#include "datalib/Definitions.h"
#include "datalib/ReadOnlyFile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QMultiHash>
#include <QSet>
#include <algorithm>
#include <map>
#include <optional>

namespace startup {

namespace {

using datalib::SqlValue;
using Rows = datalib::ReadOnlyFile::Rows;

// Orders named one by one in a text; the rest are counted.
constexpr int kNamed = 20;

// The stamps a row of head office's tables carries that say nothing of what
// the row is: two rows that differ only there are one row.
const QStringList kStamps{QStringLiteral("DataInserimento"), QStringLiteral("DataModifica"),
                          QStringLiteral("VersioneAggiornamento"), QStringLiteral("InviatoSede"),
                          QStringLiteral("AcquisitoSede")};

// A file that could not be read, in the words the agent is told.
struct Unreadable {
    QString text;
};

QString fileName(const QString& path) { return QFileInfo(path).fileName(); }

QString textOf(const SqlValue& v) {
    if (const auto* s = std::get_if<QString>(&v)) return *s;
    if (const auto* i = std::get_if<qint64>(&v)) return QString::number(*i);
    if (const auto* d = std::get_if<double>(&v)) return QString::number(*d, 'g', 15);
    return QString();
}

qint64 wholeOf(const SqlValue& v) {
    if (const auto* i = std::get_if<qint64>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) return qint64(*d);
    if (const auto* s = std::get_if<QString>(&v)) return s->toLongLong();
    return 0;
}

bool isEmpty(const SqlValue& v) {
    return std::holds_alternative<std::monostate>(v) ||
           (std::holds_alternative<QString>(v) && std::get<QString>(v).isEmpty());
}

// ---- Reading the two files ---------------------------------------------------------------

// The rows a statement reads from one of the two files.
class Reader {
  public:
    virtual ~Reader() = default;
    virtual Rows rows(const QString& sql, const std::vector<SqlValue>& params = {}) = 0;
};

// A file read without writing anything to it; a failure raises Unreadable.
class FileReader : public Reader {
  public:
    explicit FileReader(const QString& path) : file_(path), name_(fileName(path)) {
        if (!file_.isOpen()) throw Unreadable{unreadable()};
    }
    Rows rows(const QString& sql, const std::vector<SqlValue>& params) override {
        Rows read = file_.rows(sql, params);
        if (!file_.error().isEmpty()) throw Unreadable{unreadable()};
        return read;
    }

  private:
    QString unreadable() const {
        return QStringLiteral("il file \"%1\" non si può leggere (%2)").arg(name_, file_.error());
    }
    datalib::ReadOnlyFile file_;
    QString name_;
};

// The open database, as its connection sees it (what the bringing in wrote
// so far included); a failure raises the library's error.
class DatabaseReader : public Reader {
  public:
    explicit DatabaseReader(datalib::Connection& conn) : conn_(conn) {}
    Rows rows(const QString& sql, const std::vector<SqlValue>& params) override {
        Rows read;
        datalib::Statement st = conn_.prepare(sql);
        st.bind(params);
        const int n = st.columnCount();
        for (int c = 0; c < n; ++c) read.columns << st.columnName(c);
        while (st.step()) {
            std::vector<SqlValue>& row = read.values.emplace_back();
            for (int c = 0; c < n; ++c) row.push_back(datalib::columnSqlValue(st.handle(), c));
        }
        return read;
    }

  private:
    datalib::Connection& conn_;
};

// Why a file is not this agent's to compare: another agent's code in it.
void refuseOtherAgent(Reader& file, const QString& name, const QString& agent) {
    const Rows code = file.rows(
        QStringLiteral("SELECT Valore FROM ParametriSistema WHERE Nome = 'CodiceAgente' COLLATE NOCASE"));
    const QString theirs = code.values.empty() ? QString() : textOf(code.values.front().front());
    if (!theirs.isEmpty() && theirs != agent)
        throw Unreadable{QStringLiteral("il file \"%1\" è l'archivio dell'Agente %2, non dell'Agente %3")
                             .arg(name, theirs, agent)};
}

// ---- Which order is which ----------------------------------------------------------------

// One order of a file with what pairs it with its twin in the other.
struct StoredOrder {
    FileOrder seen;
    bool confirmed = false;
    // How far on the road to head office: sent, prepared for the send, neither.
    int stage() const { return seen.sent ? 2 : seen.prepared ? 1 : 0; }
};

// The agent's orders of a file, oldest first.
std::vector<StoredOrder> readOrders(Reader& file, const QString& agent) {
    // Read in the table's own order and sorted here: the few pages of the
    // orders read once, not each through the entry-date index.
    const Rows read =
        file.rows(QStringLiteral("SELECT \"OID\", Numero, Cliente, DataInserimento, InviatoSede, "
                                 "NonModificabile, Completato FROM Ordini WHERE Agente = ?1"),
                  {SqlValue(agent)});
    std::vector<StoredOrder> orders;
    orders.reserve(read.values.size());
    for (const std::vector<SqlValue>& r : read.values) {
        StoredOrder o;
        o.seen.oid = wholeOf(r[0]);
        o.seen.number = textOf(r[1]);
        o.seen.customer = textOf(r[2]);
        o.seen.entered = textOf(r[3]);
        o.seen.sent = wholeOf(r[4]) != 0;
        o.seen.prepared = wholeOf(r[5]) != 0;
        o.confirmed = wholeOf(r[6]) != 0;
        orders.push_back(std::move(o));
    }
    std::sort(orders.begin(), orders.end(), [](const StoredOrder& a, const StoredOrder& b) {
        return a.seen.entered != b.seen.entered ? a.seen.entered < b.seen.entered : a.seen.oid < b.seen.oid;
    });
    return orders;
}

// The customers' names of the orders named to the agent, as the file that
// holds them has them (looked up for those alone: an archive holds many
// customers).
class CustomerNames {
  public:
    explicit CustomerNames(Reader& file) : file_(file) {}
    void name(FileOrder& o) {
        if (o.customer.isEmpty()) return;
        auto it = names_.constFind(o.customer);
        if (it == names_.cend()) {
            const Rows r = file_.rows(QStringLiteral("SELECT RagioneSociale FROM Clienti WHERE Codice = ?1"),
                                      {SqlValue(o.customer)});
            it = names_.insert(o.customer, r.values.empty() ? QString() : textOf(r.values.front().front()));
        }
        o.customerName = *it;
    }
    void name(std::vector<FileOrder>& orders) {
        for (FileOrder& o : orders) name(o);
    }

  private:
    Reader& file_;
    QHash<QString, QString> names_;
};

// For each order of `a`, the index of the same order in `b`, or -1.
//
// Why this is sound: `Agente` and `DataInserimento` are stamped once, when
// the order is made, and no rule changes them afterwards (the agent of a
// numbered order is refused, the entry date is the library's stamp). Orders
// are made by hand, one at a time: two orders made apart, in two files that
// went apart, never share the second they were made in. Within one file
// only the send's complement split makes an order with another's entry
// date (a copy of it, under another identifier and number, with a note of
// its own). So orders of one entry date are paired by what the same order
// keeps in both files, most telling first: identifier and number together
// (untouched), the identifier (renumbered when brought in), the number
// (brought in under another identifier), the customer (both changed when
// brought in; a customer changes only while an order has no rows). An
// order without entry date (none of the program's) pairs only by its
// number, as head office knows orders.
std::vector<int> pairOrders(const std::vector<StoredOrder>& a, const std::vector<StoredOrder>& b) {
    std::vector<int> twin(a.size(), -1);
    std::vector<char> paired(b.size(), 0);
    QHash<QString, std::vector<int>> byEntryA, byEntryB;
    for (int i = 0; i < int(a.size()); ++i) byEntryA[a[size_t(i)].seen.entered].push_back(i);
    for (int j = 0; j < int(b.size()); ++j) byEntryB[b[size_t(j)].seen.entered].push_back(j);

    using Key = QString (*)(const FileOrder&);
    static const Key kOidAndNumber = [](const FileOrder& o) {
        return o.number.isEmpty() ? QString() : QString::number(o.oid) + QLatin1Char('|') + o.number;
    };
    static const Key kOid = [](const FileOrder& o) { return QString::number(o.oid); };
    static const Key kNumber = [](const FileOrder& o) { return o.number; };
    static const Key kCustomer = [](const FileOrder& o) { return o.customer; };

    for (auto group = byEntryA.cbegin(); group != byEntryA.cend(); ++group) {
        const auto others = byEntryB.constFind(group.key());
        if (others == byEntryB.cend()) continue;
        const bool dated = !group.key().isEmpty();
        std::vector<Key> steps{kOidAndNumber, kNumber};
        if (dated) steps = {kOidAndNumber, kOid, kNumber, kCustomer};
        for (Key key : steps) {
            QMultiHash<QString, int> free;
            for (int j : *others)
                if (!paired[size_t(j)])
                    if (const QString k = key(b[size_t(j)].seen); !k.isEmpty()) free.insert(k, j);
            if (free.isEmpty()) break;
            for (int i : group.value()) {
                if (twin[size_t(i)] >= 0) continue;
                const QString k = key(a[size_t(i)].seen);
                if (k.isEmpty()) continue;
                for (auto it = free.find(k); it != free.end() && it.key() == k; ++it) {
                    if (paired[size_t(*it)]) continue;
                    twin[size_t(i)] = *it;
                    paired[size_t(*it)] = 1;
                    break;
                }
            }
        }
    }
    return twin;
}

// ---- Bringing rows in --------------------------------------------------------------------

// An order of `other` to write into the database: a new one, or over the
// database's own (`into`) that is behind it.
struct Incoming {
    FileOrder theirs;
    qint64 into = 0;
};

// An order written or renumbered, until its number is settled.
struct Written {
    BroughtOrder::Kind kind;
    FileOrder before;
    qint64 oid = 0;  // in the database
};

// Copies rows of `other` into the database as they are stored, no table
// rule run on them, with what they refer to: a reference by code brings the
// row of that code when the database lacks it, a reference by row
// identifier is turned into the identifier of the same row in the database
// (found by its key, or its content), brought when it lacks it.
class Bringer {
  public:
    Bringer(datalib::Database& db, Reader& from) : db_(db), conn_(db.conn()), from_(from) {}

    QStringList referenced;

    // Writes the order of `other` with its rows: as a new order, or over
    // `into`, whose rows go. Its number stays empty, for settleNumbers.
    qint64 writeOrder(const Incoming& in) {
        Table& orders = table(QStringLiteral("Ordini"));
        const int number = orders.column(QStringLiteral("Numero"));
        std::vector<SqlValue> values = readRow(orders, in.theirs.oid);
        if (values.empty() || number < 0)
            throw Unreadable{
                QStringLiteral("l'ordine N. %1 non si legge più nel file").arg(in.theirs.number)};
        values = mapped(orders, values);
        values[size_t(number)] = SqlValue();
        qint64 oid = in.into;
        if (oid) {
            update(orders, oid, values);
            run(QStringLiteral("DELETE FROM \"RigheOrdini\" WHERE \"OID_Ordini_Righe\" = ?1"), {oid});
        } else {
            const bool free =
                ask(QStringLiteral("SELECT 1 FROM \"Ordini\" WHERE \"OID\" = ?1"), {in.theirs.oid})
                    .values.empty();
            oid = insert(orders, values, free ? in.theirs.oid : 0);
        }
        writeRows(in.theirs.oid, oid);
        return oid;
    }

    // The number of an order and of its rows (Null: none yet).
    void setNumber(qint64 oid, const SqlValue& number) {
        run(QStringLiteral("UPDATE \"Ordini\" SET \"Numero\" = ?1 WHERE \"OID\" = ?2"), {number, oid});
        run(QStringLiteral(
                "UPDATE \"RigheOrdini\" SET \"NumeroOrdine\" = ?1 WHERE \"OID_Ordini_Righe\" = ?2"),
            {number, oid});
    }

    Rows ask(const QString& sql, const std::vector<SqlValue>& params) {
        return DatabaseReader(conn_).rows(sql, params);
    }
    void run(const QString& sql, const std::vector<SqlValue>& params) {
        conn_.prepare(sql).bind(params).run();
    }

  private:
    // A table as the two files share it.
    struct Link {
        enum class Kind { Row, Code } kind = Kind::Row;
        QString table;
        QString keyColumn;  // for a reference by code
    };
    struct Table {
        const datalib::TableDef* def = nullptr;
        QStringList columns;            // both files have them, the row identifier aside
        QHash<int, Link> links;         // by column
        std::vector<int> identity;      // the columns that tell its rows apart
        bool identityHasLinks = false;  // some of them hold row identifiers
        QHash<qint64, qint64> rows;     // row of `other` -> row of the database
        QSet<QString> codesThere;       // codes known to be in the database, per key column
        int column(const QString& name) const {
            for (int i = 0; i < int(columns.size()); ++i)
                if (columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
            return -1;
        }
    };

    Table& table(const QString& name) {
        const QString key = name.toLower();
        if (auto it = tables_.find(key); it != tables_.end()) return it->second;
        Table t;
        t.def = db_.lookup(name);
        if (!t.def)
            core::RaiseGenericError("DATABASE", QStringLiteral("Tabella \"%1\" sconosciuta.").arg(name));
        const QString columnsSql = QStringLiteral("SELECT name FROM pragma_table_info(?1)");
        QSet<QString> theirs;
        for (const auto& r : from_.rows(columnsSql, {SqlValue(t.def->name())}).values)
            theirs.insert(textOf(r[0]).toLower());
        for (const auto& r : ask(columnsSql, {SqlValue(t.def->name())}).values) {
            const QString c = textOf(r[0]);
            if (c.compare(QLatin1String("OID"), Qt::CaseInsensitive) != 0 && theirs.contains(c.toLower()))
                t.columns << c;
        }
        auto link = [&](const QString& column, Link l) {
            const int i = t.column(column);
            if (i >= 0) t.links.insert(i, l);
        };
        for (int r = 0; r < t.def->references.Count(); ++r) {
            const datalib::ReferenceDef& ref = t.def->references.Item(r);
            if (ref.collection) continue;
            if (ref.byRowLink())
                link(ref.name, {Link::Kind::Row, ref.table, {}});
            else
                link(ref.name, {Link::Kind::Code, ref.table, ref.keyColumn});
        }
        if (t.def->base) link(t.def->baseLinkColumn(), {Link::Kind::Row, t.def->base->name(), {}});
        for (const datalib::ReferenceDef* parent : t.def->parents)
            link(parent->parentLinkColumn(), {Link::Kind::Row, parent->ownerTable, {}});
        // What tells its rows apart: its unique key, else all it holds but the stamps.
        if (const datalib::KeyDef* k = t.def->keys.identifyingKey()) {
            for (const QString& part : k->parts()) {
                const int i = t.column(part);
                if (i < 0) {
                    t.identity.clear();
                    break;
                }
                t.identity.push_back(i);
            }
        }
        if (t.identity.empty())
            for (int i = 0; i < int(t.columns.size()); ++i)
                if (!kStamps.contains(t.columns[i], Qt::CaseInsensitive)) t.identity.push_back(i);
        for (int i : t.identity)
            if (t.links.contains(i) && t.links.value(i).kind == Link::Kind::Row) t.identityHasLinks = true;
        return tables_.emplace(key, std::move(t)).first->second;
    }

    QString columnList(const Table& t) const {
        QStringList names;
        for (const QString& c : t.columns) names << datalib::sqlIdent(c);
        return names.join(QStringLiteral(", "));
    }

    std::vector<SqlValue> readRow(Table& t, qint64 oid) {
        if (t.columns.isEmpty()) return {};  // a table one of the files lacks holds no row to bring
        const Rows read = from_.rows(QStringLiteral("SELECT %1 FROM %2 WHERE \"OID\" = ?1")
                                         .arg(columnList(t), datalib::sqlIdent(t.def->name())),
                                     {oid});
        if (read.values.empty()) return {};
        return read.values.front();
    }

    // The row's values with its references made good in the database.
    std::vector<SqlValue> mapped(Table& t, std::vector<SqlValue> values) {
        for (auto it = t.links.cbegin(); it != t.links.cend(); ++it) {
            SqlValue& v = values[size_t(it.key())];
            if (isEmpty(v)) continue;
            if (it->kind == Link::Kind::Row) {
                const qint64 there = rowFor(it->table, wholeOf(v));
                v = there ? SqlValue(there) : SqlValue();
            } else {
                codeFor(it->table, it->keyColumn, v);
            }
        }
        return values;
    }

    std::optional<qint64> find(const Table& t, const std::vector<SqlValue>& values) {
        QStringList conds;
        std::vector<SqlValue> params;
        for (int i : t.identity) {
            params.push_back(values[size_t(i)]);
            conds << QStringLiteral("%1 IS ?%2").arg(datalib::sqlIdent(t.columns[i])).arg(params.size());
        }
        if (conds.isEmpty()) return std::nullopt;
        const Rows found =
            ask(QStringLiteral("SELECT \"OID\" FROM %1 WHERE %2 LIMIT 1")
                    .arg(datalib::sqlIdent(t.def->name()), conds.join(QStringLiteral(" AND "))),
                params);
        if (found.values.empty()) return std::nullopt;
        return wholeOf(found.values.front().front());
    }

    // The database's row that is `other`'s row `oid` of the table, brought
    // when the database lacks it; 0 when `other` lacks it too.
    qint64 rowFor(const QString& name, qint64 oid) {
        Table& t = table(name);
        if (auto it = t.rows.constFind(oid); it != t.rows.cend()) return *it;
        t.rows.insert(oid, 0);  // a row that leads back to itself stops here
        std::vector<SqlValue> values = readRow(t, oid);
        if (values.empty()) return 0;
        std::optional<qint64> there = t.identityHasLinks ? std::nullopt : find(t, values);
        if (!there) {
            values = mapped(t, values);
            there = find(t, values);
        }
        if (!there) {
            there = insert(t, values, 0);
            referenced << describe(t, values);
        }
        t.rows.insert(oid, *there);
        return *there;
    }

    // The row of that code, brought from `other` when the database lacks it.
    void codeFor(const QString& name, const QString& keyColumn, const SqlValue& code) {
        Table& t = table(name);
        const QString known = keyColumn.toLower() + QLatin1Char('|') + textOf(code);
        if (t.codesThere.contains(known) || t.column(keyColumn) < 0) return;
        const QString sql = QStringLiteral("SELECT \"OID\" FROM %1 WHERE %2 = ?1 LIMIT 1")
                                .arg(datalib::sqlIdent(t.def->name()), datalib::sqlIdent(keyColumn));
        if (ask(sql, {code}).values.empty()) {
            const Rows theirs = from_.rows(sql, {code});
            // A code `other` lacks too is left as it stands there.
            if (!theirs.values.empty()) rowFor(name, wholeOf(theirs.values.front().front()));
        }
        t.codesThere.insert(known);
    }

    QString describe(const Table& t, const std::vector<SqlValue>& values) const {
        QStringList parts;
        for (int i : t.identity) {
            if (t.links.contains(i) && t.links.value(i).kind == Link::Kind::Row) continue;
            if (const QString s = textOf(values[size_t(i)]); !s.isEmpty()) parts << s;
            if (!t.def->keys.identifyingKey()) break;  // a row told by its content: its first value
        }
        return t.def->name() + QLatin1Char(' ') + parts.join(QLatin1Char(' '));
    }

    qint64 insert(const Table& t, const std::vector<SqlValue>& values, qint64 oid) {
        QStringList marks;
        for (int i = 0; i < int(t.columns.size()); ++i) marks << QStringLiteral("?%1").arg(i + 1);
        std::vector<SqlValue> params = values;
        QString names = columnList(t);
        if (oid) {
            names = QStringLiteral("\"OID\", ") + names;
            marks.prepend(QStringLiteral("?%1").arg(t.columns.size() + 1));
            params.push_back(oid);
        }
        run(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(datalib::sqlIdent(t.def->name()), names, marks.join(QStringLiteral(", "))),
            params);
        return wholeOf(conn_.scalar(QStringLiteral("SELECT last_insert_rowid()")));
    }

    void update(const Table& t, qint64 oid, const std::vector<SqlValue>& values) {
        QStringList sets;
        for (int i = 0; i < int(t.columns.size()); ++i)
            sets << QStringLiteral("%1 = ?%2").arg(datalib::sqlIdent(t.columns[i])).arg(i + 1);
        std::vector<SqlValue> params = values;
        params.push_back(oid);
        run(QStringLiteral("UPDATE %1 SET %2 WHERE \"OID\" = ?%3")
                .arg(datalib::sqlIdent(t.def->name()), sets.join(QStringLiteral(", ")))
                .arg(params.size()),
            params);
    }

    // The rows of `other`'s order `theirs` under the database's order `oid`,
    // without their order's number until it is settled.
    void writeRows(qint64 theirs, qint64 oid) {
        Table& rows = table(QStringLiteral("RigheOrdini"));
        const int parent = rows.column(QStringLiteral("OID_Ordini_Righe"));
        const int number = rows.column(QStringLiteral("NumeroOrdine"));
        if (parent < 0 || number < 0)
            throw Unreadable{
                QStringLiteral("le righe degli ordini del file non hanno le colonne del programma")};
        const Rows read =
            from_.rows(QStringLiteral("SELECT %1 FROM \"RigheOrdini\" WHERE \"OID_Ordini_Righe\" = "
                                      "?1 ORDER BY \"PosizioneRiga\", \"OID\"")
                           .arg(columnList(rows)),
                       {theirs});
        for (std::vector<SqlValue> values : read.values) {
            values[size_t(parent)] = SqlValue();  // the order is not a row to look up
            values = mapped(rows, values);
            values[size_t(parent)] = oid;
            values[size_t(number)] = SqlValue();
            insert(rows, values, 0);
        }
    }

    datalib::Database& db_;
    datalib::Connection& conn_;
    Reader& from_;
    std::map<QString, Table> tables_;  // by name in lower case; a table stays where it is
};

// Gives the order a new number by the order table's own numbering, as a new
// order gets one: its agent set anew on it with no number (the table's
// rule runs head office's numbering script). The table refuses any change
// of an order sent or prepared: meanwhile it is neither, within the
// caller's transaction.
QString numberAnew(datalib::Database& db, Bringer& writer, const Written& w, const QString& agent) {
    const Rows flags = writer.ask(
        QStringLiteral("SELECT \"InviatoSede\", \"NonModificabile\" FROM \"Ordini\" WHERE \"OID\" = ?1"),
        {w.oid});
    writer.run(QStringLiteral(
                   "UPDATE \"Ordini\" SET \"InviatoSede\" = 0, \"NonModificabile\" = 0 WHERE \"OID\" = ?1"),
               {w.oid});
    db.conn().touchData();
    auto order = db.OpenDataSource(QStringLiteral("Ordini"));
    const QString which =
        QStringLiteral("N. %1 del file, cliente %2").arg(w.before.number, w.before.customer);
    if (!order->MoveToKey(core::Variant(double(w.oid))))
        core::RaiseGenericError("Ordini", QStringLiteral("L'ordine %1 non è più nell'archivio.").arg(which));
    try {
        order->SetReference(QStringLiteral("Agente"), core::Variant(agent));
        order->Save();
    } catch (const core::AppError& e) {
        if (!e.cancelled()) throw;
    }
    const Rows now =
        writer.ask(QStringLiteral("SELECT \"Numero\" FROM \"Ordini\" WHERE \"OID\" = ?1"), {w.oid});
    const QString number = now.values.empty() ? QString() : textOf(now.values.front().front());
    if (number.isEmpty())
        core::RaiseGenericError(
            "Ordini",
            QStringLiteral("Impossibile dare un nuovo numero all'ordine %1: la numerazione degli ordini "
                           "non ha dato alcun numero.")
                .arg(which));
    if (!flags.values.empty())
        writer.run(
            QStringLiteral(
                "UPDATE \"Ordini\" SET \"InviatoSede\" = ?1, \"NonModificabile\" = ?2 WHERE \"OID\" = ?3"),
            {flags.values.front()[0], flags.values.front()[1], w.oid});
    return number;
}

// The number each written order keeps or gets. A sent order keeps its
// number, which head office knows it by: an unsent order of the database
// holding it yields it and is renumbered. Any other order keeps its number
// while no other order has it, else it is renumbered. Numbers are given
// once all are in, oldest order first.
void settleNumbers(datalib::Database& db, Bringer& writer, std::vector<Written>& written,
                   const std::vector<StoredOrder>& mine, const QString& agent) {
    std::vector<size_t> claims(written.size());
    for (size_t i = 0; i < claims.size(); ++i) claims[i] = i;
    std::stable_sort(claims.begin(), claims.end(),
                     [&](size_t a, size_t b) { return written[a].before.sent && !written[b].before.sent; });
    std::vector<size_t> anew;
    for (size_t i : claims) {
        Written& w = written[i];
        if (w.before.number.isEmpty()) {
            anew.push_back(i);
            continue;
        }
        const Rows holder = writer.ask(
            QStringLiteral(
                "SELECT \"OID\", \"InviatoSede\" FROM \"Ordini\" WHERE \"Numero\" = ?1 AND \"Agente\" = ?2"),
            {w.before.number, agent});
        if (holder.values.empty()) {
            writer.setNumber(w.oid, w.before.number);
            continue;
        }
        const qint64 holderOid = wholeOf(holder.values.front()[0]);
        const bool holderSent = wholeOf(holder.values.front()[1]) != 0;
        const bool holderWritten =
            std::any_of(written.begin(), written.end(), [&](const Written& o) { return o.oid == holderOid; });
        if (w.before.sent && !holderSent && !holderWritten) {
            Written yielded{BroughtOrder::Kind::Renumbered, {}, holderOid};
            for (const StoredOrder& o : mine)
                if (o.seen.oid == holderOid) yielded.before = o.seen;
            writer.setNumber(holderOid, SqlValue());
            writer.setNumber(w.oid, w.before.number);
            written.push_back(yielded);
            anew.push_back(written.size() - 1);
        } else {
            anew.push_back(i);
        }
    }
    std::stable_sort(anew.begin(), anew.end(), [&](size_t a, size_t b) {
        return written[a].before.entered < written[b].before.entered;
    });
    for (size_t i : anew) writer.setNumber(written[i].oid, numberAnew(db, writer, written[i], agent));
}

// ---- Texts -------------------------------------------------------------------------------

QString orderLine(const FileOrder& o) {
    QString line = QStringLiteral("N. ") + o.number;
    const QDateTime at = QDateTime::fromString(o.entered, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (at.isValid()) line += QStringLiteral(" del ") + at.toString(QStringLiteral("dd/MM/yyyy"));
    if (!o.customer.isEmpty())
        line += QStringLiteral(", cliente ") + o.customer +
                (o.customerName.isEmpty() ? QString() : QLatin1Char(' ') + o.customerName);
    return line;
}

// One line each, "- " first; past kNamed the rest are counted.
QString listed(const QStringList& lines) {
    QStringList named = lines.mid(0, kNamed);
    if (lines.size() > kNamed) named << QStringLiteral("... e altri %1").arg(lines.size() - kNamed);
    return QStringLiteral("- ") + named.join(QStringLiteral("\r- "));
}

}  // namespace

OrderComparison CompareOrders(const QString& file, const QString& other, const QString& agent) {
    OrderComparison c;
    try {
        FileReader here(file), there(other);
        refuseOtherAgent(here, fileName(file), agent);
        refuseOtherAgent(there, fileName(other), agent);
        const std::vector<StoredOrder> a = readOrders(here, agent);
        const std::vector<StoredOrder> b = readOrders(there, agent);
        const std::vector<int> twin = pairOrders(a, b);
        std::vector<char> paired(b.size(), 0);
        for (size_t i = 0; i < a.size(); ++i) {
            if (twin[i] < 0) {
                if (a[i].confirmed) c.onlyInFile.push_back(a[i].seen);
                continue;
            }
            const StoredOrder& t = b[size_t(twin[i])];
            paired[size_t(twin[i])] = 1;
            if (a[i].stage() > t.stage()) c.furtherInFile.push_back(a[i].seen);
            if (t.stage() > a[i].stage()) c.furtherInOther.push_back(t.seen);
        }
        for (size_t j = 0; j < b.size(); ++j)
            if (!paired[j] && b[j].confirmed) c.onlyInOther.push_back(b[j].seen);
        CustomerNames inFile(here), inOther(there);
        inFile.name(c.onlyInFile);
        inFile.name(c.furtherInFile);
        inOther.name(c.onlyInOther);
        inOther.name(c.furtherInOther);
    } catch (const Unreadable& e) {
        c = OrderComparison();
        c.problem = e.text;
    }
    return c;
}

OrdersBroughtIn BringInOrders(datalib::Database& db, const QString& other, const QString& agent) {
    OrdersBroughtIn done;
    try {
        FileReader from(other);
        refuseOtherAgent(from, fileName(other), agent);
        DatabaseReader here(db.conn());
        const std::vector<StoredOrder> mine = readOrders(here, agent);
        const std::vector<StoredOrder> theirs = readOrders(from, agent);
        const std::vector<int> twin = pairOrders(theirs, mine);
        std::vector<Incoming> incoming;
        for (size_t j = 0; j < theirs.size(); ++j) {
            if (!theirs[j].confirmed) continue;
            if (twin[j] < 0)
                incoming.push_back({theirs[j].seen, 0});
            else if (theirs[j].stage() > mine[size_t(twin[j])].stage())
                incoming.push_back({theirs[j].seen, mine[size_t(twin[j])].seen.oid});
        }
        if (incoming.empty()) return done;

        db.BeginTrans();
        try {
            Bringer writer(db, from);
            CustomerNames inDatabase(here), inOther(from);
            std::vector<Written> written;
            for (const Incoming& in : incoming)
                written.push_back({in.into ? BroughtOrder::Kind::Updated : BroughtOrder::Kind::Added,
                                   in.theirs, writer.writeOrder(in)});
            settleNumbers(db, writer, written, mine, agent);
            for (const Written& w : written) {
                const Rows now = writer.ask(
                    QStringLiteral("SELECT \"Numero\" FROM \"Ordini\" WHERE \"OID\" = ?1"), {w.oid});
                done.orders.push_back({w.kind, w.before, textOf(now.values.front().front())});
                (w.kind == BroughtOrder::Kind::Renumbered ? inDatabase : inOther)
                    .name(done.orders.back().order);
            }
            done.referenced = writer.referenced;
            db.CommitTrans();
        } catch (...) {
            try {
                db.Rollback();
            } catch (...) {
                // The failure that stopped the bringing in is the one told.
            }
            db.conn().touchData();
            throw;
        }
        db.conn().touchData();
    } catch (const Unreadable& e) {
        core::RaiseGenericError(
            "DATABASE", QStringLiteral("Impossibile portare nell'archivio gli ordini: %1.").arg(e.text));
    }
    std::stable_sort(
        done.orders.begin(), done.orders.end(),
        [](const BroughtOrder& a, const BroughtOrder& b) { return a.order.entered < b.order.entered; });
    return done;
}

QString OrderListText(const std::vector<FileOrder>& orders) {
    QStringList lines;
    for (const FileOrder& o : orders)
        lines << orderLine(o) + (o.sent ? QStringLiteral(" (già inviato alla sede)") : QString());
    return lines.isEmpty() ? QString() : listed(lines);
}

QString BroughtInText(const OrdersBroughtIn& done, const QString& other) {
    if (done.empty()) return QString();
    QStringList added, sentThere, preparedThere, yielded;
    bool toSend = false;
    for (const BroughtOrder& b : done.orders) {
        QString line = orderLine(b.order);
        if (b.numberChanged()) line += QStringLiteral(": ora N. ") + b.number;
        switch (b.kind) {
            case BroughtOrder::Kind::Added:
                if (b.numberChanged()) line += QStringLiteral(" (il suo numero era già di un altro ordine)");
                if (b.order.sent) line += QStringLiteral(" (già inviato alla sede)");
                added << line;
                break;
            case BroughtOrder::Kind::Updated:
                (b.order.sent ? sentThere : preparedThere) << line;
                break;
            case BroughtOrder::Kind::Renumbered:
                yielded << line;
                break;
        }
        toSend = toSend || b.kind == BroughtOrder::Kind::Renumbered || !b.order.sent;
    }
    const QString name = fileName(other);
    QStringList parts;
    // A paragraph: what happened to the orders, then the orders.
    auto tell = [&](const QStringList& lines, const char* one, const char* many) {
        if (lines.isEmpty()) return;
        const QString head =
            lines.size() == 1 ? QString::fromUtf8(one) : QString::fromUtf8(many).arg(lines.size());
        parts << head.arg(name) + QLatin1Char('\r') + listed(lines);
    };
    tell(added, "Dal file \"%2\" è stato portato nell'archivio l'ordine confermato che vi mancava:",
         "Dal file \"%2\" sono stati portati nell'archivio %1 ordini confermati che vi mancavano:");
    tell(sentThere,
         "Questo ordine risultava già inviato alla sede nel file \"%2\": ora è inviato anche qui, con le "
         "righe "
         "inviate, e non sarà inviato di nuovo:",
         "Questi %1 ordini risultavano già inviati alla sede nel file \"%2\": ora sono inviati anche qui, "
         "con le "
         "righe inviate, e non saranno inviati di nuovo:");
    tell(preparedThere,
         "Questo ordine era già stato preparato per l'invio nel file \"%2\" (i complementi spostati in un "
         "ordine a "
         "sé): ora è come in quel file, righe comprese:",
         "Questi %1 ordini erano già stati preparati per l'invio nel file \"%2\" (i complementi spostati in "
         "un "
         "ordine a sé): ora sono come in quel file, righe comprese:");
    tell(yielded,
         "Questo ordine non ancora inviato ha un nuovo numero, perché il suo è quello di un ordine già "
         "inviato alla "
         "sede, portato dal file \"%2\":",
         "Questi %1 ordini non ancora inviati hanno un nuovo numero, perché il loro è quello di ordini già "
         "inviati "
         "alla sede, portati dal file \"%2\":");
    if (!done.referenced.isEmpty())
        parts << QStringLiteral(
                     "Insieme agli ordini sono stati portati i dati a cui si riferiscono e che mancavano "
                     "nell'archivio:\r") +
                     listed(done.referenced);
    if (toSend)
        parts << QStringLiteral(
            "Gli ordini non ancora inviati sono tra gli \"Ordini da Inviare\" e partiranno con il prossimo "
            "invio; "
            "quelli già inviati non saranno inviati di nuovo.");
    return parts.join(QStringLiteral("\r\r"));
}

}  // namespace startup
