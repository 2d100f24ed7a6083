// The predefined reports of the view: the group chosen by table and tree
// node, print to a PDF read back with poppler, preview and export through
// the report runner, the browser offered when the table has no layout, and
// the print chooser.

#include "CommandsFixture.h"

#include "../reports/ui/PdfProbe.h"

#include "controls/DataGrid.h"
#include "controls/MubCommand.h"
#include "controls/SearchDialogs.h"
#include "controls/ViewUtility.h"
#include "mainwindow/NavigationTree.h"
#include "mainwindow/PredefinedReports.h"
#include "mainwindow/frmSearch_Clienti.h"
#include "platform/Paths.h"
#include "platform/Shell.h"
#include "platform/ui/Printers.h"
#include "reports/ReportLayoutRecord.h"
#include "reports/TabProspettiStampa.h"
#include "reports/ui/frmCustomReportPreview.h"
#include "reports/ui/modCustomReport.h"
#include "startup/RunContext.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace mwtest {

using mainwindow::PredefinedReportGroup;
using mainwindow::PrintPredefinedReport;

// Fixture for the predefined-report tests. Its SetUp wires the print commands, sends every print
// to one PDF file, and replaces four things with recorders: the pick list, the preview, the
// desktop's URL opener and the message boxes. Each recorder stores what it saw in a field, so the
// tests can check which layouts were offered, how many preview pages were built and which pages
// were opened. Two customers, C1 and C2, of agent A1 are always present.
class PrintTest : public CommandsTest {
  protected:
    void SetUp() override {
        // The tables are registered before CommandsTest::SetUp so that they are already known when
        // the base setup runs.
        registerTables();
        reports::registerTableClasses();  // the real layout table
        CommandsTest::SetUp();
        // Code that reads the run context finds the test database; TearDown resets it.
        startup::runContext().database = db;
        mainwindow::WirePrintCommands(*commands);
        commands->UpdateWiredCommands();
        // Any question for a PDF file name gets the fixture's own stampa.pdf, so pdfprobe can read
        // the result back.
        platform::Printers::setPdfFileAsker([this] { return std::optional<QString>(pdf()); });
        // The printer chooser answers at once with the PDF printer, the same file, and the number
        // of copies it was asked for.
        platform::Printers::setPrinterChooser([this](const QString&, int copies) {
            return std::optional<platform::Printers::Choice>(
                platform::Printers::Choice{platform::Printers::pdfPrinterName(), pdf(), copies});
        });
        // Two layouts or more: the pick list offers their names; the first is chosen.
        controls::setSearchDialogHook([this](QDialog& d) {
            auto* list = qobject_cast<controls::PickListDialog*>(&d);
            // Returning false leaves every other dialog to its normal path.
            if (!list) return false;
            QStringList names;
            const QAbstractItemModel* model = list->grid()->model();
            for (int row = 0; row < model->rowCount(); ++row) names << model->index(row, 0).data().toString();
            // Each pick list shown adds one comma-joined entry, so two lists give two entries and
            // none gives an empty list.
            offered << names.join(',');
            list->ChooseRow(0);
            return true;
        });
        // Instead of showing the preview, the hook lays out its pages and records their count; the
        // empty string it returns is its answer to the caller.
        reports::setPreviewShower([this](reports::frmCustomReportPreview& preview, QWidget*) {
            preview.RefreshView();
            previewPages << preview.PageCount();
            return QString();
        });
        // Opened URLs are only recorded, and the handler reports success.
        platform::setOpenHandler([this](const QUrl& url) {
            opened << url;
            return true;
        });
        quiet = std::make_unique<platform::ScriptedBoxes>();
        addAgent("A1");
        addCustomer("C1", "Alfa", "A1");
        addCustomer("C2", "Beta", "A1");
    }
    void TearDown() override {
        // Boxes that no test scripted are reported as failures before the recorder is dropped.
        for (const auto& box : quiet->shown()) ADD_FAILURE() << "unexpected box: " << qPrintable(box.text);
        quiet.reset();
        // The hooks are cleared in the reverse order of SetUp, so later tests see the real
        // behaviour.
        platform::setOpenHandler({});
        reports::setPreviewShower({});
        controls::setSearchDialogHook({});
        platform::Printers::setPrinterChooser({});
        platform::Printers::setPdfFileAsker({});
        startup::runContext().database.reset();
        CommandsTest::TearDown();
    }
    QString pdf() const { return dir.filePath(QStringLiteral("stampa.pdf")); }
    // A layout printing "<tag><code>" for each row.
    void addLayout(const char* table, const char* name, const char* group, const char* tag) {
        // %1 is replaced by the tag, so a row with Codice C1 under tag "RS-" prints the single
        // word "RS-C1" at 0,10. That makes the layout that ran easy to identify in the PDF.
        const QString script = QStringLiteral(
                                   "Function PrintReportMask(ds, prn, bTotal)\r\n"
                                   "  PrintReportMask = True\r\n"
                                   "End Function\r\n"
                                   "Function PrintReportRow(dsRow, prn, nRow)\r\n"
                                   "  prn.TxtOut 0, 10, \"%1\" & dsRow.ColValue(\"Codice\")\r\n"
                                   "  PrintReportRow = True\r\n"
                                   "End Function\r\n")
                                   .arg(QString::fromUtf8(tag));
        reports::ReportLayoutRecord layout;
        layout.sourceTable = QString::fromUtf8(table);
        layout.name = QString::fromUtf8(name);
        layout.group = QString::fromUtf8(group);
        // The layout names the PDF printer, so printing goes through the chooser installed in
        // SetUp.
        layout.printer = platform::Printers::pdfPrinterName();
        layout.columns = core::Variant(1);
        layout.height = layout.width = layout.top = layout.left = layout.bottomImageBorder =
            core::Variant(0.0);
        // Row band from 20 to 280 with rows 6 apart, which leaves room for both customers on one
        // page.
        layout.rowsTop = core::Variant(20.0);
        layout.rowsBottom = core::Variant(280.0);
        layout.rowsDim = core::Variant(6.0);
        layout.script = script;
        layout.insertInto(*db);
    }
    std::shared_ptr<datalib::DataSource> rowsOf(const char* table) {
        // The whole table with no condition, ordered by Codice and placed on its first row.
        auto ds = db->OpenDataSource(table, QString(), "Codice");
        ds->RowFirst();
        return ds;
    }

