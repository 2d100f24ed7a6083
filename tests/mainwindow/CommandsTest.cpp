// The main window's commands through the real toolbar, menus, edit panel
// and data library.

#include "CommandsFixture.h"

#include "controls/DataPanel.h"
#include "controls/MubShortSearch.h"
#include "platform/Shell.h"
#include "startup/RunContext.h"
#include "startup/ui/frmAbout.h"
#include "startup/ui/frmMessage.h"
#include "support/SmallDisk.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

using namespace mainwindow;
using mwtest::CommandsTest;

namespace {

// Plays the operator in the next dialogs, one function each; a dialog with
// no function left is cancelled.
struct Operator {
    // The dialog functions, used in order; each returns what the hook reports for its dialog, and
    // false means the dialog was cancelled.
    std::vector<std::function<bool(QDialog&)>> steps;
    // Counts the dialogs that got a function, so tests can check how many dialogs were opened.
    int seen = 0;
    Operator() {
        // The hook captures this, so the Operator must outlive every dialog opened while it is in
        // scope.
        controls::setSearchDialogHook([this](QDialog& d) {
            // Once the functions run out, seen stops growing and each further dialog is cancelled.
            if (size_t(seen) >= steps.size()) return false;
            // Post-increment: the first dialog gets steps[0], the second steps[1].
            return steps[size_t(seen++)](d);
        });
    }
    // Clears the hook so no later dialog calls into a destroyed Operator through the captured
    // this.
    ~Operator() { controls::setSearchDialogHook({}); }
};

QLineEdit* line(controls::RowEditor& e, const char* field) {
    // Yields null when the field has no editor or its editor is not a QLineEdit; type() asserts on
    // that.
    return qobject_cast<QLineEdit*>(e.panel()->Editor(QLatin1String(field)));
}

// Types into a field and leaves it.
void type(controls::RowEditor& e, const char* field, const QString& text) {
    QLineEdit* edit = line(e, field);
    // ASSERT_TRUE here returns from type() only, not from the calling test.
    ASSERT_TRUE(edit) << field;
    edit->setText(text);
    // setText alone does not leave the field; committing it is what triggers the checks, whose
    // messages the tests read right after type().
    e.panel()->CommitField(QLatin1String(field));
}

}  // namespace

TEST_F(CommandsTest, ToolbarKeysInOrderAndTheViewCommandsFollowTheGrid) {
    QStringList keys, captions;
    // Only actions with a non-empty Key property are counted, which skips separators and unkeyed
    // entries.
    for (QAction* a : commands->tbToolBar()->actions())
        if (!a->property("Key").toString().isEmpty()) {
            keys << a->property("Key").toString();
            captions << a->text();
        }
    EXPECT_EQ(keys, (QStringList{"New", "Properties", "Delete", "Filter", "Find", "Refresh", "Order", "Print",
                                 "Adjourn", "Send", "Exit"}));
    EXPECT_EQ(captions, (QStringList{"Nuovo", "Modifica", "Elimina", "Filtra", "Cerca", "Rileggi Dati",
                                     "Nuovo Ordine", "Stampa", "Aggiornamenti", "Invia ordini", "Esci"}));
    EXPECT_EQ(commands->Key("Filter")->toolTip(), "Filtra per selezionare una parte di dati");

    show();
    openView("Clienti");
    for (const char* key : {"New", "Properties", "Delete", "Filter", "Find", "Refresh", "Print"})
        EXPECT_TRUE(commands->Key(key)->isEnabled()) << key;
    EXPECT_TRUE(commands->Menu("mnuFileNew")->isEnabled());
    // Commands of other parts stay disabled until they are wired.
    EXPECT_FALSE(commands->Key("Adjourn")->isEnabled());
    EXPECT_FALSE(commands->Menu("mnuNewOrder")->isEnabled());
    // Giving receiveUpdates a handler is what makes Adjourn wired; UpdateWiredCommands then
    // re-reads the handlers.
    commands->receiveUpdates = [] {};
    commands->UpdateWiredCommands();
    EXPECT_TRUE(commands->Key("Adjourn")->isEnabled());

    // A heading: no grid, no view commands.
    browser->Widgets().tvTreeView->setCurrentItem(NodeAt(browser->Widgets().tvTreeView, 4));
    // Command states follow the detail view, so they only change after this refresh.
    browser->RefreshDetailView();
    for (const char* key : {"New", "Properties", "Delete", "Filter", "Find", "Refresh", "Print"})
        EXPECT_FALSE(commands->Key(key)->isEnabled()) << key;
    EXPECT_FALSE(commands->Menu("mnuFileDelete")->isEnabled());

    // The print settings are the administrator's.
    EXPECT_FALSE(commands->Menu("mnuOrderPrintSetting")->isVisible());
    // Access level 1 makes the print settings visible; the menu is recomputed only by the refresh
    // on the next line.
    db->SetAccessLevel(1);
    browser->RefreshDetailView();
    EXPECT_TRUE(commands->Menu("mnuOrderPrintSetting")->isVisible());
}

