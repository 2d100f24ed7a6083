// The report runner over the demo archive: layout choice, messages, rows,
// references, note rows, copies, run modes, the preview and its limit, and
// what a failing layout leaves behind (nothing).

#include "RunnerFixture.h"

#include "documentviewer/HtmlPageTrial.h"
#include "reports/LayoutScript.h"
#include "reports/ReportLayouts.h"
#include "script/ScriptControl.h"
#include "startup/ui/frmMessage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <QRegularExpression>
#include <QTemporaryDir>

#include <signal.h>
#include <unistd.h>
#include <cerrno>

using namespace reporttest;
using reports::RunOutcome;

namespace {

// Counts the words whose text begins with `prefix`. The layouts print each row as a word such as
// "R1=<code>", so counting the "R" words gives the number of printed rows. An empty prefix would
// count every word.
int wordsStartingWith(const std::vector<pdfprobe::Word>& words, const QString& prefix) {
    int n = 0;
    for (const auto& w : words)
        if (w.text.startsWith(prefix)) ++n;
    return n;
}

}  // namespace

// With no layout for the customers, the run fails and the box names the table's caption. For the
// orders asked with kAllReferences, the caption in the box is followed by ".[ tutti i riferimenti
// ]", so the reference part of the request shows up in the message too.
TEST_F(RunnerTest, NoLayoutNamesTheData) {
    auto customers = open("Clienti");
    EXPECT_FALSE(reports::ExistsReportForData(*customers));
    EXPECT_EQ(run(customers), RunOutcome::Failed);
    EXPECT_EQ(boxes->lastText(),
              QStringLiteral("Report non trovato/i\r\rConfigurare almeno un Report per i dati <") +
                  customers->tableDef().caption() + QStringLiteral(">..."));
    auto orders = open("Ordini");
    run(orders, reports::kAllReferences);
    EXPECT_TRUE(boxes->lastText().endsWith(QStringLiteral(".[ tutti i riferimenti ]>...")));
    EXPECT_FALSE(QFile::exists(pdf()));
}

// A filter that matches nothing gives the "nothing to print" box. RowLast then RowNext moves past
// the last order, so there is no current row, and a run on the order's "Righe" asks the user to
// select one.
TEST_F(RunnerTest, EmptyDataAndNoCurrentRow) {
    addLayout("Clienti", "", "Lista", rowsLayout("Codice"));
    auto none = open("Clienti", "Codice = 'nessuno'");
    run(none);
    EXPECT_EQ(boxes->lastText(), QStringLiteral("Nessun elemento da stampare"));
    auto orders = open("Ordini");
    orders->RowLast();
    orders->RowNext();
    run(orders, "Righe");
    EXPECT_EQ(boxes->lastText(), QStringLiteral("Devi selezionare l'elemento da stampare"));
}

// Sorted by Codice, the first customer must be R1 and land on page 1. Each row is printed exactly
// once, so the "R" count equals RowCount(true). One total mask gives one "Totale". The page count
// equals the "Pagina" words, one per page.
TEST_F(RunnerTest, EveryRowOnceWithTheTotalMask) {
    addLayout("Clienti", "", "Lista", rowsLayout("Codice"));
    auto customers = open("Clienti", QString(), "Codice");
    EXPECT_TRUE(reports::ExistsReportForData(*customers));
    const long count = customers->RowCount(true);
    EXPECT_EQ(run(customers), RunOutcome::Completed);
    const auto w = words();
    EXPECT_EQ(wordsStartingWith(w, "R"), count);
    customers->RowFirst();
    EXPECT_EQ(pdfprobe::find(w, "R1=" + customers->ColValueStr("Codice")).page, 1);
    EXPECT_EQ(wordsStartingWith(w, "Totale"), 1);
    EXPECT_EQ(pdfprobe::pageCount(pdf()), wordsStartingWith(w, "Pagina"));
}

// Two layouts for the same data open the pick list once, with the names in this order. Passing the
// report name as the eighth argument selects "Prima" directly, so pickerCalls stays at 1.
TEST_F(RunnerTest, TwoLayoutsGoThroughThePickList) {
    addLayout("Clienti", "", "Prima", rowsLayout("Codice"));
    addLayout("Clienti", "", "Seconda", rowsLayout("RagioneSociale"));
    EXPECT_EQ(run(open("Clienti")), RunOutcome::Completed);
    EXPECT_EQ(pickerCalls, 1);
    EXPECT_EQ(pickerNames, QStringList({"Prima", "Seconda"}));
    // A report name picks one layout without asking.
    run(open("Clienti"), QString(), 0, false, 1, QString(), std::nullopt, "Prima");
    EXPECT_EQ(pickerCalls, 1);
}