    // Each test that expects boxes creates its own ScriptedBoxes for them.
    std::unique_ptr<platform::ScriptedBoxes> quiet;  // no box unless a test expects it
    QStringList offered;
    QList<int> previewPages;
    QList<QUrl> opened;
};

// Each case pairs a table and a tree node key with the layout group expected; an empty group means
// the key selects no group.
TEST_F(PrintTest, GroupTable) {
    struct Case {
        const char* table;
        const char* key;
        const char* group;
    } const cases[] = {
        {"Clienti", "Analisi Crescita", "AnalisiCrescita"},
        {"Clienti", "Clienti per Provincia", "ListaPerProvincia"},
        {"Clienti", "Consuntivo Clienti", "ConsuntivoClienti"},
        {"Clienti", "Clienti per Rag.Soc.", "ListaPerRagSoc"},
        {"Clienti", "Clienti", "ListaPerRagSoc"},
        {"Ordini", "Emessi", "Lista"},
        {"Ordini", "Annullati", "Lista"},
        {"Ordini", "Confermati", "Lista"},
        {"Ordini", "Non Confermati", "Lista"},
        {"Ordini", "Non Spediti", "Lista"},
        {"Ordini", "Elenco", "Lista"},
        {"Ordini", "Elenco con Riferimenti", "ListaConRiferimenti"},
        {"Ordini", "Proposta d'Ordine", "PropostaOrdine"},
        {"Ordini", "Ordini da Inviare", "PropostaOrdine"},
        {"Ordini", "elenco", "PropostaOrdine"},  // keys compare exactly
        {"RigheOrdini", "Articoli Da Spedire (per Cliente)", "ArticoliDaSpedire"},
        {"RigheOrdini", "Dettagli (per Cliente)", "DettaglioOrdini"},
        {"RigheOrdini", "Spediti (per Cliente)", "OrdiniSpediti"},
        {"RigheOrdini", "RigheOrdini", ""},
        {"Articoli", "Elenco", ""},
    };
    // The table and key are printed with any failure so the failing case can be told apart.
    for (const Case& c : cases)
        EXPECT_EQ(PredefinedReportGroup(QString::fromUtf8(c.table), QString::fromUtf8(c.key)),
                  QString::fromUtf8(c.group))
            << c.table << " / " << c.key;
}