TEST_F(CommandsTest, NewRowIsShownAndACancelInsertsNothing) {
    addAgent("A1");
    openView("Agenti");
    show();
    // Row count taken before, so both the cancelled and the accepted dialog are measured against
    // it.
    const long before = rows("Agenti");
    {
        Operator op;
        op.steps.push_back([](QDialog& d) {
            auto& e = dynamic_cast<controls::RowEditor&>(d);
            type(e, "Codice", "A9");
            type(e, "RagioneSociale", "Nuovo agente");
            d.reject();  // typed changes: the question, answered Yes
            // Returning false reports the dialog as cancelled.
            return false;
        });
        platform::ScriptedBoxes boxes;
        boxes.answer(platform::kAnswerYes);
        commands->mnuFileNew_Click();
        EXPECT_EQ(rows("Agenti"), before);
        ASSERT_EQ(boxes.shown().size(), 1u);
        // Bit test on the style: the question defaults to its second button rather than to Yes.
        EXPECT_EQ(boxes.shown()[0].style & platform::kDefaultButton2, platform::kDefaultButton2);
    }
    {
        Operator op;
        op.steps.push_back([](QDialog& d) {
            auto& e = dynamic_cast<controls::RowEditor&>(d);
            type(e, "Codice", "A9");
            type(e, "RagioneSociale", "Nuovo agente");
            d.accept();
            // Reports accepted only if the editor really kept the Accepted result.
            return d.result() == QDialog::Accepted;
        });
        commands->mnuFileNew_Click();
    }
    EXPECT_EQ(rows("Agenti"), before + 1);
    auto ds = browser->CurrentDataSource();
    EXPECT_EQ(ds->ColValueStr("Codice"), "A9");  // the view stands on the new row
    // The grid's bookmark is the new row's OID, so grid and data source agree on the current row.
    EXPECT_EQ(browser->Widgets().dgView->Bookmark(), ds->OID());
}

