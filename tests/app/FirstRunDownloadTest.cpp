// A new agent installed by download from head office (the private Apache of
// the tests) against one installed from the installation disk, both through
// the real first run: the download is head office's copy of the agent's
// database, its code tables and its settings included, so the main window
// bears the same name, the order window offers the same base description
// and shows the same categories, and the send splits complement articles
// off alike; the settings of the workstation are its own. A later receive
// takes the exchange list alone; an archive that cannot serve is told and
// leaves nothing at the agent's name.

#include "StartupFixture.h"

#include "controls/DataGrid.h"
#include "controls/MubCommand.h"
#include "controls/SearchDialogs.h"
#include "controls/ViewUtility.h"
#include "core/Clock.h"
#include "core/ItalianText.h"
#include "datalib/Connection.h"
#include "exchange/Exchange.h"
#include "exchange/ExchangeTestSupport.h"
#include "exchange/ui/ExchangeCommands.h"
#include "mainwindow/frmMain.h"
#include "orders/ui/frmOrder.h"
#include "startup/Common.h"
#include "startup/DatabaseFiles.h"
#include "startup/ui/clsOSTNA.h"
#include "support/RawSqlite.h"

#include <QComboBox>
#include <QFile>
#include <QTest>

namespace {

using apptest::FakeHost;
using exchangetest::DemoArchive;
using exchangetest::kArchive;
using orders::ui::frmOrder;
using testsupport::StoredScalar;

enum class Road { Disk, Download };

const char* nameOf(Road road) { return road == Road::Disk ? "disco" : "sede"; }

// The pick lists of the order window choose the row whose code is given.
struct Choices {
    Choices() {
        controls::setSearchDialogHook([this](QDialog& d) {
            auto* pick = qobject_cast<controls::PickListDialog*>(&d);
            if (!pick || !pick->grid()->dataSource()) return false;
            auto ds = pick->grid()->dataSource();
            for (long i = 0; i < ds->RowCount(); ++i) {
                ds->MoveTo(i);
                if (ds->ColValueStr(QStringLiteral("Codice")) == code) {
                    pick->ChooseRow(i);
                    pick->accept();
                    return pick->result() == QDialog::Accepted;
                }
            }
            return false;
        });
    }
    ~Choices() { controls::setSearchDialogHook({}); }
    QString code;
};

class FirstRunTest : public apptest::StartupEnv {
  protected:
    void SetUp() override {
        StartupEnv::SetUp();
        // No Apache, no test: the fixture fails here.
        server.start();
        server.putFile(QLatin1String(kArchive), DemoArchive());
        install = dir.filePath(QStringLiteral("install"));
        QDir().mkpath(install + QStringLiteral("/ClientDBs"));
        QFile::copy(DemoArchive(), install + QStringLiteral("/ClientDBs/OrdiniAgente_DEMO"));
        exchange::RegisterExchange();
        owner.resize(400, 300);
        owner.show();
        startup::clsOSTNA::setAvailabilityOverride(false);
        mainwindow::frmMain::SetAutomaticActivation(false);
    }
    void TearDown() override {
        delete frmOrder::Instance();
        mainwindow::frmMain::SetAutomaticActivation(true);
        startup::clsOSTNA::setAvailabilityOverride(std::nullopt);
        startup::SetArchiveReceiver({});
        server.stop();
        StartupEnv::TearDown();
    }

    // The first run of agent DEMO at workstation 1 on `road`, in a work
    // folder and with settings of its own, head office holding `archive`.
    // `more`: the answers to the questions after those two.
    bool firstRun(Road road, platform::ScriptedBoxes& boxes, FakeHost& host,
                  const QString& archive = DemoArchive(), const std::vector<int>& more = {}) {
        startup::ReleaseEngine();
        platform::SettingsStore::remove(platform::appName(), QStringLiteral("Configuration"));
        server.putFile(QLatin1String(kArchive), archive);
        startup::RunContext& g = startup::runContext();
        g.rootDir = dir.filePath(QStringLiteral("lavoro-") + QLatin1String(nameOf(road)));
        QDir().mkpath(g.rootDir);
        g.codeAgente.clear();
        host.firstRun =
            startup::FirstRunValues{QStringLiteral("DEMO"), 1, install, server.baseUrl().toString()};
        boxes.answer(road == Road::Disk ? platform::kAnswerYes : platform::kAnswerNo);  // from the disk
        boxes.answer(platform::kAnswerYes);                                             // from head office
        for (int answer : more) boxes.answer(answer);
        return startup::InitDatabase(g.codeAgente, nullptr, false, host);
    }