TEST_F(PrintTest, PrintPreviewAndExportRunTheNodesGroup) {
    // The two layouts are in different groups, so the key alone decides which of them prints.
    addLayout("Clienti", "Per ragione sociale", "ListaPerRagSoc", "RS-");
    addLayout("Clienti", "Per provincia", "ListaPerProvincia", "PR-");
    auto customers = rowsOf("Clienti");

    // "Clienti per Provincia" maps to ListaPerProvincia, so only the PR- layout prints, with one
    // line for C1 and one for C2.
    PrintPredefinedReport(customers, mainwindow::kPrintReport, QStringLiteral("Clienti per Provincia"));
    ASSERT_EQ(pdfprobe::pageCount(pdf()), 1);
    auto words = pdfprobe::words(pdf());
    EXPECT_FALSE(pdfprobe::find(words, "PR-C1").text.isEmpty());
    EXPECT_FALSE(pdfprobe::find(words, "PR-C2").text.isEmpty());
    // No RS- word shows that the other group's layout did not run.
    EXPECT_TRUE(pdfprobe::find(words, "RS-C1").text.isEmpty());
    EXPECT_TRUE(previewPages.isEmpty());
    EXPECT_EQ(offered, QStringList{});  // one layout in the group: no pick list
    // The PDF is removed so the next check can show that no print happened.
    QFile::remove(pdf());

    // Preview and export both preview, and print nothing.
    PrintPredefinedReport(customers, mainwindow::kPreviewReport, QStringLiteral("Clienti per Rag.Soc."));
    PrintPredefinedReport(customers, mainwindow::kExportReport, QStringLiteral("Clienti per Rag.Soc."));
    // Each call built a one-page preview, so the list holds two counts of 1.
    EXPECT_EQ(previewPages, (QList<int>{1, 1}));
    EXPECT_FALSE(QFile::exists(pdf()));

    // The main window's commands hand the view and the selected node's key.
    openView("Clienti");
    show();
    commands->Menu("mnuPrint")->trigger();
    words = pdfprobe::words(pdf());
    EXPECT_FALSE(pdfprobe::find(words, "RS-C1").text.isEmpty());
    EXPECT_TRUE(pdfprobe::find(words, "PR-C1").text.isEmpty());
}

TEST_F(PrintTest, WithoutAGroupEveryLayoutOfTheTableIsOffered) {
    // This Clienti layout is another table's and must never be offered for Articoli.
    addLayout("Clienti", "Prima", "ListaPerRagSoc", "A-");
    addLayout("Articoli", "Listino", "", "L-");
    addLayout("Articoli", "Giacenze", "Altro", "G-");
    addArticle("ART1", "Vite", 1.0);
    // "Elenco" has no group for Articoli, so both Articoli layouts are offered whatever their
    // group. The list arrives as "Giacenze,Listino", and the hook picks its first row, Giacenze,
    // which is why G-ART1 is printed.
    PrintPredefinedReport(rowsOf("Articoli"), mainwindow::kPrintReport, QStringLiteral("Elenco"));
    EXPECT_EQ(offered, QStringList{"Giacenze,Listino"});
    EXPECT_FALSE(pdfprobe::find(pdfprobe::words(pdf()), "G-ART1").text.isEmpty());
}