TEST_F(CommandsTest, BadValuesAndARefusalKeepEveryEntry) {
    addAgent("A1");
    startup::runContext().codeAgente = "A1";  // the agent's checks of the tax codes apply
    openView("Clienti");
    show();
    const long before = rows("Clienti");
    platform::ScriptedBoxes boxes;
    Operator op;
    op.steps.push_back([&](QDialog& d) {
        auto& e = dynamic_cast<controls::RowEditor&>(d);
        // The quote and ampersand check that such characters reach the field unchanged.
        type(e, "RagioneSociale", "D'Angelo & figli");
        // A date that does not exist and an unknown code: named, kept, not written.
        type(e, "DataInserimento", "31/02/2024");
        EXPECT_EQ(line(e, "DataInserimento")->text(), "31/02/2024");
        // The shown text is streamed on failure to ease diagnosis.
        EXPECT_TRUE(boxes.lastText().contains("\"Data Inserimento\"")) << boxes.lastText().toStdString();
        type(e, "ListinoPredefinito", "NONCE");
        EXPECT_TRUE(boxes.lastText().contains("\"Listino Predefinito\""));
        // Both fields stay listed in error, in the order they were typed.
        EXPECT_EQ(e.panel()->FieldsInError(), (QStringList{"DataInserimento", "ListinoPredefinito"}));
        // Saving with fields in error is refused before the database is asked.
        d.accept();
        // accept() is overridden by the editor: with fields in error the result stays Rejected.
        EXPECT_EQ(d.result(), QDialog::Rejected);
        type(e, "DataInserimento", "28/02/2024");
        // An empty price list clears its error, so the field is optional.
        type(e, "ListinoPredefinito", "");
        EXPECT_TRUE(e.panel()->FieldsInError().isEmpty());
        // A wrong VAT number: the table class refuses the save, once.
        type(e, "PartitaIVA", "12345678901");
        // Cleared so the check below sees only boxes shown by this save.
        boxes.clear();
        d.accept();
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_TRUE(boxes.shown().empty());  // shown once, by the library
        // notices collects the library's messages through the database's notify sink.
        EXPECT_EQ(notices.shown, QStringList{"La Partita IVA non è valida"});
        EXPECT_EQ(line(e, "RagioneSociale")->text(), "D'Angelo & figli");
        EXPECT_EQ(line(e, "PartitaIVA")->text(), "12345678901");
        EXPECT_EQ(line(e, "DataInserimento")->text(), "28/02/2024");
        // Cancelling an editor with typed changes asks a question; it is answered Yes beforehand
        // so the reject closes it.
        boxes.answer(platform::kAnswerYes);
        d.reject();
        return false;
    });
    commands->mnuFileNew_Click();
    // runContext is shared by every test, so the agent code is reset before the checks can fail.
    startup::runContext().codeAgente.clear();
    // Exactly one editor was opened: the failed saves never closed it.
    EXPECT_EQ(op.seen, 1);
    EXPECT_EQ(rows("Clienti"), before);  // nothing half-saved
}

// A row saved on a full disk: its commit fails, which is told; the editor
// keeps what was typed and saves it once there is room; no transaction is
// left of the failure, so the rows saved after it reach the file too.
TEST_F(CommandsTest, ARowSavedOnAFullDiskIsToldKeptAndStoredOnceThereIsRoom) {
    // A 16 MiB disk, small enough for fill() to exhaust it.
    testsupport::SmallDisk disk(16 * 1024 * 1024);
    ASSERT_TRUE(disk.isMounted());
    testsupport::AgentDatabase::Options options;
    options.file = disk.path() + QStringLiteral("/ZeltOrder_TEST");
    // The old database is released before it is replaced, and the new one is wired into the sink
    // and runContext so the commands write to the small disk.
    db.reset();
    data = std::make_unique<testsupport::AgentDatabase>(options);
    db = data->dbPtr();
    db->setNotifySink(&notices);
    startup::runContext().database = db;
    addAgent("A1");
    openView("Agenti");
    show();
    platform::ScriptedBoxes boxes;
    auto newAgent = [&](const char* code, bool fillFirst) {
        // code and fillFirst are copied because the outer lambda's parameters end when it returns;
        // disk and boxes live on in the test.
        return [&, code, fillFirst](QDialog& d) {
            auto& e = dynamic_cast<controls::RowEditor&>(d);
            type(e, "Codice", code);
            type(e, "RagioneSociale", "Nuovo agente");
            if (fillFirst) {
                disk.fill();
                d.accept();
                EXPECT_EQ(d.result(), QDialog::Rejected);
                EXPECT_TRUE(boxes.lastText().startsWith("Spazio su disco esaurito"))
                    << boxes.lastText().toStdString();
                EXPECT_EQ(line(e, "Codice")->text(), code);
                EXPECT_EQ(line(e, "RagioneSociale")->text(), "Nuovo agente");
                // Room is restored before the second accept, which must then store the same typed
                // values.
                disk.release();
            }
            d.accept();
            return d.result() == QDialog::Accepted;
        };
    };
    Operator op;
    // One step per click: A9 meets the full disk first, A8 is saved afterwards.
    op.steps.push_back(newAgent("A9", true));
    op.steps.push_back(newAgent("A8", false));
    commands->mnuFileNew_Click();
    commands->mnuFileNew_Click();
    EXPECT_EQ(op.seen, 2);

    const QString file = data->file();
    // Sorted codes joined by spaces: both A9, saved after the failure, and A8, saved after it,
    // reached the file.
    EXPECT_EQ(testsupport::StoredScalar(
                  file, "SELECT group_concat(Codice, ' ') FROM (SELECT Codice FROM Agenti ORDER BY 1)"),
              "A1 A8 A9");
    // SQLite's integrity check returns "ok" for a sound file.
    EXPECT_EQ(testsupport::StoredScalar(file, "PRAGMA integrity_check"), "ok");
    // Closed while its disk is there (a file whose disk went is one that
    // moved); the fixture ends on a database of its own.
    browser->ReleaseView();
    db.reset();
    // Default options: a database off the small disk for the fixture's teardown.
    data = std::make_unique<testsupport::AgentDatabase>();
    db = data->dbPtr();
    startup::runContext().database = db;
}

