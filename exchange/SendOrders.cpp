// The send of orders to head office: the orders offered, their
// preparation (complements split off into an order of their own) and the
// send itself, step by step.

#include "core/Prompt.h"
#include "core/Variant.h"
#include "datalib/DataSet.h"
#include "datalib/DataSource.h"
#include "datalib/Database.h"
#include "exchange/Exchange.h"
#include "exchange/ExchangeShared.h"
#include "exchange/ReceiveRules.h"
#include "startup/ShowError.h"

namespace exchange {

namespace {

const QString kListFilter = QStringLiteral("Not InviatoSede  And Completato");
const QString kPrepareFilter = QStringLiteral("NOT InviatoSede AND Completato AND Not NonModificabile");
const QString kSendFilter = QStringLiteral("NOT InviatoSede AND Completato");
const QString kComplementRows =
    QStringLiteral("Categoria.Complementi=True AND Left(Articoli.Codice,2)<>'##'");
const QString kMovableRows = QStringLiteral("Left(Articoli.Codice,2)<>'##'");
const QString kNotCopiedToComplements = QStringLiteral(
    "Righe,Numero,NumeroSede,ImportoTotale,ImportoMerce,ImportoSconti,ImportoSpese,ImportoImponibile,"
    "ImportoImposta,ImportoProvvigioni");

QString keyText(const datalib::DataSource& ds) { return QString::number(ds.OID()); }

bool counts(const datalib::DataSource& ds, const OrderSelection& selection) {
    if (ds.tableDef().name().compare(QLatin1String("Ordini"), Qt::CaseInsensitive) != 0) return false;
    return !selection || selection->contains(keyText(ds));
}

// The keys of the rows that a pass works on, read before it changes them.
std::vector<qint64> keysOf(datalib::DataSource& ds, const OrderSelection& selection) {
    std::vector<qint64> keys;
    for (ds.RowFirst(); !ds.Eof(); ds.RowNext())
        if (counts(ds, selection)) keys.push_back(ds.OID());
    return keys;
}

// The order as the agent knows it: its customer, entry date and articles
// with their quantities.
QString customerOf(datalib::DataSource& order) { return order.RefKey(QStringLiteral("Cliente")).toString(); }

QStringList articlesOf(datalib::DataSource& order) {
    QStringList out;
    auto rows = order.GetReference(QStringLiteral("Righe"));
    for (rows->RowFirst(); !rows->Eof(); rows->RowNext())
        out << rows->ColValueStr(QStringLiteral("Codice")) + QLatin1Char('|') +
                   QLocale::c().toString(rows->ColValueNum(QStringLiteral("QuantitàOrdine")), 'g', 15);
    out.sort();
    return out;
}

QString describeOrder(datalib::DataSource& order) {
    return DescribeOrder(order.ColValueStr(QStringLiteral("Numero")),
                         order.ColValue(QStringLiteral("DataInserimento")), customerOf(order));
}

enum class Held { No, SentAlready, ChangedThere, Different };

// How head office holds the order `ours` stands on, by its number: not at
// all (or not yet as sent), as sent from here, as sent from here and then
// changed there (its rows), or as another order (another customer or entry
// date: a cloned workstation's order under the same number).
Held heldAtHeadOffice(datalib::DataSource& ours, datalib::Database& head) {
    auto theirs = head.OpenDataSource(QStringLiteral("Ordini"),
                                      QStringLiteral("Numero=") +
                                          head.FormatStringForQuery(ours.ColValue(QStringLiteral("Numero"))) +
                                          QStringLiteral(" AND Agenti.Codice=") +
                                          head.FormatStringForQuery(ours.RefKey(QStringLiteral("Agente"))));
    if (theirs->DataEmpty()) return Held::No;
    theirs->RowFirst();
    if (customerOf(*theirs) != customerOf(ours) ||
        theirs->ColValue(QStringLiteral("DataInserimento")).toString() !=
            ours.ColValue(QStringLiteral("DataInserimento")).toString())
        return Held::Different;
    // Sent: its rows are those sent from here (an order not yet sent may
    // still have lost its complements to an order of their own).
    if (!theirs->ColValueBool(QStringLiteral("InviatoSede"))) return Held::No;
    return articlesOf(*theirs) == articlesOf(ours) ? Held::SentAlready : Held::ChangedThere;
}

QString listed(const QStringList& orders) {
    return QStringLiteral("- ") + orders.join(QStringLiteral("\r- "));
}

}  // namespace

std::shared_ptr<datalib::DataSource> OrdersToSend(datalib::Database& local) {
    return local.OpenDataSource(QStringLiteral("Ordini"), kListFilter, QStringLiteral("DataInserimento"));
}

bool SplitComplementsOrder(datalib::DataSource& order, OrderSelection* selection) {
    if (order.ColValueBool(QStringLiteral("NonModificabile"))) return false;
    auto db = order.Database();
    bool made = false;
    // The split is one transaction: an order is never left half moved.
    Transaction tx(*db);
    const long complements = order.GetReference(QStringLiteral("Righe"), kComplementRows)->RowCount();
    const long movable = order.GetReference(QStringLiteral("Righe"), kMovableRows)->RowCount();
    if (complements > 0 && complements != movable) {
        auto orders = db->OpenDataSource(QStringLiteral("Ordini"));
        const core::Variant key = orders->NewRowCopiedFrom(order, kNotCopiedToComplements);
        auto complementOrder = db->OpenDataSource(QStringLiteral("Ordini"));
        complementOrder->MoveToKey(key);
        {
            datalib::NamedLock lock(order, QStringLiteral("LockPromo"));
            for (;;) {
                auto rows = order.GetReference(QStringLiteral("Righe"), kComplementRows);
                if (rows->DataEmpty()) break;
                rows->RowFirst();
                auto target = complementOrder->GetReference(QStringLiteral("Righe"));
                rows->MoveRowTo(*target, QStringLiteral("NumeroOrdine,PosizioneRiga"));
            }
        }
        complementOrder->MoveToKey(key);
        complementOrder->SetColValue(QStringLiteral("NonModificabile"), true);
        complementOrder->SetColValue(
            QStringLiteral("Note"),
            QStringLiteral("SOLO COMPLEMENTI DELL'ORDINE N. ") + order.ColValueStr(QStringLiteral("Numero")));
        complementOrder->Save();
        if (selection && *selection) (*selection)->append(keyText(*complementOrder));
        made = true;
    }
    order.SetColValue(QStringLiteral("NonModificabile"), true);
    order.Save();
    tx.commit();
    return made;
}

namespace {

using SendResult = datalib::RemoteConnector::SendResult;

// One send of orders, step by step: the orders to send noted, head office
// connected, the chosen orders prepared and picked, written into head
// office's copy, marked sent here once head office holds them, and the
// outcome told.
class OrderSend {
  public:
    OrderSend(const ExchangeContext& ctx, ExchangeProgress& progress, OrderSelection& selection)
        : ctx_(ctx), local_(*ctx.local), progress_(progress), selection_(selection) {}