    datalib::Database& db() { return *startup::runContext().database; }
    QString agentFile() const { return work(QStringLiteral("ZeltOrder_DEMO")); }

    QString firstValue(const QString& table, const QString& filter, const QString& column) {
        auto rows = db().OpenDataSource(table, filter, QStringLiteral("Codice"));
        if (rows->DataEmpty()) return {};
        rows->RowFirst();
        return rows->ColValueStr(column);
    }
    QString firstCode(const QString& table, const QString& filter) {
        return firstValue(table, filter, QStringLiteral("Codice"));
    }

    // A new order of the agent's first customer, in the order window.
    frmOrder* newOrder(Choices& choices) {
        choices.code = firstCode(QStringLiteral("Clienti"), QStringLiteral("Agenti.Codice='DEMO'"));
        frmOrder* w = frmOrder::NewOrder(&owner);
        QPointer<frmOrder> guard(w);
        w->Form_Activate();
        QApplication::processEvents();
        return guard.data();
    }

    headoffice::HeadOfficeServer server;
    QString install;
    QWidget owner;
};

// What the category grid shows, row by row, once the type is chosen in its
// combo with the keys ("- QUALSIASI -" is where the window starts).
QStringList categoryGrid(frmOrder* w, const QString& type) {
    QComboBox* combo = w->Widgets().cmbTipoCategoria;
    combo->setFocus();
    const int wanted = combo->findText(type);
    EXPECT_GE(wanted, 0) << type.toStdString();
    while (wanted >= 0 && combo->currentIndex() != wanted)
        QTest::keyClick(combo, combo->currentIndex() > wanted ? Qt::Key_Up : Qt::Key_Down);
    EXPECT_EQ(combo->currentText(), type);
    QStringList rows;
    QAbstractItemModel* model = w->Widgets().dgCategorie->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            if (!w->Widgets().dgCategorie->isColumnHidden(c))
                cells << model->data(model->index(r, c), Qt::DisplayRole).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// The order `number` and the orders split off it, as head office holds them:
// each one's note, whether it is marked sent, and its rows' articles.
QStringList atHeadOffice(const QString& file, const QString& number) {
    exchangetest::OpenFile head(file);
    QStringList out;
    auto orders = head.db->OpenDataSource(
        QStringLiteral("Ordini"),
        QStringLiteral("Numero='%1' OR Note='SOLO COMPLEMENTI DELL''ORDINE N. %1'").arg(number),
        QStringLiteral("Note"));
    for (orders->RowFirst(); !orders->Eof(); orders->RowNext()) {
        QStringList codes;
        auto rows = orders->GetReference(QStringLiteral("Righe"));
        for (rows->RowFirst(); !rows->Eof(); rows->RowNext())
            codes << rows->ColValueStr(QStringLiteral("Codice")) + QLatin1Char('x') +
                         QString::number(rows->ColValueNum(QStringLiteral("QuantitàOrdine")));
        codes.sort();
        out << orders->ColValueStr(QStringLiteral("Note")) +
                   (orders->ColValueBool(QStringLiteral("InviatoSede")) ? QStringLiteral(" [inviato] ")
                                                                        : QStringLiteral(" [non inviato] ")) +
                   codes.join(QLatin1Char(' '));
    }
    return out;
}

// Head office's copy holding, beside the agent's, another agent with a
// customer, the customer's site and a goal of it; and settings of its own:
// the name, the pictures, the base description, the days of the update
// notices, a parameter the program does not know with a long text, and the
// settings of another workstation (its number, its last day, an address).
QString headOfficeCopy(const QString& file) {
    QFile::copy(DemoArchive(), file);
    exchangetest::OpenFile head(file);
    startup::RunContext& g = startup::runContext();
    const QString agent = g.codeAgente;
    g.codeAgente.clear();  // written as head office writes
    datalib::Database& db = *head.db;
    db.OpenDataSource("Agenti")->InsertFromPairs({"Codice", "ALTRO", "RagioneSociale", "Altro agente"});
    db.OpenDataSource("Clienti")->InsertFromPairs(
        {"Codice", "ALT0001", "RagioneSociale", "Cliente di un altro agente", "Agente", "ALTRO"});
    db.OpenDataSource("SediClienti")
        ->InsertFromPairs({"Cliente", "ALT0001", "Identificativo", "ALTRA", "Indirizzo", "Via Altra 1"});
    db.OpenDataSource("ObiettiviClienti")->InsertFromPairs({"Cliente", "ALT0001", "Anno", 2026, "Mese", 1});
    db.SetSysParam("SoftwareName", "Ordini Sede Nord");
    db.SetSysParam("RegisterName", "Rossi Forniture");
    db.SetSysParam("BaseDescription", "LISTINO NORD");
    db.SetSysParam("StartImagePath", "immagini/avvio-nord.jpg");
    db.SetSysParam("LogoImagePath", "immagini/logo-nord.jpg");
    db.SetSysParam("BackgroungImagePath", "");
    db.SetSysParam("GiorniNotificaAggiornamento", "20");
    db.SetSysParam("ObbligoAggiornamento", "30");
    db.SetSysParamLong("NotaSede", "Listino valido\r\nfino a nuovo avviso", "1");
    db.SetSysParam("CodicePostazione", "7");
    db.SetSysParam("DataUltimoAccesso", "01/02/2020");
    db.SetSysParam("OnLineServicesURL", "http://sede-nord.example/servizi/");
    g.codeAgente = agent;
    return file;
}

// The system parameters of a database file, one a line ("name=value|long
// text", in the order of their names), but those named.
QString parametersBut(const QString& file, const QStringList& but) {
    QStringList quoted;
    for (const QString& name : but) quoted << QLatin1Char('\'') + name.toLower() + QLatin1Char('\'');
    return StoredScalar(file,
                        QStringLiteral("SELECT group_concat(line, char(10)) FROM (SELECT Nome || '=' || "
                                       "ifnull(Valore, '<null>') || '|' || ifnull(Testo, '<null>') AS "
                                       "line FROM ParametriSistema WHERE lower(Nome) NOT IN (%1) "
                                       "ORDER BY lower(Nome))")
                            .arg(quoted.join(QLatin1Char(','))));
}

TEST_F(FirstRunTest, ByDownloadTheProgramTheOrderWindowAndTheSendAreAsForAnAgentInstalledFromTheDisk) {
    // Head office's copy, on its server and on the installation disk.
    const QString headOffice = headOfficeCopy(dir.filePath(QStringLiteral("sede")));
    const QString onDisk = install + QStringLiteral("/ClientDBs/OrdiniAgente_DEMO");
    ASSERT_TRUE(QFile::remove(onDisk) && QFile::copy(headOffice, onDisk));
    struct Seen {
        QStringList everyCategory, complements, base, atHeadOffice;
        QString number, caption, baseDescription, parameters;
    };
    std::map<Road, Seen> seen;
    QString plain, complement;
    // The parameters of this workstation and this run: the agent and the
    // workstation, the address typed, the day of this run, the version the
    // receive writes and its record of the operators' passwords; and the
    // numbering scripts, which come as at every receive.
    const QStringList ownParameters = {"CodiceAgente",
                                       "CodicePostazione",
                                       "OnLineServicesURL",
                                       "DataUltimoAccesso",
                                       "VersioneAggiornamento",
                                       "PasswordUtentiRicevute",
                                       "ScriptVBProgressivoCliente",
                                       "ScriptVBProgressivoOrdine"};
    for (const Road road : {Road::Disk, Road::Download}) {
        SCOPED_TRACE(nameOf(road));
        FakeHost host;
        {
            platform::ScriptedBoxes boxes;
            ASSERT_TRUE(firstRun(road, boxes, host, headOffice)) << boxes.lastText().toStdString();
            if (road == Road::Download) {
                EXPECT_EQ(boxes.lastText(), "AGGIORNAMENTO COMPLETATO.");
                // Told complete once the agent's file and configuration were kept.
                EXPECT_EQ(platform::SettingsStore::get(platform::appName(), "Configuration", "Code_Agente"),
                          "DEMO");
            }
        }
        EXPECT_EQ(startup::runContext().engine->FileName(), agentFile());
        if (road == Road::Download) {
            // The agent's rows alone: no customer of the other agent, nor its site or goal.
            for (const char* table : {"Clienti", "SediClienti", "ObiettiviClienti"}) {
                SCOPED_TRACE(table);
                const QString filter = QLatin1String(table) == QLatin1String("Clienti")
                                           ? QStringLiteral("Codice = 'ALT0001'")
                                           : QStringLiteral("Cliente = 'ALT0001'");
                EXPECT_EQ(db().OpenDataSource(table, filter)->RowCount(), 0);
                EXPECT_EQ(
                    db().OpenDataSource(table)->RowCount(),
                    StoredScalar(DemoArchive(),
                                 QStringLiteral("SELECT count(*) FROM %1").arg(table).toUtf8().constData())
                        .toLong());
            }
        }
        if (road == Road::Disk) {
            // The articles as the disk's agent sees them: one of a complement
            // category, one of another.
            plain = firstCode("Articoli",
                              "NOT Categoria.Complementi AND NOT Disabilitato AND "
                              "Left(Codice,2)<>'##'");
            complement = firstCode("Articoli",
                                   "Categoria.Complementi=True AND NOT Disabilitato AND "
                                   "Left(Codice,2)<>'##'");
            ASSERT_FALSE(plain.isEmpty());
            ASSERT_FALSE(complement.isEmpty());
        }

        // The workstation's own settings are its own.
        EXPECT_EQ(db().GetSysParam("CodiceAgente", ""), "DEMO");
        EXPECT_EQ(db().GetSysParam("CodicePostazione", ""), "1");
        EXPECT_EQ(db().GetSysParam("OnLineServicesURL", ""), server.baseUrl(false).toString());
        EXPECT_EQ(db().GetSysParam("DataUltimoAccesso", ""),
                  core::italian::formatDateOnly(core::Clock::today()));

        // The next start of the program, on what the first run left: the
        // main window with its caption, the order window over it.
        startup::ReleaseEngine();
        mainwindow::frmMain window;
        {
            platform::ScriptedBoxes boxes;
            window.Form_Activate();
            ASSERT_TRUE(window.IsInitialised()) << boxes.lastText().toStdString();
        }
        seen[road].caption = window.windowTitle();
        EXPECT_TRUE(seen[road].caption.startsWith("Ordini Sede Nord  (Codice Agente DEMO) - "))
            << seen[road].caption.toStdString();

        Choices choices;
        platform::ScriptedBoxes boxes;
        frmOrder* w = newOrder(choices);
        ASSERT_NE(w, nullptr) << boxes.lastText().toStdString();
        seen[road].baseDescription = w->Widgets().cmbTipoCategoria->itemText(0);
        seen[road].base = categoryGrid(w, seen[road].baseDescription);
        seen[road].everyCategory = categoryGrid(w, QStringLiteral("- QUALSIASI -"));
        seen[road].complements = categoryGrid(w, QStringLiteral("COMPLEMENTI"));
        w->AddElementByCode(plain, 2);
        w->AddElementByCode(complement, 3);
        ASSERT_EQ(w->Rows()->RowCount(), 2) << boxes.lastText().toStdString();
        const qint64 oid = w->Order()->OID();
        seen[road].number = w->Order()->ColValueStr(QStringLiteral("Numero"));
        boxes.answer(platform::kAnswerNo);  // "Continuare con un nuovo ordine ?"
        QTest::mouseClick(w->Widgets().cmdConfirm, Qt::LeftButton);
        QApplication::processEvents();
        ASSERT_EQ(frmOrder::Instance(), nullptr) << boxes.lastText().toStdString();

        exchange::OrderSelection selection = QStringList{QString::number(oid)};
        exchangetest::RecordingProgress progress;
        platform::Transfer transfer;
        ASSERT_TRUE(
            exchange::SendOrders(exchange::ExchangeContext::ofRun(), &transfer, progress, false, selection))
            << boxes.lastText().toStdString();
        seen[road].atHeadOffice = atHeadOffice(server.filePath(QLatin1String(kArchive)), seen[road].number);
        EXPECT_TRUE(window.close());
        EXPECT_FALSE(startup::IsDatabaseOpen());
        EXPECT_EQ(StoredScalar(agentFile(), "PRAGMA integrity_check"), "ok");
        seen[road].parameters = parametersBut(agentFile(), ownParameters);
    }
    // As text, so that a difference reads plainly.
    const auto text = [](const QStringList& lines) { return lines.join(QLatin1Char('\n')).toStdString(); };
    const Seen& disk = seen[Road::Disk];
    const Seen& download = seen[Road::Download];
    EXPECT_GT(disk.everyCategory.size(), disk.complements.size());
    EXPECT_FALSE(disk.complements.isEmpty());
    // Head office's settings, as the disk's copy has them.
    EXPECT_EQ(disk.baseDescription, "LISTINO NORD");
    EXPECT_EQ(download.baseDescription.toStdString(), disk.baseDescription.toStdString());
    EXPECT_EQ(download.caption.toStdString(), disk.caption.toStdString());
    EXPECT_TRUE(disk.parameters.contains("\nNotaSede=1|Listino valido\r\nfino a nuovo avviso\n"))
        << disk.parameters.toStdString();
    EXPECT_EQ(download.parameters.toStdString(), disk.parameters.toStdString());
    EXPECT_FALSE(disk.base.isEmpty());
    EXPECT_EQ(text(download.base), text(disk.base));
    EXPECT_EQ(text(download.everyCategory), text(disk.everyCategory));
    EXPECT_EQ(text(download.complements), text(disk.complements));
    // The complement article went into an order of its own, sent with the other.
    ASSERT_EQ(disk.atHeadOffice.size(), 2) << text(disk.atHeadOffice);
    EXPECT_EQ(
        disk.atHeadOffice[1].toStdString(),
        ("SOLO COMPLEMENTI DELL'ORDINE N. " + disk.number + " [inviato] " + complement + "x3").toStdString());
    EXPECT_TRUE(disk.atHeadOffice[0].endsWith("[inviato] " + plain + "x2")) << text(disk.atHeadOffice);
    EXPECT_EQ(download.number, disk.number);
    EXPECT_EQ(text(download.atHeadOffice), text(disk.atHeadOffice));
}

// Once installed by download, the receives of the main window take the
// exchange list alone: a customer changed at head office arrives, a
// category changed or added there does not.
TEST_F(FirstRunTest, ALaterReceiveTakesTheExchangeListAlone) {
    FakeHost host;
    {
        platform::ScriptedBoxes boxes;
        ASSERT_TRUE(firstRun(Road::Download, boxes, host)) << boxes.lastText().toStdString();
    }
    const QString category = firstCode("Categorie", "Codice<>''");
    const QString customer = firstCode("Clienti", "Agenti.Codice='DEMO'");
    const long categories = db().OpenDataSource("Categorie")->RowCount();
    int version = 1;
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "receive all" : "update");
        ++version;
        {
            exchangetest::OpenFile head(server.filePath(QLatin1String(kArchive)));
            head.db->SetSysParam("VersioneUltimoAggiornamento", QString::number(version));
            head.db->conn().exec(QStringLiteral("UPDATE Clienti SET RagioneSociale = 'Cambiato %1', "
                                                "VersioneAggiornamento = %1 WHERE Codice = '%2'")
                                     .arg(version)
                                     .arg(customer));
            head.db->conn().exec(
                QStringLiteral("UPDATE Categorie SET Descrizione = 'Cambiata %1' WHERE Codice = '%2'; "
                               "INSERT INTO Categorie (Codice, Descrizione, Complementi, Disabilitato) "
                               "VALUES ('NUOVA%1', 'Nuova', 0, 0)")
                    .arg(version)
                    .arg(category));
        }
        platform::ScriptedBoxes boxes;
        boxes.answer(platform::kAnswerYes);
        if (all)
            exchange::mnuUploadAll(nullptr);
        else
            exchange::mnuUpdate(nullptr);
        EXPECT_EQ(boxes.lastText(), all ? "AGGIORNAMENTO COMPLETATO." : "Operazione completata.");
        EXPECT_EQ(firstValue("Clienti", "Codice='" + customer + "'", "RagioneSociale"),
                  QStringLiteral("Cambiato %1").arg(version));
        EXPECT_EQ(db().OpenDataSource("Categorie")->RowCount(), categories);
        EXPECT_EQ(db().OpenDataSource("Categorie", "Descrizione Like 'Cambiata*'")->RowCount(), 0);
    }
    startup::ReleaseEngine();
    EXPECT_EQ(StoredScalar(agentFile(), "PRAGMA integrity_check"), "ok");
}