TEST_F(CommandsTest, ViewEditDataSendsOpenOrdersToTheOrderWindow) {
    addAgent("A1");
    addCustomer("C1", "Rossi", "A1");
    db->BeginUpdate();
    struct Flags {
        bool completed, locked;
    } const orders[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Flags& f : orders)
        insert("Ordini", {v("Cliente"), v("C1"), v("Agente"), v("A1"), v("Completato"),
                          core::Variant(f.completed), v("NonModificabile"), core::Variant(f.locked)});
    db->EndUpdate();
    std::vector<qint64> toOrderWindow;
    // Records the row sent instead of opening the order window.
    commands->editOrder = [&](QWidget*, const std::shared_ptr<datalib::DataSource>& ds) {
        toOrderWindow.push_back(ds->OID());
    };
    openView("Ordini");
    show();
    auto ds = browser->CurrentDataSource();
    ASSERT_EQ(ds->RowCount(), 4);
    int panels = 0;
    Operator op;
    // Eight spare steps, more than can be used; panels counts how many editor panels opened.
    for (int i = 0; i < 8; ++i)
        op.steps.push_back([&](QDialog& d) {
            ++panels;
            EXPECT_TRUE(dynamic_cast<controls::RowEditor*>(&d));
            return false;
        });
    std::vector<qint64> expected;
    for (int row = 0; row < 4; ++row) {
        gridRow(row);
        // Only an order both completed and locked goes to the panel; every other one goes to the
        // order window.
        if (!(ds->ColValueBool("Completato") && ds->ColValueBool("NonModificabile")))
            expected.push_back(ds->OID());
        commands->ViewEditData(false);
    }
    EXPECT_EQ(toOrderWindow, expected);
    EXPECT_EQ(panels, 1);  // the completed, locked order
    gridRow(3);
    // Forcing sends even the completed, locked order to the order window.
    commands->ViewEditData(true);  // forced: the order window
    EXPECT_EQ(toOrderWindow.size(), expected.size() + 1);

    // Consult-only operator: the panel, read-only.
    db->SetAccessLevel(-1);
    // Inserted at seen so it is the very next step used, ahead of the spare ones.
    op.steps.insert(op.steps.begin() + op.seen, [&](QDialog& d) {
        auto& e = dynamic_cast<controls::RowEditor&>(d);
        EXPECT_TRUE(e.panel()->IsReadOnly());
        EXPECT_FALSE(e.cmdSave()->isVisible());
        return false;
    });
    gridRow(0);
    commands->ViewEditData(false);
    // Unchanged count: a consult-only operator is given the panel, not the order window.
    EXPECT_EQ(toOrderWindow.size(), expected.size() + 1);
}