TEST_F(PrintTest, ATableWithoutLayoutsOffersTheBrowser) {
    // No layout was added, so both print and preview fall back to asking about the browser.
    // Answering No ends the call after that single box.
    for (int mode : {mainwindow::kPrintReport, mainwindow::kPreviewReport}) {
        platform::ScriptedBoxes boxes;
        boxes.answer(platform::kAnswerNo);
        PrintPredefinedReport(rowsOf("Clienti"), mode, QStringLiteral("Clienti"));
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(
            boxes.shown()[0].text,
            "Nessuna stampa predefinita su questi dati\r\rVisualizzare/Stampare da Internet Browser ?\r\r"
            "(Dati : Clienti )");
        // kDefaultButton2 makes No the default answer.
        EXPECT_EQ(boxes.shown()[0].style, platform::kYesNo | platform::kQuestion | platform::kDefaultButton2);
    }
    // After the two refusals nothing was opened and nothing was previewed.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(previewPages.isEmpty());

    platform::ScriptedBoxes boxes;
    boxes.answer(platform::kAnswerYes);  // the browser
    // The second answer refuses to reorder the fields, so the page keeps the table's own order.
    boxes.answer(platform::kAnswerNo);   // the field sequence as it is
    PrintPredefinedReport(rowsOf("Clienti"), mainwindow::kPrintReport, QStringLiteral("Clienti"));
    ASSERT_EQ(opened.size(), 1);
    // The page is written under the fixed name TableData.htm and holds a row for each customer.
    EXPECT_TRUE(opened[0].toLocalFile().endsWith("TableData.htm"));
    QFile html(opened[0].toLocalFile());
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(html.readAll());
    EXPECT_TRUE(page.contains("Alfa"));
    EXPECT_TRUE(page.contains("Beta"));
}

// "Stampa" on a view without a layout, to the browser, with the data
// folder's disk full: the agent reads that the page could not be written
// and why; no page is opened and none is left behind.
TEST_F(PrintTest, ABrowserPageThatCannotBeWrittenIsToldAndNothingIsOpened) {
    // A one-mebibyte disk, filled up after the view opens, makes writing the page fail.
    testsupport::SmallDisk disk(1024 * 1024);
    ASSERT_TRUE(disk.isMounted());
    const QString dataDir = platform::dataDir();
    // The data folder points at the small disk until the end of the test, where the saved folder
    // is restored.
    platform::setDataDirOverride(disk.path());
    openView("Clienti");
    show();
    disk.fill();
    platform::ScriptedBoxes boxes;
    boxes.answer(platform::kAnswerYes);  // "Visualizzare/Stampare da Internet Browser ?"
    boxes.answer(platform::kAnswerNo);   // the field sequence as it is
    boxes.answer(platform::kAnswerNo);   // no details
    commands->Menu("mnuPrint")->trigger();
    // The three boxes are the browser question, the field sequence and the write failure, whose
    // details are refused.
    ASSERT_EQ(boxes.shown().size(), 3u);
    EXPECT_EQ(boxes.shown()[2].text, "Esportazione dati non riuscita.\r\rImpossibile scrivere il file \"" +
                                         disk.path() +
                                         "/TableData.htm\": Spazio su disco esaurito\r\rVisualizzare "
                                         "dettagli ?");
    EXPECT_TRUE(opened.isEmpty());
    // Only the disk's filler file is left, so the partly written page was removed.
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{".filler"});
    platform::setDataDirOverride(dataDir);
}