// Head office's copy as it should not be: a code table missing or empty
// leaves the program's own rows of it; a table of a form the program does
// not make refuses the whole archive, as for every receive; a copy without
// the agent's row (which every start needs) is not kept. Either way nothing
// half made stays, and a refused download leaves the next start a first run.
TEST_F(FirstRunTest, AnArchiveWithoutWhatTheStartNeedsIsToldAndLeavesNothing) {
    struct Case {
        const char* name;
        const char* change;
        QStringList told;  // in one box; none: the download serves
        bool structureAsked = false;
    } const cases[] = {
        // Asked whether to go on with a structure that changed, as for every receive: Yes.
        {"no categories table",
         "DROP TABLE Categorie; DELETE FROM _Catalogo WHERE Tabella = 'Categorie'",
         {},
         true},
        {"an empty categories table", "DELETE FROM Categorie", {}},
        {"a categories table of another form",
         "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = substr(sql, 1, length(sql) - 1) || "
         "', CHECK (1))' WHERE name = 'Categorie'; PRAGMA writable_schema = OFF;",
         {"L'archivio \"OrdiniAgente_DEMO\" contiene nella tabella \"Categorie\" un vincolo CHECK"}},
        {"no row of the agent",
         "DELETE FROM Agenti WHERE Codice = 'DEMO'",
         {"L'archivio ricevuto dalla Sede non può essere usato e non è stato tenuto:\r\r",
          "I dati dell'Agente (DEMO) non sono presenti in archivio\r\rContattare la sede."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = dir.filePath(QStringLiteral("sede-") + QString::number(&c - cases));
        ASSERT_TRUE(QFile::copy(DemoArchive(), archive));
        exchangetest::RawExec(archive, QString::fromUtf8(c.change));
        FakeHost host;
        platform::ScriptedBoxes boxes;
        const bool opened =
            firstRun(Road::Download, boxes, host, archive,
                     c.structureAsked ? std::vector<int>{platform::kAnswerYes} : std::vector<int>{});
        if (c.structureAsked) {
            EXPECT_TRUE(boxes.shown().at(2).text.startsWith("< ATTENZIONE > \r\rLa struttura dei dati"));
        }
        if (c.told.isEmpty()) {
            ASSERT_TRUE(opened) << boxes.lastText().toStdString();
            // The program's own categories: the one with no code.
            EXPECT_EQ(db().OpenDataSource("Categorie")->RowCount(), 1);
            EXPECT_EQ(db().OpenDataSource("Categorie", "Codice=''")->RowCount(), 1);
            EXPECT_GT(db().OpenDataSource("Linee")->RowCount(), 1);
            EXPECT_EQ(db().OpenDataSource("Clienti")->RowCount(),
                      StoredScalar(archive, "SELECT count(*) FROM Clienti").toLong());
            startup::ReleaseEngine();
            EXPECT_EQ(StoredScalar(agentFile(), "PRAGMA integrity_check"), "ok");
            startup::RemoveDatabaseFiles(agentFile());
        } else {
            EXPECT_FALSE(opened);
            EXPECT_TRUE(host.ended);
            const auto tells = [&](const core::ScriptedBoxes::Shown& box) {
                return std::all_of(c.told.begin(), c.told.end(),
                                   [&](const QString& part) { return box.text.contains(part); });
            };
            EXPECT_TRUE(std::any_of(boxes.shown().begin(), boxes.shown().end(), tells))
                << boxes.lastText().toStdString();
            EXPECT_FALSE(startup::AnyDatabaseFile(agentFile()));
            EXPECT_FALSE(startup::AnyDatabaseFile(startup::ProvisionalName(agentFile())));
            EXPECT_EQ(platform::SettingsStore::get(platform::appName(), "Configuration", "Code_Agente"), "");
        }
    }
}

}  // namespace