TEST_F(CommandsTest, DeleteOneManyStoppedRefusedAndConsultOnly) {
    // The preferred flag is set through a second data source after the insert.
    const auto supplier = [this](const char* code, bool preferred) {
        insert("Fornitori", {v("RagioneSociale"), v(code)});
        if (preferred) {
            auto ds = db->OpenDataSource("Fornitori", QStringLiteral("RagioneSociale = '%1'").arg(code));
            ds->SetColValue("Predefinito", true);
            ds->Save();
        }
    };
    for (const char* code : {"F1", "F2", "F3", "F4", "F5", "F6"}) supplier(code, QByteArray(code) == "F4");
    openView("Fornitori");
    show();
    const auto codes = [this] {
        QStringList out;
        // Non-empty names sorted by name, so the expected lists are in code order.
        auto ds = db->OpenDataSource("Fornitori", "RagioneSociale <> ''", "RagioneSociale");
        for (ds->RowFirst(); !ds->Eof(); ds->RowNext()) out << ds->ColValueStr("RagioneSociale");
        return out;
    };
    controls::DataGrid* grid = browser->Widgets().dgView;
    // FindFirst moves the view's data source; its position is the grid row of that code.
    const auto rowOf = [this](const char* code) {
        auto ds = browser->CurrentDataSource();
        ds->FindFirst(QStringLiteral("RagioneSociale = '%1'").arg(code));
        return int(ds->Position());
    };
    // Selects whole rows; the current index goes to the first code with NoUpdate so the selection
    // is left as built.
    const auto select = [&](std::initializer_list<const char*> list) {
        grid->clearSelection();
        for (const char* code : list)
            grid->selectionModel()->select(grid->model()->index(rowOf(code), 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        grid->selectionModel()->setCurrentIndex(grid->model()->index(rowOf(*list.begin()), 0),
                                                QItemSelectionModel::NoUpdate);
    };

    platform::ScriptedBoxes boxes;
    // One row; a Cancel first deletes nothing.
    select({"F1"});
    boxes.answer(platform::kAnswerCancel);
    commands->mnuFileDelete_Click();
    EXPECT_EQ(codes().size(), 6);
    select({"F1"});
    boxes.answer(platform::kAnswerOk);
    commands->mnuFileDelete_Click();
    EXPECT_EQ(codes(), (QStringList{"F2", "F3", "F4", "F5", "F6"}));

    // Several rows, one refused by the table class: the loop ends after its
    // message, the rows before it are gone, those after it stay.
    select({"F3", "F4", "F5"});
    boxes.clear();
    boxes.answer(platform::kAnswerOk);
    commands->mnuFileDelete_Click();
    // F3 is deleted, F4 is refused and stops the loop, F5 stays.
    EXPECT_EQ(codes(), (QStringList{"F2", "F4", "F5", "F6"}));
    EXPECT_EQ(boxes.shown().size(), 1u);  // the question only
    EXPECT_EQ(notices.shown, QStringList{"Il fornitore predefinito non può essere cancellato."});

    // Stopped after the first row: "Operazione interrotta", the rest stays.
    select({"F2", "F5", "F6"});
    boxes.clear();
    boxes.answer(platform::kAnswerOk);   // confirm the deletion
    // The second answer is used by the stop confirmation.
    boxes.answer(platform::kAnswerYes);  // confirm the stop
    // A zero-interval timer fires whenever the event loop runs, here while the progress window
    // processes events during the deletion.
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        auto* message = startup::frmMessage::instance();
        // Stopped while the second row is on its way.
        if (message->MaxProgress() > 0 && message->pbNotify()->value() >= 2) {
            // Stopped before clicking so the stop is pressed only once.
            stopper.stop();
            message->cmdStop()->click();
        }
    });
    stopper.start(0);
    commands->mnuFileDelete_Click();
    stopper.stop();
    EXPECT_EQ(boxes.lastText(), "Operazione interrotta");
    // F2 went before the stop; F5 and F6 stay.
    EXPECT_EQ(codes(), (QStringList{"F4", "F5", "F6"}));
    // The progress window is closed after the stop.
    EXPECT_FALSE(startup::frmMessage::IsLoaded());

    // A consult-only operator may not delete.
    db->SetAccessLevel(-1);
    const QStringList left = codes();
    select({"F4"});
    boxes.clear();
    commands->mnuFileDelete_Click();
    EXPECT_EQ(boxes.lastText(), "Utente non abilitato per questa operazione");
    EXPECT_EQ(codes(), left);
}