// The browser offered for a list section whose table has no layout, and a
// desktop that does not open the page: the operator is told where the data
// are, and the section stays selected (a click runs it again); once the page
// opens, the window goes back to the heading as after any print.
TEST_F(PrintTest, ABrowserPageThatDoesNotOpenIsToldAndTheSectionStays) {
    show();
    QTreeWidget* tree = browser->Widgets().tvTreeView;
    browser->SetTreeViewNodes();
    int searches = 0;
    // The hook presses OK in the customer search and Print in the chooser. Any other dialog is
    // refused.
    controls::setSearchDialogHook([&](QDialog& d) {
        d.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
        QPushButton* button = nullptr;
        if (auto* search = qobject_cast<mainwindow::frmSearch_Clienti*>(&d)) {
            ++searches;
            button = search->cmdOk();
        } else if (auto* chooser = qobject_cast<mainwindow::frmPrinterFunctions*>(&d)) {
            button = chooser->cmdPrint();
        }
        if (!button) return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return d.result() == QDialog::Accepted;
    });
    const auto clickNode = [&](const char* text) {
        QTreeWidgetItem* node = mainwindow::NodeByKey(tree, QString::fromUtf8(text));
        tree->scrollToItem(node);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
        QCoreApplication::processEvents();
    };
    // The path is in native form because that is how the box shows it at the end of its text.
    const QString page = QDir::toNativeSeparators(platform::dataFile(QStringLiteral("TableData.htm")));

    bool opens = false;
    // The handler records each attempt and returns `opens`, so the desktop can be made to fail or
    // succeed.
    platform::setOpenHandler([&](const QUrl& url) {
        opened << url;
        return opens;
    });
    // Both rounds click the same node. That each round runs the search again (searches equals the
    // round) shows that the section stayed selected after the failure.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        platform::ScriptedBoxes boxes;
        boxes.answer(platform::kAnswerYes);  // "Visualizzare/Stampare da Internet Browser ?"
        boxes.answer(platform::kAnswerNo);   // the field sequence as it is
        clickNode("Clienti per Rag.Soc.");
        EXPECT_EQ(searches, round);
        // The three boxes are the browser question, the field sequence and the report that the
        // page did not open.
        ASSERT_EQ(boxes.shown().size(), 3u);
        EXPECT_TRUE(boxes.shown()[0].text.startsWith("Nessuna stampa predefinita su questi dati"));
        EXPECT_TRUE(boxes.shown()[2].text.startsWith("Impossibile aprire la pagina nel browser Internet"))
            << boxes.shown()[2].text.toStdString();
        EXPECT_TRUE(boxes.shown()[2].text.endsWith("\r" + page)) << boxes.shown()[2].text.toStdString();
        // The page was written even though it could not be opened, so the operator can reach it at
        // the path shown.
        EXPECT_TRUE(QFile::exists(page));
        ASSERT_NE(tree->currentItem(), nullptr);
        EXPECT_EQ(tree->currentItem()->text(0), "Clienti per Rag.Soc.");
        EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{tree->currentItem()});
    }
    EXPECT_EQ(opened.size(), 2);

    // Once the page opens, only the two questions appear, and the tree goes back to the heading.
    opens = true;
    platform::ScriptedBoxes boxes;
    boxes.answer(platform::kAnswerYes);
    boxes.answer(platform::kAnswerNo);
    clickNode("Clienti per Rag.Soc.");
    EXPECT_EQ(searches, 3);
    EXPECT_EQ(boxes.shown().size(), 2u) << boxes.lastText().toStdString();
    EXPECT_EQ(opened.size(), 3);
    EXPECT_EQ(tree->currentItem()->text(0), "Anagrafiche");
    controls::setSearchDialogHook({});
}