    void noteUnsent();
    bool connect(platform::Transfer* transfer);
    void prepare();
    void pick();
    SendResult transmit();
    bool tellOutcome(SendResult result, bool keepWindow);
    bool failed(const core::AppError& e);
    bool failed(const QString& why);

  private:
    void show(const QString& text) { progress_.ShowMsg(text, 2); }
    QString stillToSend() const;
    bool fill(datalib::Database& head);
    void markSent();
    void acknowledge();

    const ExchangeContext& ctx_;
    datalib::Database& local_;
    ExchangeProgress& progress_;
    OrderSelection& selection_;
    std::unique_ptr<RemoteDatabase> remote_;
    // The orders of the send pass, by number: a failure names those that
    // stay to be sent.
    QStringList unsentNumbers_;
    std::vector<qint64> keys_;
    // What the last fill did with each order: written into head office's
    // copy, found there already, refused (another order of its number) or
    // found there changed.
    std::vector<qint64> written_, held_;
    QStringList refused_, changed_;
    QString notMarked_;
};

QString OrderSend::stillToSend() const {
    if (unsentNumbers_.isEmpty()) return QString();
    return QStringLiteral("\r\rGli ordini restano da inviare: N. ") +
           unsentNumbers_.join(QStringLiteral(", N. ")) + QLatin1Char('.');
}

void OrderSend::noteUnsent() {
    unsentNumbers_.clear();
    auto pending = local_.OpenDataSource(QStringLiteral("Ordini"), kSendFilter, QStringLiteral("Numero"));
    for (pending->RowFirst(); !pending->Eof(); pending->RowNext())
        if (counts(*pending, selection_)) unsentNumbers_ << pending->ColValueStr(QStringLiteral("Numero"));
}

bool OrderSend::connect(platform::Transfer* transfer) {
    show(QStringLiteral("Connessione al database remoto..."));
    remote_ = ConnectRemoteDatabase(ctx_, QLatin1String(kExchangeTables), true, transfer, progress_);
    return remote_ != nullptr;
}

// Preparation: each chosen order locked, its complements split off.
void OrderSend::prepare() {
    show(QStringLiteral("Controlli..."));
    auto candidates = local_.OpenDataSource(QStringLiteral("Ordini"), kPrepareFilter);
    const std::vector<qint64> keys = keysOf(*candidates, selection_);
    progress_.StartProgress(long(keys.size()), true);
    auto order = local_.OpenDataSource(QStringLiteral("Ordini"));
    for (qint64 key : keys) {
        if (!progress_.Progress()) break;
        if (order->MoveToKey(core::Variant(double(key)))) SplitComplementsOrder(*order, &selection_);
    }
}

// The orders of the send, the complement orders split off among them.
void OrderSend::pick() {
    if (progress_.Stopped()) return;
    show(QStringLiteral("Invio dati in corso..."));
    auto set = local_.Tables(QStringLiteral("Ordini"));
    show(QStringLiteral("Esportazione Tabella 1 di 1 - ") + set->PresentationName());
    auto pending = local_.OpenDataSource(QStringLiteral("Ordini"), kSendFilter);
    keys_ = keysOf(*pending, selection_);
    noteUnsent();
}

// The chosen orders written into head office's copy, in one go (it travels
// whole anyway). What head office already holds decides each order's fate:
// one it holds as sent (a send whose local marking was lost) is only marked
// here, so that nothing head office did with it is undone, even when head
// office has changed its rows since; one it holds under the number as a
// different order (a cloned workstation) is refused, so that neither is
// overwritten. True when anything was written.
bool OrderSend::fill(datalib::Database& head) {
    written_.clear();
    held_.clear();
    refused_.clear();
    changed_.clear();
    progress_.StartProgress(long(keys_.size()), true);
    Transaction tx(head);
    auto ours = local_.OpenDataSource(QStringLiteral("Ordini"));
    auto theirs = head.OpenDataSource(QStringLiteral("Ordini"));
    for (qint64 key : keys_) {
        if (!progress_.Progress()) return false;
        if (!ours->MoveToKey(core::Variant(double(key)))) continue;
        switch (heldAtHeadOffice(*ours, head)) {
            case Held::SentAlready:
                held_.push_back(key);
                continue;
            case Held::ChangedThere:
                held_.push_back(key);
                changed_ << describeOrder(*ours);
                continue;
            case Held::Different:
                refused_ << describeOrder(*ours);
                continue;
            case Held::No:
                break;
        }
        const core::Variant at = ours->CopyRowTo(*theirs);
        // Head office's copy says sent: a library write, past the lock of a
        // non-modifiable order.
        BulkBracket bracket(head);
        auto row = head.OpenDataSource(QStringLiteral("Ordini"));
        if (row->MoveToKey(at)) {
            row->SetColValue(QStringLiteral("InviatoSede"), true);
            row->Save();
        }
        written_.push_back(key);
    }
    theirs.reset();
    tx.commit();
    return !written_.empty();
}

void OrderSend::markSent() {
    Transaction tx(local_);
    BulkBracket bracket(local_);
    auto ours = local_.OpenDataSource(QStringLiteral("Ordini"));
    for (const std::vector<qint64>* list : {&written_, &held_})
        for (qint64 key : *list) {
            if (!ours->MoveToKey(core::Variant(double(key)))) continue;
            ours->SetColValue(QStringLiteral("InviatoSede"), true);
            ours->Save();
        }
    tx.commit();
}

// Head office holds them now: a failure to mark them here loses nothing
// (the next send finds them there and only marks them), and the lock goes
// at once.
void OrderSend::acknowledge() {
    try {
        markSent();
    } catch (const core::AppError& e) {
        notMarked_ = e.description();
    } catch (const std::exception& e) {
        notMarked_ = QString::fromUtf8(e.what());
    }
}

// The orders go into head office's copy, which goes back whole; they are
// marked sent here only once head office holds it.
SendResult OrderSend::transmit() {
    SendResult result = SendResult::NothingToSend;
    if (!progress_.Stopped()) {
        if (remote_->connector) {
            result = remote_->connector->Send([this](datalib::Database& head) { return fill(head); },
                                              [this] { acknowledge(); }, &progress_);
        } else if (fill(*remote_->db)) {
            acknowledge();
            result = SendResult::Sent;
        }
    }
    // Head office holds them all already: nothing went up, they are marked here.
    if (result == SendResult::NothingToSend && !held_.empty()) acknowledge();
    remote_->close();
    return result;
}

bool OrderSend::tellOutcome(SendResult result, bool keepWindow) {
    const bool sent = result == SendResult::Sent || (result == SendResult::NothingToSend && !held_.empty());
    if (!notMarked_.isEmpty()) {
        core::messageBox(
            QStringLiteral("Gli ordini sono stati ricevuti dalla sede, ma non è stato possibile "
                           "segnarli come inviati su questa postazione:\r\r") +
                notMarked_ +
                QStringLiteral("\r\rAl prossimo invio saranno segnati come inviati, senza essere "
                               "inviati di nuovo."),
            core::kOkOnly | core::kExclamation);
        progress_.Unload();
        return false;
    }
    // A stop that came once head office held the orders changes nothing.
    if (!sent && (progress_.Stopped() || result == SendResult::Stopped)) {
        core::messageBox(QStringLiteral("INVIO INTERROTTO."), core::kOkOnly);
        progress_.Unload();
        return false;
    }
    if (!changed_.isEmpty())
        core::messageBox(
            QStringLiteral("La sede aveva già ricevuto questi ordini e li ha poi modificati:\r\r") +
                listed(changed_) +
                QStringLiteral("\r\rSono stati segnati come inviati e la sede tiene le sue modifiche, "
                               "che arriveranno su questa postazione con gli aggiornamenti dalla sede."),
            core::kOkOnly | core::kInformation);
    if (!refused_.isEmpty()) {
        core::messageBox(
            QStringLiteral("INVIO NON COMPLETATO.\r\rLa sede ha già un ordine diverso con lo stesso "
                           "numero di:\r\r") +
                listed(refused_) +
                QStringLiteral("\r\rQuesti ordini non sono stati inviati, né è stato cambiato "
                               "nulla presso la sede: probabilmente un'altra postazione usa lo "
                               "stesso codice. Contattare la sede prima di inviarli di nuovo.") +
                (sent ? QStringLiteral("\r\rGli altri ordini scelti sono stati inviati.") : QString()),
            core::kOkOnly | core::kExclamation);
        progress_.Unload();
        return false;
    }
    progress_.EndProgress();
    if (keepWindow) {
        progress_.EndProgress();
        progress_.ShowMsg(QStringLiteral("INVIO COMPLETATO."), 1);
    } else {
        core::messageBox(QStringLiteral("INVIO COMPLETATO."), core::kOkOnly | core::kInformation);
        progress_.Unload();
    }
    return true;
}

bool OrderSend::failed(const core::AppError& e) {
    if (remote_) remote_->close();
    if (progress_.Stopped())
        core::messageBox(QStringLiteral("INVIO INTERROTTO."), core::kOkOnly);
    else
        // The orders that stay are named whichever text the box shows.
        startup::ShowError(
            core::AppError(e.number(), e.source(), e.description() + stillToSend(), e.cancelled()),
            QStringLiteral("Esportazione dati non completata per il seguente motivo: ") + e.description() +
                stillToSend());
    progress_.Unload();
    return false;
}

bool OrderSend::failed(const QString& why) {
    if (remote_) remote_->close();
    startup::ShowError(QStringLiteral("Esportazione dati non completata per il seguente motivo: ") + why +
                       stillToSend());
    progress_.Unload();
    return false;
}

}  // namespace

bool SendOrders(const ExchangeContext& ctx, platform::Transfer* transfer, ExchangeProgress& progress,
                bool keepWindow, OrderSelection& selection) {
    if (RefuseWhileOrderOpen(ctx)) return false;
    OrderSend send(ctx, progress, selection);
    try {
        send.noteUnsent();
        if (!send.connect(transfer)) return false;
        send.prepare();
        send.pick();
        return send.tellOutcome(send.transmit(), keepWindow);
    } catch (const core::AppError& e) {
        return send.failed(e);
    } catch (const std::exception& e) {
        return send.failed(QString::fromUtf8(e.what()));
    }
}

}  // namespace exchange
