// The end of Annulla when its commit fails (a full disk, a file that moved):
// what other windows saved while the order was open lies in the order's
// transaction, and is written again into a new one (into the copy of a file
// that moved). Where even that cannot be stored, everything comes back as it
// stood, the order in the window with it, and the agent is told which
// changes cannot be kept before any is lost: the default answer keeps them.

#include "orders/ui/frmOrder.h"
#include "orders/ui/frmOrderShared.h"

#include "core/AppError.h"
#include "datalib/Connection.h"
#include "datalib/DataSource.h"
#include "datalib/Definitions.h"
#include "datalib/MovedFile.h"
#include "platform/ui/MessageBox.h"

namespace orders::ui {

using namespace detail;

namespace {

using ChangedRow = datalib::Connection::ChangedRow;

// The most changes named one by one; the others are counted.
constexpr int kNamedChanges = 15;

QString textOf(const datalib::SqlValue& value) {
    if (const auto* text = std::get_if<QString>(&value)) return *text;
    if (const auto* whole = std::get_if<qint64>(&value)) return QString::number(*whole);
    if (const auto* real = std::get_if<double>(&value)) return QString::number(*real);
    return {};
}

// A column of the row as the changes hold it, else as it is stored now.
QString valueOf(const datalib::Database& db, const ChangedRow& row, const QString& column) {
    qint64 oid = 0;
    for (const auto& [name, value] : row.values) {
        if (name.compare(column, Qt::CaseInsensitive) == 0) return textOf(value);
        if (name == QLatin1String("OID")) oid = std::get_if<qint64>(&value) ? std::get<qint64>(value) : 0;
    }
    if (row.kind == ChangedRow::Kind::Deleted || oid == 0) return {};
    try {
        return textOf(db.conn().scalar(QStringLiteral("SELECT %1 FROM %2 WHERE \"OID\" = ?1")
                                           .arg(datalib::sqlIdent(column), datalib::sqlIdent(row.table)),
                                       {oid}));
    } catch (const core::AppError&) {
        return {};
    }
}

// Whether the row is the order or one of its own rows.
bool ofTheOrder(const datalib::Database& db, const ChangedRow& row, qint64 order) {
    if (row.table == QLatin1String("Ordini"))
        return valueOf(db, row, QStringLiteral("OID")).toLongLong() == order;
    const datalib::TableDef* orders = db.lookup(QStringLiteral("Ordini"));
    if (!orders) return false;
    for (int i = 0; i < orders->references.Count(); ++i) {
        const datalib::ReferenceDef& r = orders->references.Item(i);
        if (r.collection && r.owned && r.table.compare(row.table, Qt::CaseInsensitive) == 0 &&
            valueOf(db, row, r.parentLinkColumn()).toLongLong() == order)
            return true;
    }
    return false;
}

// One changed row as the agent knows it: the table's caption, the row's
// code and name, and what happened to it.
QString nameOf(const datalib::Database& db, const ChangedRow& row) {
    const datalib::TableDef* table = db.lookup(row.table);
    QString text = table ? table->caption() : row.table;
    const QString keyColumn = table ? table->keyFieldName() : QStringLiteral("OID");
    const QString key = valueOf(db, row, keyColumn);
    if (keyColumn == QLatin1String("OID") || key.isEmpty())
        text += QStringLiteral(", riga n. ") + valueOf(db, row, QStringLiteral("OID"));
    else
        text += QLatin1Char(' ') + key;
    for (const char* column : {"RagioneSociale", "Descrizione", "Nome"}) {
        if (!table || !table->findColumn(QLatin1String(column))) continue;
        const QString name = valueOf(db, row, QLatin1String(column)).trimmed();
        if (!name.isEmpty()) text += QStringLiteral(" \"") + name + QLatin1Char('"');
        break;
    }
    switch (row.kind) {
        case ChangedRow::Kind::Inserted:
            return text + QStringLiteral(": aggiunto");
        case ChangedRow::Kind::Deleted:
            return text + QStringLiteral(": eliminato");
        case ChangedRow::Kind::Updated:
            break;
    }
    return text + QStringLiteral(": modificato");
}

}  // namespace

void frmOrder::keepTypedHeader() {
    // What was typed in the header and not saved yet goes into the
    // transaction, so that it is there too when the order comes back.
    if (!m_objOrdine->IsChanged()) return;
    try {
        m_objOrdine->Save();
    } catch (const core::AppError&) {
        // A value the order refuses: Annulla drops it with the order.
    }
}

bool frmOrder::storeCancel(const Cancelled* cancelled, QString& copied) {
    try {
        endTransaction(true);
        return true;
    } catch (const core::AppError&) {
        // Nothing of the transaction reached the file; whatever SQLite still
        // keeps open of it is undone.
        endTransaction(false);
    }
    // The file already holds what Annulla leaves of the order (nothing of
    // one never stored, a confirmed one as it was confirmed): there is
    // nothing more to write unless other windows saved meanwhile.
    if (!cancelled || cancelled->left.isEmpty()) return true;
    datalib::Engine& e = engine();
    datalib::Connection& conn = database().conn();
    QString moved;  // what the agent is told of a file that moved
    try {
        // A file that moved: everything committed goes into a copy first,
        // where the saves are written and the next start finds them.
        if (conn.fileMoved()) {
            moved = conn.movedText() + QStringLiteral("\r\r");
            const QString copy = conn.rescueMoved();
            if (!copy.isEmpty()) copied = moved + datalib::movedfile::copiedText(copy);
        }
        e.BeginTrans();
        conn.applyChanges(cancelled->left);
        e.CommitTrans();
        return true;
    } catch (const core::AppError& failure) {
        if (e.InTransaction()) {
            try {
                e.Rollback();
            } catch (const core::AppError&) {
                // Undone all the same.
            }
        }
        return keepOrGiveUp(*cancelled,
                            copied.isEmpty() ? moved + failure.description() : failure.description(), copied);
    }
}

bool frmOrder::keepOrGiveUp(const Cancelled& cancelled, const QString& cause, QString& copied) {
    datalib::Database& db = database();
    const qint64 oid = cancelled.asItStood.images.front().oid();
    QStringList named;
    int more = 0;
    for (const ChangedRow& row : db.conn().changedRows(cancelled.left)) {
        if (ofTheOrder(db, row, oid)) continue;
        if (named.size() < kNamedChanges)
            named << QStringLiteral("- ") + nameOf(db, row);
        else
            ++more;
    }
    // Nothing but the order's own editing undone: the file holds the order
    // as it was, which is what Annulla leaves.
    if (named.isEmpty() && !cancelled.dropsStored) return true;
    if (more > 0) named << QStringLiteral("- e altre %1 modifiche").arg(more);

    // Everything comes back as it stood before Annulla, the order in the
    // window; the agent then decides, told what cannot be kept.
    m_objOrdine = cancelled.order;
    putOrderBack(cancelled.asItStood);
    if (!HasOpenOrder()) return false;  // not even that: told, and the window closes
    // What happened first, then what cannot be kept.
    QString text = (copied.isEmpty() ? QString() : copied + QStringLiteral("\r\r")) + cause;
    copied.clear();
    if (!named.isEmpty()) {
        text += QStringLiteral(
                    "\r\rATTENZIONE: mentre l'ordine era aperto sono state salvate queste modifiche, che non "
                    "possono essere registrate nell'archivio:\r") +
                named.join(QLatin1Char('\r')) +
                QStringLiteral("\r\rAnnullando ora l'ordine queste modifiche andrebbero perse.");
        if (cancelled.dropsStored)
            text += QStringLiteral(" L'ordine non verrebbe eliminato: resterebbe in archivio com'era.");
        text += QStringLiteral("\r\rAnnullare comunque l'ordine e perdere le modifiche ?");
    } else {
        text += QStringLiteral(
            "\r\rATTENZIONE: l'eliminazione dell'ordine non può essere registrata nell'archivio.\r\rChiudere "
            "comunque l'ordine senza eliminarlo ?");
    }
    text += QStringLiteral(
        "\r(No: l'ordine e le modifiche restano come sono, non ancora salvati; eliminata la causa, per "
        "esempio "
        "liberando spazio sul disco, premere di nuovo Annulla.)");
    platform::BoxOwner boxes(this);
    if (box(text, platform::kYesNo | platform::kExclamation | platform::kDefaultButton2, this) !=
        platform::kAnswerYes)
        return false;
    // The agent gives them up: nothing of the transaction is stored.
    dropOrder();
    endTransaction(false);
    return true;
}

}  // namespace orders::ui