TEST_F(PrintTest, TheChooserTellsPrintOrPreview) {
    struct Case {
        const char* button;  // "" : the close box
        bool result;
        bool preview;  // the flag after the call (it starts True)
    } const cases[] = {
        {"cmdPrint", true, false},
        {"cmdPreview", true, true},
        {"cmdExit", false, true},
        {"", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Each case presses one button, or closes the window when the name is empty, and reports
        // whether the chooser was accepted.
        controls::setSearchDialogHook([&](QDialog& d) {
            auto* chooser = qobject_cast<mainwindow::frmPrinterFunctions*>(&d);
            EXPECT_NE(chooser, nullptr);
            EXPECT_EQ(d.windowTitle(), "Funzioni di stampa");
            d.show();
            d.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
            // Preview has the focus when the chooser opens, so Enter would choose it.
            EXPECT_EQ(d.focusWidget(), chooser->cmdPreview());
            if (*c.button)
                d.findChild<controls::MubCommand*>(QString::fromUtf8(c.button))->click();
            else
                d.close();
            return d.result() == QDialog::Accepted;
        });
        // The flag starts true, so Exit and the close box leave it true.
        bool preview = true;
        EXPECT_EQ(mainwindow::frmPrinterFunctions::ShowSelection(&window, preview), c.result);
        EXPECT_EQ(preview, c.preview);
    }
}

TEST_F(PrintTest, AListSectionGoesThroughTheChooserAndBackToItsHeading) {
    // A single layout in the ListaPerRagSoc group, so the chooser's Print goes straight to the PDF
    // with no pick list.
    addLayout("Clienti", "Per ragione sociale", "ListaPerRagSoc", "RS-");
    show();
    struct Case {
        const char* typed;    // in the customer search
        const char* button;   // in the chooser; "" : it must not show
        const char* printed;  // on the PDF ("" : no PDF)
        int previews;
    } const cases[] = {
        {"Alfa", "cmdPreview", "", 1},
        {"C2", "cmdPrint", "RS-C2", 0},
        {"Alfa", "cmdExit", "", 0},
        {"nessuno", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed + std::string(" / ") + c.button);
        QFile::remove(pdf());
        previewPages.clear();
        int chooserShows = 0;
        // The search gets the case's text and OK. The chooser gets the case's button and counts
        // its appearances.
        controls::setSearchDialogHook([&](QDialog& d) {
            if (auto* search = qobject_cast<mainwindow::frmSearch_Clienti*>(&d)) {
                search->txtSel_Cliente()->setText(QString::fromUtf8(c.typed));
                search->cmdOk()->click();
            } else if (qobject_cast<mainwindow::frmPrinterFunctions*>(&d)) {
                ++chooserShows;
                d.findChild<controls::MubCommand*>(QString::fromUtf8(c.button))->click();
            }
            return d.result() == QDialog::Accepted;
        });
        platform::ScriptedBoxes boxes;
        openView("Clienti per Rag.Soc.");
        // The hook is cleared here so that no later dialog meets this case's lambda.
        controls::setSearchDialogHook({});
        if (*c.button) {
            EXPECT_EQ(chooserShows, 1);
            EXPECT_TRUE(boxes.shown().empty());
        } else {
            EXPECT_EQ(chooserShows, 0);
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown()[0].text, "Nessun dato corrispondente ai criteri impostati.");
        }
        EXPECT_EQ(previewPages.size(), c.previews);
        if (*c.printed) {
            const auto words = pdfprobe::words(pdf());
            EXPECT_FALSE(pdfprobe::find(words, c.printed).text.isEmpty());
            // With "C2" typed, only C2's row is printed, because the search limited the data.
            EXPECT_TRUE(pdfprobe::find(words, "RS-C1").text.isEmpty());
        } else {
            EXPECT_FALSE(QFile::exists(pdf()));
        }
        // Back on the heading above the list, which shows no rows.
        QTreeWidgetItem* current = browser->Widgets().tvTreeView->currentItem();
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->text(0), "Anagrafiche");
        // The heading has no key, and the grid is hidden in every case, whether the chooser ended
        // in print, preview, exit or no data.
        EXPECT_TRUE(mainwindow::NodeKey(current).isEmpty());
        EXPECT_FALSE(browser->Widgets().dgView->isVisible());
    }
}

}  // namespace mwtest