// The order layout prints "O" words and the rows layout prints "R" words, so the words in the PDF
// show which of the two same-named layouts ran.
TEST_F(RunnerTest, TwoLayoutsOfOneNameArePickedByTheirRow) {
    // One name for the order and for its rows: the pick list shows which is which.
    addLayout("Ordini", "", "Stampa", rowsLayout("Numero").replace("\"R\"", "\"O\""));
    addLayout("Ordini", "Righe", "Stampa", rowsLayout("Codice"));
    // The pass with "Righe" chooses the rows layout and the pass with an empty reference chooses
    // the order's own. Each pass picks by the reference column, column 1, because the name column
    // holds "Stampa" twice.
    for (const QString& reference : {QStringLiteral("Righe"), QString()}) {
        SCOPED_TRACE(reference.toStdString());
        QFile::remove(pdf());
        QStringList references;
        picker.pick = [&](controls::PickListDialog& list) {
            pickerNames = printtest::PickListPlayer::column(list, 0);
            references = printtest::PickListPlayer::column(list, 1);
            list.ChooseRow(references.indexOf(reference));
            return true;
        };
        EXPECT_EQ(run(open("Ordini")), RunOutcome::Completed);
        EXPECT_EQ(pickerNames, QStringList({"Stampa", "Stampa"}));
        EXPECT_EQ(references.size(), 2);
        const auto w = words();
        EXPECT_GT(wordsStartingWith(w, reference.isEmpty() ? "O1=" : "R1="), 0);
        EXPECT_EQ(wordsStartingWith(w, reference.isEmpty() ? "R1=" : "O1="), 0);
    }
    // Closing the list prints nothing.
    QFile::remove(pdf());
    // With no pick handler the list is not answered, and the run ends as Failed without a PDF.
    picker.pick = {};
    EXPECT_EQ(run(open("Ordini")), RunOutcome::Failed);
    EXPECT_FALSE(QFile::exists(pdf()));
}

// Bookmarks of the second and fourth customers (RowNext once, then twice more) are passed as the
// selection. Only those two print, numbered R1 and R2 in their original order.
TEST_F(RunnerTest, SelectedRowsAndRunModes) {
    addLayout("Clienti", "", "Lista", rowsLayout("Codice"));
    auto customers = open("Clienti", QString(), "Codice");
    std::vector<core::Variant> marks;
    customers->RowNext();
    marks.push_back(customers->Bookmark());
    const QString second = customers->ColValueStr("Codice");
    customers->RowNext();
    customers->RowNext();
    marks.push_back(customers->Bookmark());
    const QString fourth = customers->ColValueStr("Codice");
    run(customers, QString(), 0, false, 1, QString(), marks);
    auto w = words();
    EXPECT_EQ(wordsStartingWith(w, "R"), 2);
    EXPECT_FALSE(pdfprobe::find(w, "R1=" + second).text.isEmpty());
    EXPECT_FALSE(pdfprobe::find(w, "R2=" + fourth).text.isEmpty());

    // Run mode 3: three rows, then the pass ends as at the end of the data.
    EXPECT_EQ(run(open("Clienti")), RunOutcome::Completed);
    // A run mode of 3 prints three rows, then ends the pass as if the data had ended. The single
    // "Totale" shows the total mask still runs.
    run(open("Clienti"), QString(), 3);
    w = words();
    EXPECT_EQ(wordsStartingWith(w, "R"), 3);
    EXPECT_EQ(wordsStartingWith(w, "Totale"), 1);
}

TEST_F(RunnerTest, TestRunStopsAtTheFirstModule) {
    // Rows from 20 to 50 mm at a row height of 6. The trailing comment says 4 rows fit in a
    // module. kRunTest prints just that first module: one page, 4 rows, and no total mask.
    addLayout("Clienti", "", "Lista", rowsLayout("Codice"), 20, 50, 6);  // 4 rows a module
    run(open("Clienti"), QString(), reports::kRunTest);
    const auto w = words();
    EXPECT_EQ(pdfprobe::pageCount(pdf()), 1);
    EXPECT_EQ(wordsStartingWith(w, "R"), 4);
    EXPECT_EQ(wordsStartingWith(w, "Totale"), 0);
}