TEST_F(CommandsTest, SupplierSite) {
    std::vector<QUrl> opened;
    // Records the address instead of launching it; true reports the opening as done.
    platform::setOpenHandler([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    platform::ScriptedBoxes boxes;
    commands->OpenSupplierSite();
    EXPECT_EQ(boxes.lastText(), "Nessun fornitore predefinito impostato");

    insert("Fornitori", {v("RagioneSociale"), v("Fornitore")});
    auto ds = db->OpenDataSource("Fornitori", "RagioneSociale = 'Fornitore'");
    ds->SetColValue("Predefinito", true);
    ds->Save();
    struct Case {
        const char* site;
        const char* url;      // opened, or empty
        const char* message;  // shown, or empty
    } const cases[] = {
        {"   ", "", "Sito web del fornitore non impostato"},
        {"  www.fornitore.it ", "http://www.fornitore.it", ""},
        {"https://fornitore.it/catalogo", "https://fornitore.it/catalogo", ""},
        {"HTTP://fornitore.it", "http://fornitore.it", ""},
        {"www.fornitore.it:8080/a", "http://www.fornitore.it:8080/a", ""},
        {"file:///etc/passwd", "", "non è un indirizzo internet valido"},
        {"javascript:alert(1)", "", "non è un indirizzo internet valido"},
    };
    for (const Case& c : cases) {
        // Re-read before each edit so the save starts from the stored row.
        ds->Requery();
        ds->SetColValue("SitoInternet", QString::fromUtf8(c.site));
        ds->Save();
        opened.clear();
        boxes.clear();
        commands->OpenSupplierSite();
        if (*c.url) {
            ASSERT_EQ(opened.size(), 1u) << c.site;
            EXPECT_EQ(opened[0].toString(), QString::fromUtf8(c.url));
            EXPECT_TRUE(boxes.shown().empty());
        } else {
            EXPECT_TRUE(opened.empty()) << c.site;
            EXPECT_TRUE(boxes.lastText().contains(QString::fromUtf8(c.message))) << c.site;
        }
    }
    // Resets the handler so later tests use the default.
    platform::setOpenHandler({});
}

// The About window keeps its caption and shows the software and register
// names as its title; the combined-sort command has its own caption.
TEST_F(CommandsTest, AboutTitleAndSortCaption) {
    platform::setSoftwareName("Ordini Rossi");
    startup::runContext().registerName = "Rossi S.p.A.";
    QString caption, title;
    // mnuHelpAbout_Click blocks in the dialog's modal loop; a zero-delay shot runs inside that
    // loop, once the dialog is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<startup::frmAbout*>(QApplication::activeModalWidget());
        // ASSERT_NE in the lambda returns from the lambda only; caption and title then stay empty
        // and the checks below fail.
        ASSERT_NE(about, nullptr);
        caption = about->windowTitle();
        title = about->lblTitle()->text();
        // Closing the dialog lets mnuHelpAbout_Click return.
        about->reject();
    });
    commands->mnuHelpAbout_Click();
    EXPECT_EQ(caption, "Informazioni");
    EXPECT_EQ(title, "Ordini Rossi - Rossi S.p.A.");
    // Found by object name among the window's children.
    EXPECT_EQ(window.findChild<QAction*>("mnuOrderComplex")->text(), "&Ordinamento combinato...");
    // Global names reset so later tests see no title.
    platform::setSoftwareName(QString());
    startup::runContext().registerName.clear();
}
