#include "exchange/Exchange.h"

#include "core/Prompt.h"
#include "core/RaiseError.h"
#include "core/Variant.h"
#include "datalib/DataSet.h"
#include "datalib/DataSource.h"
#include "datalib/Database.h"
#include "datalib/Engine.h"
#include "datalib/Errors.h"
#include "exchange/ExchangeShared.h"
#include "exchange/ReceiveRules.h"
#include "orders/OrderRules.h"
#include "platform/Transfer.h"
#include "schema/CustomerCodeScript.h"
#include "startup/Common.h"
#include "startup/HeadOfficeLogin.h"
#include "startup/RunContext.h"
#include "startup/ShowError.h"
#include "startup/modDatabase.h"

#include <QFile>
#include <QLocale>
#include <QSet>

#include <algorithm>

namespace exchange {

namespace {

const QString kAgentFilter = QStringLiteral("Agenti.Codice=");

OrderOpenTest& orderOpenTest() {
    static OrderOpenTest test;
    return test;
}

// A version parameter as a number (texts of either decimal separator).
double versionOf(const QString& text) {
    bool ok = false;
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    const double v = t.toDouble(&ok);
    return ok ? v : 0.0;
}

QString versionText(double v) { return QLocale::c().toString(v, 'g', 15); }

// A version as the agent reads it: "2,5".
QString versionShown(double v) {
    QLocale italian(QLocale::Italian, QLocale::Italy);
    italian.setNumberOptions(QLocale::OmitGroupSeparator);
    return italian.toString(v, 'g', 15);
}

// The receive's sink for the library's copy: everything goes on to the
// progress window, and between two rows the rows copied so far are committed
// every kRowsPerCommit rows, so that a stop has little left to write before
// it is served. A row is always committed whole, with its child rows. A
// table whose change is checked whole before it is kept is committed once.
class CommittingProgress : public datalib::itfProgress {
  public:
    static constexpr long kRowsPerCommit = 5000;
    CommittingProgress(datalib::itfProgress& window, Transaction& tx, bool inSteps)
        : window_(window), tx_(tx), inSteps_(inSteps) {}
    void OnProgress(long position, bool& goOn) override {
        window_.OnProgress(position, goOn);
        if (inSteps_ && goOn && position % kRowsPerCommit == 0) tx_.commitAndGoOn();
    }
    void OnStopped(bool& stopped) override { window_.OnStopped(stopped); }
    void OnStart(long total, bool offerStop) override { window_.OnStart(total, offerStop); }
    void OnEnd() override { window_.OnEnd(); }
    void OnWaiting(bool& goOn) override { window_.OnWaiting(goOn); }