TEST_F(RunnerTest, RowsOfEveryReferenceAndNoteRows) {
    // Each row word starts with prn.DataReferenceName instead of "R", so rows from the "Righe"
    // reference are counted by that prefix. PrintNoteRow prints every note line as
    // "N<nRow>=<text>".
    const QString script = rowsLayout("Codice").replace("\"R\" & nRow", "prn.DataReferenceName & nRow") +
                           "Function PrintNoteRow(sNoteRow, ds, prn, nRow)\r\n"
                           "  prn.TxtOut 0, 10, \"N\" & nRow & \"=\" & sNoteRow\r\n"
                           "  PrintNoteRow = True\r\n"
                           "End Function\r\n";
    addLayout("Ordini", reports::kAllReferences, "Tutto", script);
    // A sent order is read-only for the agent: the notes go on one still open.
    auto orders = open("Ordini", "Not InviatoSede And Not NonModificabile");
    // Three note lines separated by CRLF are stored on an order the agent may still change. The
    // run below uses "Note" as its note column.
    orders->SetColValue("Note", QStringLiteral("prima\r\nseconda\r\nterza"));
    orders->Save();
    orders->RowFirst();
    const long lines = orders->GetReference("Righe")->RowCount(true);
    // The note rows carry on the row numbering after the order's rows. With `lines` rows, the
    // first note line is N<lines+1> and the third is N<lines+3>.
    run(orders, "*", 0, false, 1, "Note");
    const auto w = words();
    EXPECT_EQ(wordsStartingWith(w, "Righe"), lines);
    EXPECT_FALSE(pdfprobe::find(w, QStringLiteral("N%1=prima").arg(lines + 1)).text.isEmpty());
    EXPECT_FALSE(pdfprobe::find(w, QStringLiteral("N%1=terza").arg(lines + 3)).text.isEmpty());
}

// This layout defines no PrintNoteRow, so the default handling applies. The run with a "Note"
// column still completes and prints no "N" word.
TEST_F(RunnerTest, DefaultNoteRowsAdvanceAndPrintNothing) {
    addLayout("Ordini", "Righe", "Righe", rowsLayout("Codice"));
    // A sent order is read-only for the agent: the notes go on one still open.
    auto orders = open("Ordini", "Not InviatoSede And Not NonModificabile");
    orders->SetColValue("Note", QStringLiteral("a\rb"));
    orders->Save();
    orders->RowFirst();
    EXPECT_EQ(run(orders, "Righe", 0, false, 1, "Note"), RunOutcome::Completed);
    EXPECT_EQ(wordsStartingWith(words(), "N"), 0);
}

TEST_F(RunnerTest, CopiesRepeatThePass) {
    addLayout("Clienti", "", "Lista", rowsLayout("Codice"));
    // The filter uses the first customer's code, formatted through FormatStringForQuery, so
    // exactly one row prints. Three copies repeat the pass, and each pass prints its own "Totale".
    auto customers =
        open("Clienti", "Codice = " + db->FormatStringForQuery(open("Clienti")->ColValue("Codice")));
    run(customers, QString(), 0, false, 3);
    EXPECT_EQ(wordsStartingWith(words(), "Totale"), 3);
}

TEST_F(RunnerTest, APreviewStopsAtSixteenModulesAndShowsThem) {
    // Rows from 20 to 26 mm at a height of 6 give one row per module. A preview run reaches the
    // limit of 16 modules, ends as Ended with the limit box, shows the preview once with 16 pages,
    // and writes no PDF.
    addLayout("Clienti", "", "Lista", rowsLayout("Codice"), 20, 26, 6, 0);  // one row a module
    EXPECT_EQ(run(open("Clienti"), QString(), 0, true), RunOutcome::Ended);
    EXPECT_EQ(boxes->lastText(),
              QStringLiteral(
                  "Il numero massimo di pagine per l'anteprima è 16\r\rAnteprima di stampa interrotta..."));
    EXPECT_EQ(previewShows, 1);
    EXPECT_EQ(previewPages, 16);
    EXPECT_FALSE(QFile::exists(pdf()));
}

// One call of the layout that begins module after module stops where the
// pages are added, not after it has made a hundred of them.
TEST_F(RunnerTest, OneCallStopsAtThePreviewLimitToo) {
    // Each row call prints 100 "M" words, calling NextReportModule after each one. The limit must
    // stop the run inside that single call.
    addLayout("Clienti", "", "Lista",
              rowsLayout("Codice",
                         "  For i = 1 To 100\r\n    prn.TxtOut 0, 10, \"M\" & i\r\n"
                         "    prn.NextReportModule\r\n  Next\r\n"));
    EXPECT_EQ(run(open("Clienti"), QString(), 0, true), RunOutcome::Ended);
    EXPECT_EQ(boxes->lastText(),
              QStringLiteral(
                  "Il numero massimo di pagine per l'anteprima è 16\r\rAnteprima di stampa interrotta..."));
    // The limit box is the only one shown, so stopping in the middle of the call raises no script
    // error.
    EXPECT_EQ(boxes->shown().size(), 1u) << "no script error besides the limit";
    EXPECT_EQ(previewShows, 1);
    // The expected page count is 17, one more than the 16 of the one-row-per-module case above.
    EXPECT_EQ(previewPages, 17);
}