  private:
    datalib::itfProgress& window_;
    Transaction& tx_;
    bool inSteps_;
};

// The first key column that head office's copy lacks, among the tables of
// the list and their child rows, as "colonna ... della tabella ..."; empty
// when none is missing. Without it the received rows cannot be matched with
// the local ones.
QString lackingKeyColumn(const datalib::Database& remote, const QStringList& tables) {
    QStringList pending = tables;
    QSet<QString> seen;
    while (!pending.isEmpty()) {
        const QString name = pending.takeFirst();
        if (seen.contains(name.toLower())) continue;
        seen.insert(name.toLower());
        const datalib::TableDef* def = remote.tableDef(name);
        if (!def) continue;
        const QStringList missing = remote.MissingColumns(def->name());
        if (const datalib::KeyDef* key = def->keys.identifyingKey())
            for (const QString& part : key->parts())
                if (missing.contains(part, Qt::CaseInsensitive))
                    return QStringLiteral("colonna \"%1\" della tabella \"%2\"").arg(part, def->name());
        for (int i = 0; i < def->references.Count(); ++i) {
            const datalib::ReferenceDef& r = def->references.Item(i);
            if (r.collection && r.owned) pending << r.table;
        }
    }
    return {};
}

// The condition that keeps a table's rows to the agent's: the agents' table
// itself and a table that refers to the agent ("Agente"); a table that
// refers to a row of such a table (a customer's sites and goals), through
// that row's agent. Empty for the others (codes, articles...).
QString agentFilter(const datalib::DataSet& set, const datalib::Database& local, const QString& agent) {
    const QString literal = local.FormatStringForQuery(core::Variant(agent));
    const QString agentRef = QStringLiteral("Agente");
    if (set.Name().compare(QLatin1String("Agenti"), Qt::CaseInsensitive) == 0 ||
        set.References().Exist(agentRef))
        return kAgentFilter + literal;
    for (int i = 0; i < set.References().Count(); ++i) {
        const datalib::ReferenceDef& r = set.References().Item(i);
        if (r.collection) continue;
        const datalib::TableDef* to = local.tableDef(r.table);
        if (to && to->references.Exist(agentRef)) return r.name + QLatin1Char('.') + kAgentFilter + literal;
    }
    return {};
}

// What a new installation's first archive takes of head office's system
// parameters: every one, as the archive copied from the installation disk
// holds them (the name and pictures shown at start, the name the software
// is registered to, the base description of the categories, the days of
// the update notices...), but those that belong to this workstation and
// this run, which the first run, the start or the receive itself write:
// - CodiceAgente, CodicePostazione: the agent and the workstation typed in
//   the first-run window, written by the check of the agent's row;
// - OnLineServicesURL: the address typed in the first-run window, written
//   before the receive (its login gone to the agent's settings), wins; with
//   none typed, head office's is taken;
// - DataUltimoAccesso: the day the program last ran here, written by the
//   receive and by every start;
// - VersioneAggiornamento, VersioneUltimoAggiornamento,
//   DataAggiornamentoDatabase: the version and the date of the data
//   received, written by the receive;
// - the numbering scripts: taken by the receive's own step, as at every
//   receive;
// - PasswordUtentiRicevute: the operators' passwords received here, recorded
//   by the receive;
// - FileAccantoRiportati: the program's files beside this database whose
//   orders were brought into it;
// - AvvioIncompleto: an earlier version's mark of a start not finished here.
bool takenWithTheArchive(const QString& name, const datalib::Database& local) {
    static const QSet<QString> own = {
        QStringLiteral("codiceagente"),
        QStringLiteral("codicepostazione"),
        QStringLiteral("dataultimoaccesso"),
        QStringLiteral("versioneaggiornamento"),
        QStringLiteral("versioneultimoaggiornamento"),
        QStringLiteral("dataaggiornamentodatabase"),
        QString::fromLatin1(orders::kOrderNumberScriptParam).toLower(),
        QString::fromLatin1(schema::kCustomerCodeScriptParam).toLower(),
        QString::fromLatin1(kReceivedPasswordsParam).toLower(),
        QStringLiteral("fileaccantoriportati"),
        QStringLiteral("avvioincompleto"),
    };
    const QString key = name.trimmed().toLower();
    if (own.contains(key)) return false;
    if (key == QLatin1String("onlineservicesurl"))
        return local.GetSysParam(name, QString()).trimmed().isEmpty();
    return true;
}

// How a receive ends once everything is in.
enum class Ending {
    Box,         // "AGGIORNAMENTO COMPLETATO." in a box, the window unloaded
    KeepWindow,  // the window kept, with its final message
    Untold,      // the window kept, nothing said: the caller tells the end
};

// What a receive takes: the tables of the exchange list and the parameters
// every receive takes, or the first archive of a new installation.
enum class Scope { Updates, WholeArchive };

bool receive(const ExchangeContext& ctx, platform::Transfer* transfer, ExchangeProgress& progress,
             bool receiveAll, Ending ending, Scope scope);

}  // namespace

ExchangeContext ExchangeContext::ofRun() {
    ExchangeContext ctx;
    ctx.local = startup::runContext().database;
    ctx.agent = startup::runContext().codeAgente;
    ctx.configuredUrl = startup::runContext().onLineServicesURL;
    ctx.password = startup::DatabasePassword();
    ctx.settings.workstation = startup::runContext().codePostazione;
    return ctx;
}

void SetOrderOpenTest(OrderOpenTest test) { orderOpenTest() = std::move(test); }

bool IsOrderOpen(const ExchangeContext& ctx) {
    if (orderOpenTest() && orderOpenTest()()) return true;
    return ctx.local && ctx.local->IsOpen() && ctx.local->InTransaction();
}

bool RefuseWhileOrderOpen(const ExchangeContext& ctx) {
    if (!IsOrderOpen(ctx)) return false;
    core::messageBox(
        QStringLiteral("C'è un ordine aperto: confermarlo o annullarlo prima di scambiare dati con "
                       "la sede o di importare un archivio."),
        core::kOkOnly | core::kExclamation);
    return true;
}

RemoteDatabase::~RemoteDatabase() { close(); }

void RemoteDatabase::close() {
    db.reset();
    if (connector) connector->Close();
    connector.reset();
    if (engine) engine->Close();
    engine.reset();
}

std::unique_ptr<RemoteDatabase> ConnectRemoteDatabase(const ExchangeContext& ctx, const QString& tables,
                                                      bool forSending, platform::Transfer* transfer,
                                                      ExchangeProgress& progress) {
    Q_UNUSED(tables);
    Q_UNUSED(forSending);
    auto remote = std::make_unique<RemoteDatabase>();
    try {
        if (transfer) {
            startup::SeparateHeadOfficeLogin(*ctx.local, ctx.agent);
            const QString address = startup::OnLineServicesAddress(*ctx.local, ctx.configuredUrl);
            if (address.isEmpty()) {
                progress.Unload();
                core::messageBox(QStringLiteral("Indirizzo Servizi in linea Agenti non configurato!"),
                                 core::kOkOnly);
                return nullptr;
            }
            // The login: still inside an address not yet separated, else the
            // agent's stored one. It goes only to the host it was given for.
            startup::HeadOfficeLogin login = startup::LoginInAddress(address);
            if (login.isEmpty()) login = startup::ReadHeadOfficeLogin(ctx.agent);
            const QString url = startup::AddressWithoutLogin(address);
            if (!login.isEmpty() && login.origin != startup::OriginOf(QUrl(url))) {
                progress.Unload();
                core::messageBox(
                    QStringLiteral("L'indirizzo dei Servizi On-Line (%1) non è quello per cui è registrato "
                                   "l'accesso alla sede (%2): la connessione non è stata fatta.\r\r"
                                   "Verificare l'indirizzo in Impostazioni Client.")
                        .arg(url, login.origin),
                    core::kOkOnly | core::kExclamation);
                return nullptr;
            }
            transfer->setLogin({login.origin, login.user, login.password});
            const QString archive = startup::GetAgentArchivePath(ctx.agent, true);
            transfer->setTimeout(ctx.transferTimeoutMs);
            remote->connector = std::make_unique<datalib::RemoteConnector>(*transfer, ctx.settings);
            remote->db = remote->connector->Open(archive, *ctx.local, url, &progress, ctx.password);
            if (ctx.local->CompareStructure(*remote->db)) {
                const int answer = core::messageBox(
                    QStringLiteral(
                        "< ATTENZIONE > \r\rLa struttura dei dati ha subito dei cambiamenti dovuti a "
                        "nuove funzionalità introdotte nella gestione ordini, prima di continuare è "
                        "necessario effettuare tutti gli aggiornamenti disponibili per il software.\r\r"
                        "Continuare ?"),
                    core::kYesNo | core::kInformation | core::kDefaultButton2);
                if (answer != core::kAnswerYes) {
                    progress.Unload();
                    return nullptr;
                }
            }
            return remote;
        }
        // Without a transfer: the agent's own file opened a second time.
        const QString file = startup::GetDatabaseFileName(ctx.agent);
        remote->engine = std::make_unique<datalib::Engine>();
        if (!QFile::exists(file)) remote->engine->Create(3, file, QString(), ctx.password);
        remote->engine->Open(3, file, QString(), ctx.password, 5, 0, 0, 1, 0, -2);
        remote->db = ctx.local->Attach(*remote->engine);
        return remote;
    } catch (const core::AppError& e) {
        remote.reset();
        if (e.cancelled()) throw;
        core::RaiseGenericError(QStringLiteral("ConnectRemoteDatabase"), e.description());
    }
}

bool ReceiveUpdates(const ExchangeContext& ctx, platform::Transfer* transfer, ExchangeProgress& progress,
                    bool receiveAll, bool keepWindow) {
    return receive(ctx, transfer, progress, receiveAll, keepWindow ? Ending::KeepWindow : Ending::Box,
                   Scope::Updates);
}

QStringList WholeArchiveTables(const datalib::Database& local) {
    const QStringList list = QString::fromLatin1(kExchangeTables).split(QLatin1Char(','));
    QStringList tables;
    for (const auto& def : local.schema().tables) {
        if (list.contains(def->name(), Qt::CaseInsensitive)) continue;
        const bool child = std::any_of(def->parents.begin(), def->parents.end(),
                                       [](const datalib::ReferenceDef* p) { return p->owned; });
        if (!child) tables << def->name();
    }
    return tables + list;
}

bool ReceiveWholeArchive(const ExchangeContext& ctx, platform::Transfer* transfer,
                         ExchangeProgress& progress) {
    return receive(ctx, transfer, progress, false, Ending::Untold, Scope::WholeArchive);
}

namespace {

bool receive(const ExchangeContext& ctx, platform::Transfer* transfer, ExchangeProgress& progress,
             bool receiveAll, Ending ending, Scope scope) {
    if (RefuseWhileOrderOpen(ctx)) return false;
    std::unique_ptr<RemoteDatabase> remote;
    datalib::Database& local = *ctx.local;
    const QStringList tables = scope == Scope::WholeArchive
                                   ? WholeArchiveTables(local)
                                   : QString::fromLatin1(kExchangeTables).split(QLatin1Char(','));
    auto show = [&](const QString& text) { progress.ShowMsg(text, 1); };
    // What the receive kept of the agent's work, told once it ends.
    UnsentOrdersKept keptOrders;
    bool operatorsRefused = false;
    auto tellKept = [&] {
        if (!keptOrders.kept().isEmpty())
            core::messageBox(
                QStringLiteral("La sede ha inviato ordini con lo stesso numero di ordini di questa "
                               "postazione non ancora inviati, ma per un altro cliente o con un'altra "
                               "data:\r\r") +
                    keptOrders.kept().join(QLatin1Char('\r')) +
                    QStringLiteral("\r\rGli ordini di questa postazione sono rimasti come erano, con le "
                                   "loro righe; quelli della sede con gli stessi numeri non sono stati "
                                   "ricevuti. Contattare la sede."),
                core::kOkOnly | core::kExclamation);
        if (operatorsRefused)
            core::messageBox(
                QStringLiteral("Gli utenti inviati dalla sede non comprendono nessun utente di livello "
                               "Amministrazione: non sono stati ricevuti e gli utenti di questa "
                               "postazione sono rimasti come erano.\r\rContattare la sede."),
                core::kOkOnly | core::kExclamation);
        keptOrders = UnsentOrdersKept();
        operatorsRefused = false;
    };
    try {
        show(QStringLiteral("Connessione al database remoto..."));
        remote = ConnectRemoteDatabase(ctx, QLatin1String(kExchangeTables), false, transfer, progress);
        if (!remote) return false;
        if (const QString lacking = lackingKeyColumn(*remote->db, tables); !lacking.isEmpty()) {
            progress.Unload();
            remote->close();
            core::messageBox(QStringLiteral("L'archivio della sede non ha la ") + lacking +
                                 QStringLiteral(": i suoi dati non possono essere ricevuti e non è stato "
                                                "cambiato nulla.\r\rContattare la sede."),
                             core::kOkOnly | core::kCritical);
            return false;
        }
        const double localVersion =
            versionOf(local.GetSysParam(QStringLiteral("VersioneUltimoAggiornamento"), "0"));
        show(QStringLiteral("Ricezione dati in corso..."));
        const double remoteVersion =
            versionOf(remote->db->GetSysParam(QStringLiteral("VersioneUltimoAggiornamento"), "0"));
        local.SetSysParam(QStringLiteral("VersioneAggiornamento"), versionText(remoteVersion));
        if (remoteVersion < localVersion) {
            const int answer = core::messageBox(
                QStringLiteral("< ATTENZIONE > \r\rLa versione dei dati remoti (") +
                    versionShown(remoteVersion) +
                    QStringLiteral(") risulta inferiore a quella dell'archivio locale (") +
                    versionShown(localVersion) +
                    QStringLiteral(
                        "), è necessario contattare il supporto tecnico per verificare il corretto "
                        "funzionamento del servizio.\r\rContinuare ?"),
                core::kYesNo | core::kExclamation | core::kDefaultButton2);
            if (answer != core::kAnswerYes) {
                progress.Unload();
                return false;
            }
        }
        {
            BulkBracket bracket(local);
            const int n = int(tables.size());
            for (int i = 0; i < n && !progress.Stopped(); ++i) {
                auto set = local.Tables(tables[i]);
                show(QStringLiteral("Ricezione dati Tabella %1 di %2 - %3")
                         .arg(i + 1)
                         .arg(n)
                         .arg(set->PresentationName()));
                QString filter = agentFilter(*set, local, ctx.agent);
                if (!receiveAll && localVersion > 0 &&
                    set->ColExist(QStringLiteral("VersioneAggiornamento"))) {
                    if (!filter.isEmpty()) filter += QStringLiteral(" AND ");
                    filter += QStringLiteral("VersioneAggiornamento>") + versionText(localVersion);
                }
                auto source = set->GetDataSource(remote->db, 3, filter);
                auto target = set->GetDataSource(ctx.local, 3);
                // A stop or a failure keeps the tables and rows already
                // received, each row whole with its child rows.
                Transaction tx(local);
                const bool operators = set->Name().compare(QLatin1String("Utenti"), Qt::CaseInsensitive) == 0;
                const bool orders = set->Name().compare(QLatin1String("Ordini"), Qt::CaseInsensitive) == 0;
                std::optional<OperatorPasswords> passwords;
                if (operators) passwords.emplace(local);
                datalib::CopyRule* rule = nullptr;
                if (operators)
                    rule = &*passwords;
                else if (orders)
                    rule = &keptOrders;
                CommittingProgress sink(progress, tx, !operators);
                source->CopyAllTo(*target, &sink, rule);
                if (operators) {
                    // Head office may send operators, but the workstation
                    // keeps one who can administer it.
                    if (!HasAdministrator(local)) {
                        tx.rollback();
                        operatorsRefused = true;
                        continue;
                    }
                    passwords->Record();
                }
                tx.commit();
            }
            if (progress.Stopped()) {
                tellKept();
                core::messageBox(QStringLiteral("AGGIORNAMENTO INTERROTTO."), core::kOkOnly);
                progress.Unload();
                remote->close();
                return false;
            }
            show(QStringLiteral("Aggiornamento data e versione archivio..."));
            const QString date =
                remote->db->GetSysParam(QStringLiteral("DataAggiornamentoDatabase"), QString());
            local.SetSysParam(QStringLiteral("DataAggiornamentoDatabase"), date);
            local.SetSysParam(QStringLiteral("VersioneUltimoAggiornamento"), versionText(remoteVersion));
            local.SetSysParam(QStringLiteral("DataUltimoAccesso"), date);
            show(QStringLiteral("Aggiornamento parametri..."));
            if (scope == Scope::WholeArchive) {
                Transaction tx(local);
                local.TakeSysParams(*remote->db,
                                    [&](const QString& name) { return takenWithTheArchive(name, local); });
                tx.commit();
            }
            const std::pair<QString, QString> scripts[] = {
                {QString::fromLatin1(orders::kOrderNumberScriptParam), orders::DefaultOrderNumberScript()},
                {QString::fromLatin1(schema::kCustomerCodeScriptParam), schema::DefaultCustomerCodeScript()}};
            for (const auto& [name, builtIn] : scripts) {
                const QString theirs = remote->db->GetSysParamLong(name, builtIn);
                const QString ours = local.GetSysParamLong(name, builtIn);
                if (theirs != ours) local.SetSysParamLong(name, theirs, QString());
            }
            bracket.done();
        }
        progress.EndProgress();
        tellKept();
        if (ending == Ending::KeepWindow) {
            progress.EndProgress();
            show(QStringLiteral("Aggiornamento completato."));
        } else if (ending == Ending::Box) {
            core::messageBox(QStringLiteral("AGGIORNAMENTO COMPLETATO."), core::kOkOnly);
            progress.Unload();
        }
        remote->close();
        return true;
    } catch (const core::AppError& e) {
        if (remote) remote->close();
        tellKept();
        if (progress.Stopped()) {
            core::messageBox(QStringLiteral("AGGIORNAMENTO INTERROTTO."), core::kOkOnly);
        } else {
            startup::ShowError(e, QStringLiteral("Aggiornamento dati non completato"));
        }
        progress.Unload();
        return false;
    } catch (const std::exception&) {
        if (remote) remote->close();
        tellKept();
        startup::ShowError(QStringLiteral("Aggiornamento dati non completato"));
        progress.Unload();
        return false;
    }
}

}  // namespace

}  // namespace exchange