TEST_F(RunnerTest, PrintingEverythingFromThePreview) {
    addLayout("Clienti", "", "Lista", rowsLayout("Codice"));
    // printAllFrom names the PDF printer, so printing from the preview writes the whole report
    // into pdf().
    printAllFrom = platform::Printers::pdfPrinterName();
    // The preview window's print command is answered by the chooser: PDF into pdf().
    auto customers = open("Clienti");
    const long count = customers->RowCount(true);
    // The shower refreshes the preview and presses its print button. It returns the printer from
    // the print choice, or an empty string when there is none.
    reports::setPreviewShower([this](reports::frmCustomReportPreview& preview, QWidget*) {
        ++previewShows;
        preview.RefreshView();
        preview.printClicked();  // "Solo pagina corrente" unchecked: print everything
        return preview.printChoice() ? preview.printChoice()->printer : QString();
    });
    EXPECT_EQ(run(customers, QString(), 0, true), RunOutcome::Completed);
    EXPECT_EQ(previewShows, 1);
    EXPECT_EQ(wordsStartingWith(words(), "R"), count);
}

// ---- what a failing layout leaves

TEST_F(RunnerTest, AnErrorInTheFourthRowPrintsNothing) {
    addLayout("Clienti", "", "Lista", rowsLayout("Codice", "  If nRow = 4 Then x = 1 / 0\r\n"));
    EXPECT_EQ(run(open("Clienti")), RunOutcome::Failed);
    const QString text = boxes->lastText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Errore nel codice di stampa per il (4) record: \r\r")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\r\rLinea VB: 8, colonna "))) << text.toStdString();
    EXPECT_FALSE(QFile::exists(pdf()));
    // No hidden ".*zelt-*" temporary file is left in the folder after the failed run.
    EXPECT_TRUE(QDir(dir.path()).entryList({".*zelt-*"}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(RunnerTest, ASyntaxErrorPrintsNothing) {
    addLayout("Clienti", "", "Lista",
              "Function PrintReportRow(dsRow, prn, nRow)\r\n  If Then\r\nEnd Function\r\n");
    EXPECT_EQ(run(open("Clienti")), RunOutcome::Failed);
    EXPECT_TRUE(boxes->lastText().startsWith(
        QStringLiteral("Errore di inizializzazione del codice di stampa: \r\r")));
    EXPECT_TRUE(boxes->lastText().contains(QStringLiteral("Linea VB: 2, colonna ")));
    EXPECT_FALSE(QFile::exists(pdf()));
}

TEST_F(RunnerTest, APageObjectHandedBackAsNothingIsAFailure) {
    // Setting prn to Nothing on row 2 counts as a failure of that record. The run fails and
    // nothing is printed.
    addLayout("Clienti", "", "Lista", rowsLayout("Codice", "  If nRow = 2 Then Set prn = Nothing\r\n"));
    EXPECT_EQ(run(open("Clienti")), RunOutcome::Failed);
    EXPECT_TRUE(
        boxes->lastText().startsWith(QStringLiteral("Errore nel codice di stampa per il (2) record: ")));
    EXPECT_FALSE(QFile::exists(pdf()));
}

TEST_F(RunnerTest, FalseEndsTheRunAndKeepsThePages) {
    // PrintReportRow returns nRow < 3, so rows 1 and 2 return True and row 3 returns False. The
    // run ends as Ended, the PDF is kept, and it holds 3 rows, so the row that answered False is
    // still printed.
    addLayout(
        "Clienti", "", "Lista",
        rowsLayout("Codice").replace("  PrintReportRow = True\r\n", "  PrintReportRow = (nRow < 3)\r\n"));
    EXPECT_EQ(run(open("Clienti")), RunOutcome::Ended);
    ASSERT_TRUE(QFile::exists(pdf()));
    EXPECT_EQ(wordsStartingWith(words(), "R"), 3);
}

TEST_F(RunnerTest, AMissingDataInitProcedureStopsBeforePrinting) {
    // The appended line is only a VBScript comment, so PrintDataInit is named in the text but no
    // such function is defined. The run fails with the data-init box before anything prints.
    addLayout("Clienti", "", "Lista", rowsLayout("Codice") + "' PrintDataInit(dsRow, prn) non c'è\r\n");
    EXPECT_EQ(run(open("Clienti")), RunOutcome::Failed);
    EXPECT_TRUE(boxes->lastText().startsWith(QStringLiteral("Errore nel codice di inizializzazione dati <")));
    EXPECT_FALSE(QFile::exists(pdf()));
}

TEST(LayoutScript, AnEndlessProcedureEndsAtTheTimeOutOrAtTheStop) {
    // The ScriptedBoxes instance collects the boxes, and the test reads what they show.
    platform::ScriptedBoxes boxes;
    reports::LayoutScript script;
    script.control().AddCode(
        QStringLiteral("Function PrintLabel(ds, prn)\r\n  Do\r\n  Loop\r\nEnd Function\r\n"));
    // An endless loop with a 200 ms timeout makes RunLabelScript return false, marks the script
    // failed, and shows the label error box.
    script.control().setTimeout(200);
    core::Variant ds = core::Variant::nothing(), prn = core::Variant::nothing();
    EXPECT_FALSE(reports::RunLabelScript(ds, prn, script));
    EXPECT_TRUE(script.failed());
    EXPECT_TRUE(boxes.lastText().startsWith(QStringLiteral("Errore nel codice di stampa etichetta: \r\r")));

    // The stop of the progress window reaches the running procedure: no box.
    reports::LayoutScript stopped;
    stopped.control().AddCode(
        QStringLiteral("Function PrintLabel(ds, prn)\r\n  Do\r\n  Loop\r\nEnd Function\r\n"));
    int polls = 0;
    // The poll answers true on its second call, which stops the loop. The script is both failed
    // and stopped, and no box is shown.
    stopped.setPoll([&] { return ++polls >= 2; });
    boxes.clear();
    EXPECT_FALSE(reports::RunLabelScript(ds, prn, stopped));
    EXPECT_TRUE(stopped.failed());
    EXPECT_TRUE(stopped.stopped());
    EXPECT_TRUE(boxes.shown().empty());
    // Every layout call has the 30 second limit.
    EXPECT_EQ(reports::LayoutScript().control().Timeout(), 30000);
}

// DefaultReportText(true) lists the four functions in this order. It uses CRLF throughout: the
// pattern "[^\r]\n" finds any bare LF. It ends with a blank line, and the false variant leaves out
// PrintNoteRow.
TEST(LayoutScript, DefaultTexts) {
    const QString report = reports::DefaultReportText(true);
    EXPECT_TRUE(report.startsWith("' " + QString(71, '=') +
                                  "\r\n' Composizione del codice per la stampa della maschera"));
    EXPECT_LT(report.indexOf("Function PrintReportMask(ds, prn, bTotal)"),
              report.indexOf("Function PrintReportRow(dsRow, prn, nRow)"));
    EXPECT_LT(report.indexOf("Function PrintReportRow("),
              report.indexOf("Function PrintDataInit(dsRow, prn)"));
    EXPECT_LT(report.indexOf("Function PrintDataInit("),
              report.indexOf("Function PrintNoteRow(sNoteRow, ds, prn, nRow)"));
    EXPECT_TRUE(report.endsWith("End Function\r\n\r\n"));
    EXPECT_FALSE(report.contains(QRegularExpression("[^\r]\n")));
    EXPECT_FALSE(reports::DefaultReportText(false).contains("PrintNoteRow"));
    const QString label = reports::DefaultLabelText();
    EXPECT_TRUE(label.contains("prn.SetFont 13, True, False, \"MS San Serif\"\r\n"));
    EXPECT_TRUE(label.endsWith("PrintLabel = True\r\nEnd Function"));
    // The default texts compile and answer True.
    platform::ScriptedBoxes boxes;
    reports::LayoutScript script;
    script.control().AddCode(report);
    // PrintReportMask is run with three empty arguments. The default text has to compile and
    // answer True.
    std::vector<core::Variant> args(3);
    EXPECT_TRUE(script.control().Run("PrintReportMask", args).isTrue());
}

namespace {

// Runs the customers' report over an active window and presses the Stop of
// its progress window (and confirms it) once `due` says so, however long the
// run takes to come there; the stop is no error: the question is the only box.
void runAndStopWhen(const std::function<bool(startup::frmMessage&)>& due,
                    std::shared_ptr<datalib::DataSource> customers, core::ScriptedBoxes& boxes,
                    const QString& pdf) {
    // The owner window must be shown and active before the run starts. The test waits until it
    // really is active.
    QWidget owner;
    owner.show();
    QApplication::setActiveWindow(&owner);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    // The Yes answer is queued before the run, so the stop confirmation is accepted without a
    // user.
    boxes.answer(core::kAnswerYes);  // "Confermi l'interruzione ?"
    QTimer stopper;
    // Every 10 ms the timer checks whether the progress window is loaded and `due` agrees. Then it
    // stops itself, so it clicks Stop only once, and presses Stop.
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (!startup::frmMessage::IsLoaded() || !due(*startup::frmMessage::instance())) return;
        stopper.stop();
        startup::frmMessage::instance()->cmdStop()->click();
    });
    stopper.start(10);
    // A run stopped by the user counts as Failed. Afterwards there is no PDF and no progress
    // window, and the confirmation is the only box shown.
    EXPECT_EQ(
        reports::RunCustomReport(&owner, customers, nullptr, QString(), QString(), 0, false, 1, QString()),
        RunOutcome::Failed);
    stopper.stop();
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_FALSE(startup::frmMessage::IsLoaded());
    ASSERT_EQ(boxes.shown().size(), 1u) << boxes.lastText().toStdString();
    EXPECT_TRUE(boxes.lastText().contains(QStringLiteral("Confermi l'interruzione ?")));
}

}  // namespace

TEST_F(RunnerTest, TheProgressWindowsStopReachesARunningLayout) {
    // Row 2 loops forever, so the only way out is the Stop button.
    addLayout("Clienti", "", "Lista",
              rowsLayout("Codice", "  If nRow = 2 Then\r\n    Do\r\n    Loop\r\n  End If\r\n"));
    // Once the second row is on its way.
    runAndStopWhen(
        [](startup::frmMessage& message) {
            // The stop waits until the progress bar has a maximum and has reached 2, so the second
            // row is already running.
            return message.MaxProgress() > 0 && message.pbNotify()->value() >= 2;
        },
        open("Clienti"), *boxes, pdf());
}

// The Stop of the progress window ends the trial of a page the layout
// prints (a cell spanning 20 480 columns under tables ten deep: minutes of
// Qt's layout) at once: the trial process is gone, and the stop is no
// error, not the page's refusal at the end of its trial's time.
TEST_F(RunnerTest, TheProgressWindowsStopEndsAPagesTrial) {
    QTemporaryDir pages;
    QFile page(pages.filePath("colonne.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    // Ten nested tables around one cell with a colspan of 20480. The trailing comment says this
    // keeps Qt's layout busy for minutes, so the trial is still running when Stop is pressed.
    page.write(QByteArray("<table><tr><td>").repeated(10) +
               "<table><tr><td colspan=20480>x</td></tr></table>" +
               QByteArray("</td></tr></table>").repeated(10));
    page.close();
    addLayout("Clienti", "", "Lista",
              rowsLayout("Codice", "  If nRow = 1 Then prn.PrintObject \"Shell.Explorer\", \"navigate " +
                                       page.fileName() + "\", \"ExecWB 6, 1\"\r\n"));
    std::vector<qint64> trials;
    // The hook records the pid of each page trial process that is started. It is cleared after the
    // run.
    documentviewer::setHtmlPageTrialStartedHook([&](qint64 pid) { trials.push_back(pid); });
    // Once the trial runs.
    runAndStopWhen([&](startup::frmMessage&) { return !trials.empty(); }, open("Clienti"), *boxes, pdf());
    documentviewer::setHtmlPageTrialStartedHook({});
    ASSERT_EQ(trials.size(), 1u);
    errno = 0;
    // kill with signal 0 only checks whether the process exists. A result of -1 with ESRCH means
    // the trial process is gone.
    EXPECT_EQ(::kill(pid_t(trials[0]), 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST_F(RunnerTest, AMissingBackgroundOrATooHighRowPrintsNothing) {
    addLayout("Clienti", "", "Lista", rowsLayout("Codice"));
    auto layout = db->OpenDataSource("TabProspettiStampa");
    layout->RowFirst();
    // A background image file that does not exist makes the print fail. The box names the file.
    layout->SetColValue("ImmagineSfondo", QStringLiteral("carta_intestata_mancante.png"));
    layout->Save();
    EXPECT_EQ(run(open("Clienti")), RunOutcome::Failed);
    EXPECT_TRUE(
        boxes->lastText().startsWith(QStringLiteral("Si e' verificato un errore durante la stampa:\r\r")));
    EXPECT_TRUE(boxes->lastText().contains(QStringLiteral("carta_intestata_mancante.png")));
    EXPECT_FALSE(QFile::exists(pdf()));

    layout->RowFirst();
    layout->SetColValue("ImmagineSfondo", QString());
    // Setting RowDimCur to 7 goes above the default row height of 6. The run fails on record (1),
    // and the box names the limit of 6.
    layout->SetColValue("IstruzioniStampa", rowsLayout("Codice", "  prn.RowDimCur = 7\r\n"));
    layout->Save();
    EXPECT_EQ(run(open("Clienti")), RunOutcome::Failed);
    EXPECT_TRUE(
        boxes->lastText().startsWith(QStringLiteral("Errore nel codice di stampa per il (1) record: ")));
    EXPECT_TRUE(boxes->lastText().contains(QStringLiteral("non può superare quella predefinita (6)")));
    EXPECT_FALSE(QFile::exists(pdf()));
}

// A row height that cannot move a row (0, negative, lost in the sum, or no
// number at all) is refused when the run starts: nothing is printed.
TEST_F(RunnerTest, ARowHeightThatCannotMoveARowIsRefusedAtTheStart) {
    addLayout("Clienti", "", "Lista", rowsLayout("Codice"));
    auto layout = db->OpenDataSource("TabProspettiStampa");
    const struct {
        core::Variant rowDim;
        const char* shown;
    } cases[] = {{core::Variant(0.0), "\"0\""},
                 {core::Variant(-6.0), "\"-6\""},
                 {core::Variant(1e-30), "\""},
                 {core::Variant(0.05), "\"0,05\""},
                 {core::Variant(), "\"0\""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        layout->RowFirst();
        layout->SetColValue("AltezzaRigheDettaglio", c.rowDim);
        layout->Save();
        boxes->clear();
        EXPECT_EQ(run(open("Clienti")), RunOutcome::Failed);
        EXPECT_TRUE(boxes->lastText().contains(QStringLiteral("Dimensione righe (mm) non valida: ") +
                                               QString::fromUtf8(c.shown)))
            << boxes->lastText().toStdString();
        EXPECT_TRUE(boxes->lastText().contains(QStringLiteral("almeno 0,1 mm")));
        EXPECT_FALSE(QFile::exists(pdf()));
    }
    // The lowest height accepted prints.
    layout->RowFirst();
    layout->SetColValue("AltezzaRigheDettaglio", core::Variant(0.1));
    layout->Save();
    boxes->clear();
    EXPECT_NE(run(open("Clienti")), RunOutcome::Failed) << boxes->lastText().toStdString();
    EXPECT_TRUE(QFile::exists(pdf()));
}

// A report layout reads the orders but changes none of them, nor their rows
// nor any other order: the first attempt ends the run with the layout's
// message, which names it, and nothing is printed.
TEST_F(RunnerTest, AReportLayoutChangesNoData) {
    // Each entry pairs a change attempted from the layout with the reason the box must give. The
    // attempts cover deleting, editing and adding on the current order, deleting another order
    // opened through the database, and deleting a row through the "Righe" reference.
    const char* attempts[][2] = {
        {"dsRow.DeleteRow", "l'eliminazione non è consentita"},
        {"dsRow.ColValue(\"Completato\") = False", "la modifica dei valori non è consentita"},
        {"Set o = dsRow.Database.OpenDataSource(\"Ordini\")\r\n  o.RowLast\r\n  o.DeleteRow",
         "l'eliminazione non è consentita"},
        {"Set r = dsRow.GetReference(\"Righe\")\r\n  r.RowFirst\r\n  r.DeleteRow",
         "l'eliminazione non è consentita"},
        {"dsRow.AddNew", "l'aggiunta di righe non è consentita"},
    };
    // These counts are taken before any attempt. After every attempt the number of orders, of
    // order rows and of completed orders must be unchanged.
    const long orders = open("Ordini")->RowCount();
    const long rows = open("RigheOrdini")->RowCount();
    const long completed = open("Ordini", "Completato")->RowCount();
    ASSERT_GT(rows, 0);
    for (const auto& [attempt, refused] : attempts) {
        SCOPED_TRACE(attempt);
        // The layouts are cleared on each pass, so only the layout of this attempt exists, and no
        // pick list appears.
        db->OpenDataSource(QStringLiteral("TabProspettiStampa"))->DeleteAll();
        addLayout("Ordini", "", "Ordini in corso",
                  rowsLayout("Numero", "  " + QString::fromUtf8(attempt) + "\r\n"));
        EXPECT_EQ(run(open("Ordini", "Completato")), RunOutcome::Failed);
        EXPECT_TRUE(boxes->lastText().contains(
            QStringLiteral(
                "Il codice di stampa del prospetto \"Ordini in corso\" può soltanto leggere i dati: ") +
            QString::fromUtf8(refused)))
            << boxes->lastText().toStdString();
        EXPECT_FALSE(QFile::exists(pdf()));
        EXPECT_EQ(open("Ordini")->RowCount(), orders);
        EXPECT_EQ(open("RigheOrdini")->RowCount(), rows);
        EXPECT_EQ(open("Ordini", "Completato")->RowCount(), completed);
    }
}

// A layout reads none of the program's own files: not the settings with the
// head-office login (by the path a received layout would try, nor through a
// link that looks like a page), not the agent's database. Each attempt ends
// the run with the reason, nothing is printed and no text of the file is
// shown.
TEST_F(RunnerTest, ALayoutReadsNoneOfTheProgramsOwnFiles) {
    // Where the program keeps them in a user's home.
    const QString home = dir.filePath("home");
    // The settings and data folders are pointed at a home folder under the test directory. An ini
    // file holding a login is written there.
    const QString config = home + "/.config/Zelt Order";
    const QString data = home + "/.local/share/Zelt Order";
    ASSERT_TRUE(QDir().mkpath(config) && QDir().mkpath(data));
    platform::SettingsStore::setRootDir(config);
    platform::setDataDirOverride(data);
    QFile ini(config + "/Zelt Order.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Connessione]\nUtente=agente\nPassword=segreto-di-sede\n");
    ini.close();
    // listino.html in the data folder is a symlink to the ini file, so its name looks like an HTML
    // page.
    ASSERT_EQ(::symlink(QFile::encodeName(ini.fileName()).constData(),
                        QFile::encodeName(data + "/listino.html").constData()),
              0);
    const QString database = dir.filePath("ZeltOrder_DEMO");
    const QString reserved = QStringLiteral(": è un file riservato al programma");
    // The attempts are the ini file reached by a relative path through the viewer (refused as not
    // HTML), the symlinked page, the same ini path through ImageOut, and the database through
    // ImageOut. The last three must be refused as files reserved to the program.
    const QString attempts[][2] = {
        {"prn.PrintObject \"Shell.Explorer\", \"Navigate ../../../.config/Zelt Order/Zelt Order.ini\", "
         "\"ExecWB 6, 1\"",
         "Il visualizzatore mostra solo pagine HTML (.htm, .html): ../../../.config/Zelt Order/Zelt "
         "Order.ini"},
        {"prn.PrintObject \"Shell.Explorer\", \"Navigate listino.html\", \"ExecWB 6, 1\"",
         "Impossibile leggere listino.html" + reserved},
        {"prn.ImageOut \"../../../.config/Zelt Order/Zelt Order.ini\", 0, 0, 0, 0, False",
         "Impossibile leggere ../../../.config/Zelt Order/Zelt Order.ini" + reserved},
        {"prn.ImageOut \"" + database + "\", 0, 0, 0, 0, False",
         "Impossibile leggere " + database + reserved},
    };
    for (const auto& [attempt, refused] : attempts) {
        SCOPED_TRACE(attempt.toStdString());
        db->OpenDataSource(QStringLiteral("TabProspettiStampa"))->DeleteAll();
        addLayout("Clienti", "", "Lista", rowsLayout("Codice", "  " + attempt + "\r\n"));
        EXPECT_EQ(run(open("Clienti")), RunOutcome::Failed);
        EXPECT_TRUE(boxes->lastText().contains(refused)) << boxes->lastText().toStdString();
        // No box may show any part of the ini file's content.
        for (const auto& shown : boxes->shown()) EXPECT_FALSE(shown.text.contains("segreto"));
        EXPECT_FALSE(QFile::exists(pdf()));
    }
}

// Print everything after a preview that failed: the print pass starts clean
// and prints the whole report; when it fails in turn, the agent is told.
TEST_F(RunnerTest, PrintingEverythingAfterAFailedPreview) {
    addLayout(
        "Clienti", "", "Lista",
        rowsLayout("Codice", "  If dsRow.ColValue(\"RagioneSociale\") = \"GUASTO\" Then x = 1 / 0\r\n"));
    // The second customer, after RowNext, is the one renamed "GUASTO". Its row divides by zero in
    // the layout.
    auto customers = open("Clienti");
    const long count = customers->RowCount(true);
    customers->RowNext();
    const QString broken = customers->ColValueStr("Codice");
    // Written as head office's update does (the agent's rules allow no change).
    const auto name = [&](const QString& text) {
        db->Execute("UPDATE Clienti SET RagioneSociale='" + text + "' WHERE Codice='" + broken + "'");
    };
    // In the `mended` pass the shower renames the customer before printing, so the print pass
    // succeeds. In the other pass the name stays "GUASTO", so the print pass fails again.
    for (const bool mended : {true, false}) {
        SCOPED_TRACE(mended ? "mended before the print" : "failing again");
        QFile::remove(pdf());
        name("GUASTO");
        boxes->clear();
        previewShows = 0;
        reports::setPreviewShower([&](reports::frmCustomReportPreview& preview, QWidget*) {
            ++previewShows;
            if (mended) name("Rimesso a posto");
            preview.RefreshView();
            preview.printClicked();  // "Solo pagina corrente" unchecked: print everything
            return preview.printChoice() ? preview.printChoice()->printer : QString();
        });
        customers->RowFirst();
        const RunOutcome outcome = run(customers, QString(), 0, true);
        EXPECT_EQ(previewShows, 1);
        ASSERT_FALSE(boxes->shown().empty());
        // In both passes the first box is the preview's error on record (2).
        EXPECT_TRUE(boxes->shown()[0].text.startsWith("Errore nel codice di stampa per il (2) record"))
            << boxes->shown()[0].text.toStdString();
        // Once mended, the print prints every row and no further box appears. When it fails again,
        // no PDF exists, and the last box is the print error.
        if (mended) {
            EXPECT_EQ(outcome, RunOutcome::Completed);
            ASSERT_TRUE(QFile::exists(pdf()));
            EXPECT_EQ(wordsStartingWith(words(), "R"), count);
            EXPECT_EQ(boxes->shown().size(), 1u);
        } else {
            EXPECT_EQ(outcome, RunOutcome::Failed);
            EXPECT_FALSE(QFile::exists(pdf()));
            EXPECT_TRUE(boxes->lastText().startsWith("Si e' verificato un errore durante la stampa:\r\r"))
                << boxes->lastText().toStdString();
        }
    }
}
