// The label runner through the real page object, script engine, data library
// and PDF printer; the PDF read back with poppler.

#include "../../reports/ui/DemoPrintFixture.h"
#include "../../reports/ui/PdfProbe.h"

#include "core/AppError.h"
#include "core/Prompt.h"
#include "datalib/DataSource.h"
#include "datalib/Database.h"
#include "datalib/Engine.h"
#include "labels/LabelLayoutRecord.h"
#include "labels/ui/clsLabelPrint.h"
#include "labels/ui/frmLabelPreview.h"
#include "labels/ui/modLabelPrint.h"
#include "platform/ui/PageSurface.h"
#include "platform/ui/Printers.h"
#include "reports/ui/PageDrawing.h"
#include "tools/demodb/DemoLayouts.h"
#include "tools/printserver/PrintServer.h"

#include <gtest/gtest.h>
#include <QFile>

namespace {

// Each label writes a marker "M<Codice>c<copy>" 2 mm below its origin (text
// touching the sheet's top edge is not read back).
const QString kMarkerScript = QStringLiteral(
    "Function PrintLabel(ds, prn)\r\n"
    "  prn.SetFont 8, False, False, \"DejaVu Sans\"\r\n"
    "  prn.TxtOut 2, 0, \"M\" & ds.ColValue(\"Codice\") & \"c\" & prn.CopyCount\r\n"
    "  PrintLabel = True\r\n"
    "End Function\r\n");

// Prints into the fixture's PDF (labels.pdf), with layouts stored in TabStampaEtichette. `db`,
// `boxes`, `pdf()` and `chooserCalls` come from DemoPrintTest.
class LabelRunnerTest : public printtest::DemoPrintTest {
  protected:
    LabelRunnerTest() : DemoPrintTest(QStringLiteral("TabStampaEtichette"), QStringLiteral("labels.pdf")) {}

    // A test may install a preview shower; clearing it here keeps it out of the tests that follow.
    void TearDown() override {
        labels::setLabelPreviewShower({});
        DemoPrintTest::TearDown();
    }

    // Inserts one layout for Clienti, with sizes and margins in millimetres. `askSkip` becomes
    // enableAlignment and `landscape` becomes horizontal. Tests that need a different layout
    // delete the stored ones first.
    void addLayout(int columns, double height, double width, double top = 0, double left = 0, int copies = 1,
                   const QString& script = kMarkerScript, bool askSkip = true, bool landscape = false) {
        labels::LabelLayoutRecord layout;
        layout.sourceTable = QStringLiteral("Clienti");
        layout.columns = core::Variant(columns);
        layout.height = core::Variant(height);
        layout.width = core::Variant(width);
        layout.top = core::Variant(top);
        layout.left = core::Variant(left);
        layout.script = script;
        layout.horizontal = landscape;
        layout.enableAlignment = askSkip;
        layout.copies = core::Variant(copies);
        layout.insertInto(*db);
    }

    // Opens Clienti ordered by Codice and records up to `count` codes in `codes`. If the table
    // holds fewer rows, `codes` is shorter, so callers assert its size. The cursor is put back on
    // the first row before returning.
    std::shared_ptr<datalib::DataSource> customers(int count) {
        auto ds = db->OpenDataSource(QStringLiteral("Clienti"), QString(), QStringLiteral("Codice"));
        ds->RowFirst();
        codes.clear();
        for (int i = 0; i < count && !ds->Eof(); ++i, ds->RowNext())
            codes << ds->ColValueStr(QStringLiteral("Codice"));
        ds->RowFirst();
        return ds;
    }

    // Every row, no question (skip given), the document ended.
    std::int16_t printAll(std::shared_ptr<datalib::DataSource> ds, int skip = 0, bool endDocument = true) {
        // With an explicit skip no question is asked. The return value is the number of slots used
        // on the page in use after the last label: 4 labels on a 3-column sheet give 4, 24 labels
        // filling a sheet give 0, and 25 give 1.
        return labels::PrintLabels(nullptr, ds, std::nullopt, false, QString(), std::int16_t(skip),
                                   endDocument);
    }

    // The marker is the word "M<Codice>c<copy>"; `page` is passed to find as given.
    QPointF markerAt(const std::vector<pdfprobe::Word>& words, const QString& code, int copy = 1,
                     int page = 0) {
        const auto w = pdfprobe::find(
            words, QStringLiteral("M") + code + QStringLiteral("c") + QString::number(copy), page);
        return w.box.topLeft();
    }

    QStringList codes;
};

// The expected y gets 2 mm added because kMarkerScript writes the marker 2 mm below the label
// origin. Tolerance is 0.5 mm on both axes.
void expectAt(QPointF got, double x, double y) {
    EXPECT_NEAR(got.x(), x, 0.5) << "at " << got.x() << "," << got.y();
    EXPECT_NEAR(got.y(), y + 2, 0.5) << "at " << got.x() << "," << got.y();
}

// Three columns of 30 mm from left 5, top 10: x = 5, 35, 65, and the fourth label wraps to y = 10
// + 37 = 47.
TEST_F(LabelRunnerTest, LabelsFillColumnsThenRowsFromTheMargins) {
    addLayout(3, 37, 30, 10, 5);
    auto ds = customers(4);
    ASSERT_EQ(codes.size(), 4);
    auto all = db->OpenDataSource(
        QStringLiteral("Clienti"),
        QStringLiteral("Codice IN ('") + codes.join(QStringLiteral("','")) + QStringLiteral("')"),
        QStringLiteral("Codice"));
    all->RowFirst();
    EXPECT_EQ(printAll(all), 4);  // the count runs over the page
    ASSERT_EQ(pdfprobe::pageCount(pdf()), 1);
    const auto words = pdfprobe::words(pdf());
    // `all` holds the four codes in Codice order, so codes[i] is the i-th label printed.
    expectAt(markerAt(words, codes[0]), 5, 10);
    expectAt(markerAt(words, codes[1]), 35, 10);
    expectAt(markerAt(words, codes[2]), 65, 10);
    expectAt(markerAt(words, codes[3]), 5, 47);
    EXPECT_EQ(chooserCalls, 1);  // no printer stored: the dialog
}

TEST_F(LabelRunnerTest, PageObjectGridColumnsZeroIgnoreAndPreviewOutlines) {
    // Three 30 mm columns on 90 mm: (0,0), (30,0), (60,0), then (0,h).
    {
        auto job = std::make_shared<platform::PrintJob>(platform::Printers::pdfPrinterName(), pdf());
        labels::clsLabelPrint prn;
        // The arguments are height 20, width 30, top 0, left 0, 3 columns.
        prn.SetParameter(labels::clsLabelPrint::Device{job, nullptr}, 20, 30, 0, 0, 3, true, false);
        for (const QPointF& at : std::vector<QPointF>{{0, 0}, {30, 0}, {60, 0}, {0, 20}}) {
            EXPECT_EQ(prn.drawingOrigin(), at);
            prn.NextLabel();
        }
        // Four NextLabel calls count four labels on the page.
        EXPECT_EQ(prn.PageLabelCount(), 4);
    }
    // The job is only written once something is drawn.
    EXPECT_FALSE(QFile::exists(pdf()));  // nothing drawn, nothing sent
    labels::frmLabelPreview window;
    // Columns 0 behave as 1; an ignored label neither moves nor counts.
    labels::clsLabelPrint one;
    one.SetParameter(labels::clsLabelPrint::Device{nullptr, &window}, 10, 30, 0, 0, 0, true, false);
    EXPECT_EQ(one.Columns(), 1);
    // An ignored label consumes the flag: NextLabel leaves the count and the origin alone and
    // clears the flag.
    one.setIgnoreLabel(true);
    one.NextLabel();
    EXPECT_EQ(one.PageLabelCount(), 0);
    EXPECT_EQ(one.drawingOrigin(), QPointF(0, 0));
    // This second NextLabel finishes a real label, which draws its outline on the preview surface.
    EXPECT_FALSE(one.IgnoreLabel());
    one.NextLabel();
    // The outline of a finished label is red on the preview.
    const QImage& image = window.surface().image();
    ASSERT_FALSE(image.isNull());
    // Looks for any strongly red pixel: red above 200 and green below 100.
    bool red = false;
    for (int x = 0; x < image.width() && !red; ++x)
        for (int y = 0; y < image.height() && !red; ++y)
            red = image.pixelColor(x, y).red() > 200 && image.pixelColor(x, y).green() < 100;
    EXPECT_TRUE(red);
}

// A barcode is measured against the sheet in preview as in print: one wider
// than a narrow label (60 x 40 mm) but within the sheet is drawn by both.
TEST_F(LabelRunnerTest, PreviewAndPrintGiveABarcodeTheSameAnswer) {
    const QString code = QStringLiteral("ABCDEFGHIJ0123456789");  // 84.15 mm
    // Returns the barcode's width in mm with two decimals, or the error's description. A refusal
    // would show up as that message in the comparison.
    const auto answer = [&](labels::clsLabelPrint& prn) {
        try {
            return QString::number(reports::Barcode128bOut(prn, 0, 0, 10, 0.33f, code), 'f', 2);
        } catch (const core::AppError& e) {
            return e.description();
        }
    };
    auto job = std::make_shared<platform::PrintJob>(platform::Printers::pdfPrinterName(), pdf());
    labels::clsLabelPrint printed;
    // Label 40 x 60 mm: the 84.15 mm code is wider than the label.
    printed.SetParameter(labels::clsLabelPrint::Device{job, nullptr}, 40, 60, 0, 0, 1, true, false);
    EXPECT_EQ(answer(printed), "84.15");
    printed.EndLabels();
    labels::frmLabelPreview window;
    labels::clsLabelPrint previewed;
    previewed.SetParameter(labels::clsLabelPrint::Device{nullptr, &window}, 40, 60, 0, 0, 1, true, false);
    // The preview surface is scaled to the label, so this case really tests measuring against the
    // sheet.
    ASSERT_LT(window.surface().scaleWidth(), 62);  // the label, not the sheet
    EXPECT_EQ(answer(previewed), "84.15");
    // At 508 dpi pxPerMm is 20, so the 0.33 mm module is 6.6 px in the decoder.
    const QImage page = pdfprobe::render(pdf(), 1, 508);
    EXPECT_EQ(pdfprobe::decodeCode128(pdfprobe::runs(page, 508, 5, 0), 0.33 * pdfprobe::pxPerMm(508)),
              pdfprobe::code128Symbols(code));
}

// Eight rows of 37 mm take 296 mm of the 297. A ninth row would start at 296 and run past the page
// end, so the 25th label opens page 2 at (0, 0).
TEST_F(LabelRunnerTest, PageBreaksWhenTheNextRowWouldReachThePageEnd) {
    // 24 labels of 3 x 8 at 37 mm on A4 (297 mm): one page; the 25th opens a second.
    addLayout(3, 37, 70);
    auto ds = customers(25);
    ASSERT_EQ(codes.size(), 25);
    auto rows = db->OpenDataSource(
        QStringLiteral("Clienti"),
        QStringLiteral("Codice IN ('") + codes.mid(0, 24).join(QStringLiteral("','")) + QStringLiteral("')"),
        QStringLiteral("Codice"));
    rows->RowFirst();
    EXPECT_EQ(printAll(rows), 0);
    EXPECT_EQ(pdfprobe::pageCount(pdf()), 1);
    // Removed so the next count reads only the second document.
    QFile::remove(pdf());
    auto more = db->OpenDataSource(
        QStringLiteral("Clienti"),
        QStringLiteral("Codice IN ('") + codes.join(QStringLiteral("','")) + QStringLiteral("')"),
        QStringLiteral("Codice"));
    more->RowFirst();
    EXPECT_EQ(printAll(more), 1);
    EXPECT_EQ(pdfprobe::pageCount(pdf()), 2);
    expectAt(markerAt(pdfprobe::words(pdf()), codes[24], 1, 2), 0, 0);
}

TEST_F(LabelRunnerTest, SkipCopiesAndTwoCallsOnOneSheet) {
    // Skip 3 on two columns: the first label in the second row, second column.
    addLayout(2, 30, 50, 0, 0, 0);
    auto ds = customers(1);
    labels::LabelSelection one{std::vector<core::Variant>{ds->Bookmark()}};
    // Skipping 3 uses slots 0 to 2, so the only label goes in slot 3: column 1 of row 1, at (50,
    // 30). The returned 4 counts the skipped slots too.
    EXPECT_EQ(labels::PrintLabels(nullptr, ds, one, true, QString(), 3, true), 4);
    expectAt(markerAt(pdfprobe::words(pdf()), codes[0]), 50, 30);
    QFile::remove(pdf());

    // NumeroCopie 0 prints one copy; 3 copies count 1..3.
    db->OpenDataSource(QStringLiteral("TabStampaEtichette"))->DeleteAll();
    addLayout(2, 30, 50, 0, 0, 3);
    // Three copies fill slots 0, 1 and 2, at (0,0), (50,0) and (0,30).
    EXPECT_EQ(labels::PrintLabels(nullptr, ds, one, true, QString(), 0, true), 3);
    auto words = pdfprobe::words(pdf());
    expectAt(markerAt(words, codes[0], 1), 0, 0);
    expectAt(markerAt(words, codes[0], 2), 50, 0);
    expectAt(markerAt(words, codes[0], 3), 0, 30);
    QFile::remove(pdf());

    // Two calls that leave the document open, then one that ends it: one
    // sheet, the labels one after the other, the count after all of them.
    auto rows = customers(3);
    labels::LabelSelection first{std::vector<core::Variant>{rows->Bookmark()}};
    rows->RowNext();
    labels::LabelSelection second{std::vector<core::Variant>{rows->Bookmark()}};
    // With endDocument false nothing is written yet. Each call continues the same sheet: 3 copies,
    // then 6, then 9 slots.
    EXPECT_EQ(labels::PrintLabels(nullptr, rows, first, true, QString(), 0, false), 3);
    EXPECT_FALSE(QFile::exists(pdf()));
    // The third call prints `second` again, in slots 6 to 8, and ends the document.
    EXPECT_EQ(labels::PrintLabels(nullptr, rows, second, true, QString(), 0, false), 6);
    EXPECT_EQ(labels::PrintLabels(nullptr, rows, second, true, QString(), 0, true), 9);
    // One chooser call for each of the first two documents and one for the shared third: 3 in all.
    EXPECT_EQ(chooserCalls, 3);  // once per document
    EXPECT_EQ(pdfprobe::pageCount(pdf()), 1);
    words = pdfprobe::words(pdf());
    expectAt(markerAt(words, codes[0], 1), 0, 0);
    expectAt(markerAt(words, codes[1], 1), 50, 30);
    // After a call that ends the document no label page is kept.
    EXPECT_FALSE(labels::KeptLabelPage());
}

// A skip of -1 makes PrintLabels ask with an input box titled "Conferma Stampa Etichette".
TEST_F(LabelRunnerTest, TheSkipQuestion) {
    addLayout(2, 30, 50);
    struct Case {
        std::optional<QString> answer;
        bool prints;
        QPointF at;
    };
    // Text that is not a number, a cancelled box and 10000 print nothing. 9999 prints. " 1 " is
    // read despite its spaces and puts the label in slot 1, at (50, 0).
    const std::vector<Case> cases{
        {QStringLiteral("abc"), false, {}},
        {std::nullopt, false, {}},
        {QStringLiteral("10000"), false, {}},
        {QStringLiteral("9999"), true, {}},  // far beyond the sheet: prints on a later page
        {QStringLiteral("-4"), true, {0, 0}},
        {QStringLiteral(" 1 "), true, {50, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.value_or(QStringLiteral("<annullato>")).toStdString());
        QFile::remove(pdf());
        auto ds = customers(1);
        boxes->clear();
        // Queues the text the input box returns; std::nullopt stands for a cancelled box.
        boxes->input(c.answer);
        labels::PrintLabels(nullptr, ds, std::nullopt, true, QString(), -1, true);
        ASSERT_FALSE(boxes->shown().empty());
        EXPECT_EQ(boxes->shown()[0].title, QStringLiteral("Conferma Stampa Etichette"));
        EXPECT_TRUE(boxes->shown()[0].isInput);
        // Each case starts with the PDF removed, so its existence shows whether this answer
        // printed.
        EXPECT_EQ(QFile::exists(pdf()), c.prints);
        EXPECT_FALSE(labels::KeptLabelPage());
        if (c.prints && !c.at.isNull())
            expectAt(markerAt(pdfprobe::words(pdf()), codes[0]), c.at.x(), c.at.y());
    }
}

// Checks the refusals before printing, then three scripts that each print customers(3).
TEST_F(LabelRunnerTest, BadInputMessagesAndScriptFailures) {
    auto ds = customers(3);
    // No layout for the table.
    EXPECT_EQ(labels::PrintLabels(nullptr, ds, std::nullopt, true, QString(), 0, true), 0);
    EXPECT_TRUE(boxes->lastText().startsWith(
        QStringLiteral("Nessuna stampa etichette è stata configurata per questi dati (")));
    EXPECT_FALSE(QFile::exists(pdf()));
    // No current row.
    addLayout(1, 30, 50);
    auto empty = db->OpenDataSource(QStringLiteral("Clienti"), QStringLiteral("Codice = 'ZZNESSUNO'"));
    // A filter that matches no customer leaves no current row, and PrintLabels returns 0 with its
    // message.
    EXPECT_EQ(labels::PrintLabels(nullptr, empty, std::nullopt, true, QString(), -1, true), 0);
    EXPECT_EQ(boxes->lastText(),
              QStringLiteral("Devi selezionare elementi validi per la stampa delle etichette"));

    struct Case {
        QString script;
        QString prefix;
        int labels;  // markers printed
    };
    // A syntax error stops before any label. Division by zero on the second row comes after that
    // row's marker was drawn, so 2 markers are found. A script that never sets PrintLabel = True
    // stops after the first label, with no message.
    const std::vector<Case> cases{
        {QStringLiteral(
             "Function PrintLabel(ds, prn)\r\n  prn.TxtOut 0, 0, \"X\"\r\n  If\r\nEnd Function\r\n"),
         QStringLiteral("Errore di inizializzazione del codice di stampa: "), 0},
        {QStringLiteral(
             "Function PrintLabel(ds, prn)\r\n  prn.TxtOut 2, 0, \"M\" & ds.ColValue(\"Codice\") & \"c1\"\r\n"
             "  If prn.Vars(\"n\") = 1 Then x = 1 / 0\r\n  prn.Vars(\"n\") = 1\r\n  PrintLabel = True\r\n"
             "End Function\r\n"),
         QStringLiteral("Errore nel codice di stampa etichetta: "), 2},
        {QStringLiteral(
             "Function PrintLabel(ds, prn)\r\n  prn.TxtOut 2, 0, \"M\" & ds.ColValue(\"Codice\") & \"c1\"\r\n"
             "End Function\r\n"),
         QString(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix.toStdString());
        QFile::remove(pdf());
        // Each script replaces every stored layout, so only this one applies.
        db->OpenDataSource(QStringLiteral("TabStampaEtichette"))->DeleteAll();
        addLayout(1, 30, 50, 0, 0, 1, c.script);
        boxes->clear();
        auto rows = customers(3);
        printAll(rows);
        if (c.prefix.isEmpty())
            EXPECT_TRUE(boxes->shown().empty());
        else
            EXPECT_TRUE(boxes->lastText().startsWith(c.prefix)) << boxes->lastText().toStdString();
        EXPECT_EQ(QFile::exists(pdf()), c.labels > 0);
        if (c.labels > 0) {
            const auto words = pdfprobe::words(pdf());
            int found = 0;
            // Counts the customers whose "c1" marker reached the PDF.
            for (const QString& code : codes)
                found +=
                    pdfprobe::find(words, QStringLiteral("M") + code + QStringLiteral("c1")).text.isEmpty()
                        ? 0
                        : 1;
            EXPECT_EQ(found, c.labels);
        }
        EXPECT_FALSE(labels::KeptLabelPage());
    }
}

TEST_F(LabelRunnerTest, LandscapeSheet) {
    // Four 70 mm columns, no skip question, landscape sheet.
    addLayout(4, 40, 70, 0, 0, 1, kMarkerScript, false, true);
    auto ds = customers(5);
    printAll(ds);
    const QSizeF size = pdfprobe::pageSizeMm(pdf());
    EXPECT_NEAR(size.width(), 297, 1);
    EXPECT_NEAR(size.height(), 210, 1);
    const auto words = pdfprobe::words(pdf());
    // The fourth label stands at x = 3 x 70 = 210. The fifth wraps to y = 40.
    expectAt(markerAt(words, codes[3]), 210, 0);
    expectAt(markerAt(words, codes[4]), 0, 40);
}

// A preview with a window passed draws the current row without the pick list. PreviewLabels shows
// the pick list, and draws only when a row is chosen.
TEST_F(LabelRunnerTest, PreviewDrawsOneRowOfTheChosenRow) {
    addLayout(3, 37, 70, 0, 0, 2);
    auto ds = customers(2);
    labels::frmLabelPreview window;
    int shown = 0;
    // Replaces showing the window, counting each time a preview would be shown.
    labels::setLabelPreviewShower([&](labels::frmLabelPreview& w) {
        ++shown;
        EXPECT_EQ(&w, &window);
    });
    // Moves to the second row, so "the current row" is not simply the first one.
    ds->RowNext();
    printtest::PickListPlayer picker;
    picker.pick = [](controls::PickListDialog& list) {
        list.ChooseRow(1);
        return true;
    };
    // A reference to the player's count of how often the pick list was shown.
    const int& picked = picker.shown;
    EXPECT_EQ(labels::PrintLabels(nullptr, ds, std::nullopt, true, QString(), -1, true, &window), 0);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(picked, 0);  // the current row
    EXPECT_FALSE(QFile::exists(pdf()));
    // Picking: a row chosen, or none chosen (nothing drawn).
    std::shared_ptr<datalib::DataSource> rows = ds;
    // Picks row 1, draws it, and returns true. The shower is now at 2 calls.
    EXPECT_TRUE(labels::PreviewLabels(labels::LabelDevice{&window, {}}, rows, 37, 70, 0, 0, 3, false,
                                      kMarkerScript, true));
    EXPECT_EQ(picked, 1);
    // An empty pick handler closes the list without a choice: PreviewLabels returns false and does
    // not call the shower.
    picker.pick = {};  // closed without a choice
    EXPECT_FALSE(labels::PreviewLabels(labels::LabelDevice{&window, {}}, rows, 37, 70, 0, 0, 3, false,
                                       kMarkerScript, true));
    EXPECT_EQ(shown, 2);
}

// Uses the demo's own layout on the first two customers, with the skip question answered "0".
TEST_F(LabelRunnerTest, TheDemoCustomerLabelOnTwoSelectedCustomers) {
    demodb::AddDemoLabelLayouts(*db);
    auto ds = customers(2);
    // The bookmarks select exactly these two rows.
    std::vector<core::Variant> marks{ds->Bookmark()};
    const QString first = ds->ColValueStr(QStringLiteral("RagioneSociale")).split(QLatin1Char(' ')).first();
    ds->RowNext();
    marks.push_back(ds->Bookmark());
    boxes->input(QStringLiteral("0"));
    EXPECT_EQ(labels::PrintLabels(nullptr, ds, labels::LabelSelection(marks), true, QString(), -1, true), 2);
    ASSERT_EQ(pdfprobe::pageCount(pdf()), 1);
    const auto words = pdfprobe::words(pdf());
    const auto name = pdfprobe::find(words, first);
    // The first word of the first customer's name starts 4 mm from the left edge.
    EXPECT_NEAR(name.box.left(), 4, 0.5);
    // The barcode of the second label (x 70 + 4) reads back as its code.
    const QImage page = pdfprobe::render(pdf(), 1);
    // At 300 dpi one mm is about 11.81 px, so the 0.3 mm module is about 3.54 px.
    EXPECT_EQ(pdfprobe::decodeCode128(pdfprobe::runs(page, 300, 29, 72), 0.3 * pdfprobe::pxPerMm(300)),
              pdfprobe::code128Symbols(codes[1]));
}

// Thirty customers on a sheet of 24 labels: 24 on sheet 1, 6 on sheet 2, so the return value is 6.
TEST_F(LabelRunnerTest, ASheetOfDemoLabelsArrivesAtAPrintQueue) {
    // A private print server with a queue that prints into a file; the demo's
    // label layout names no printer, so the printer dialog chooses the queue.
    printserver::PrintServer server;
    ASSERT_NO_THROW({
        server.start();
        server.useForThisProcess();
        server.addQueue(QStringLiteral("Etichettatrice"));
    });
    // Answers the printer dialog with the queue and counts its calls.
    platform::Printers::setPrinterChooser([&](const QString& title, int copies) {
        ++chooserCalls;
        EXPECT_EQ(title, QStringLiteral("Selezione stampante"));
        return std::optional<platform::Printers::Choice>(
            platform::Printers::Choice{QStringLiteral("Etichettatrice"), QString(), copies});
    });
    demodb::AddDemoLabelLayouts(*db);
    auto ds = customers(30);
    std::vector<core::Variant> marks;
    // One bookmark for each of the 30 rows, in Codice order.
    for (int i = 0; i < 30; ++i, ds->RowNext()) marks.push_back(ds->Bookmark());
    boxes->input(QStringLiteral("0"));
    // 24 labels a sheet: the 30th is the 6th of the second sheet.
    EXPECT_EQ(labels::PrintLabels(nullptr, ds, labels::LabelSelection(marks), true, QString(), -1, true), 6);
    EXPECT_EQ(chooserCalls, 1);
    // The whole run arrives as a single job titled "Etichette", of two A4 portrait pages.
    ASSERT_EQ(server.waitForJobs(QStringLiteral("Etichettatrice")), 1);
    EXPECT_EQ(server.completedJobTitles(QStringLiteral("Etichettatrice")), QStringList{"Etichette"});
    // Nothing goes to the fixture's PDF when the queue is chosen.
    EXPECT_FALSE(QFile::exists(pdf()));
    const QString job = server.jobFile(QStringLiteral("Etichettatrice"));
    ASSERT_EQ(pdfprobe::pageCount(job), 2);
    const QSizeF size = pdfprobe::pageSizeMm(job);
    EXPECT_NEAR(size.width(), 210, 1);
    EXPECT_NEAR(size.height(), 297, 1);
    const auto words = pdfprobe::words(job);
    ds->RowFirst();
    for (int i = 0; i < 30; ++i, ds->RowNext()) {
        const QString name =
            ds->ColValueStr(QStringLiteral("RagioneSociale")).split(QLatin1Char(' ')).first();
        // The first 24 names must be found on page 1, the rest on page 2.
        EXPECT_EQ(pdfprobe::find(words, name, i < 24 ? 1 : 2).page, i < 24 ? 1 : 2) << name.toStdString();
    }
}

// A label layout that names an installed printer prints there and makes it
// the program's printer; one naming a printer that is not installed prints
// on the current printer and leaves it.
TEST_F(LabelRunnerTest, ALayoutNamingAnInstalledPrinterMakesItTheCurrentOne) {
    printserver::PrintServer server;
    ASSERT_NO_THROW({
        server.start();
        server.useForThisProcess();
        server.addQueue(QStringLiteral("Etichettatrice"));
    });
    // Starts from the PDF printer as the current one.
    ASSERT_TRUE(platform::Printers::setCurrent(platform::Printers::pdfPrinterName()));
    addLayout(1, 30, 70, 0, 0, 1, kMarkerScript, false);
    auto stored = db->OpenDataSource(QStringLiteral("TabStampaEtichette"));
    stored->RowFirst();
    // The stored layout names the queue; its first row is the layout just added.
    stored->SetColValue(QStringLiteral("NomeStampante"), QStringLiteral("Etichettatrice"));
    stored->Save();
    // First run: the named queue is installed, so it takes the job and becomes the current
    // printer.
    EXPECT_GT(printAll(customers(1)), 0);
    EXPECT_EQ(platform::Printers::current(), QStringLiteral("Etichettatrice"));
    ASSERT_EQ(server.waitForJobs(QStringLiteral("Etichettatrice")), 1);

    stored->RowFirst();
    // Second run: "Assente" is not installed, so the job goes to the current printer, which is the
    // queue since the first run, and the current printer stays the same.
    stored->SetColValue(QStringLiteral("NomeStampante"), QStringLiteral("Assente"));
    stored->Save();
    EXPECT_GT(printAll(customers(1)), 0);
    // The jobs count is cumulative: 2 means the second label also reached the queue.
    EXPECT_EQ(platform::Printers::current(), QStringLiteral("Etichettatrice"));
    EXPECT_EQ(server.waitForJobs(QStringLiteral("Etichettatrice")), 2);
    // A layout that names a printer never opens the printer dialog, whether that printer is
    // installed or not.
    EXPECT_EQ(chooserCalls, 0);
}

}  // namespace

namespace {

// A label layout reads the customers but changes none of them: the first
// attempt ends the run with the layout's message, which names it.
TEST_F(LabelRunnerTest, ALabelLayoutChangesNoData) {
    // Each row holds a script line and the part of the refusal message it should produce.
    const char* attempts[][2] = {
        {"ds.ColValue(\"RagioneSociale\") = \"x\"", "la modifica dei valori non è consentita"},
        {"ds.DeleteRow", "l'eliminazione non è consentita"},
        {"ds.AddNew", "l'aggiunta di righe non è consentita"},
    };
    // Each attempt replaces the layout and prints customers(2). The run must end with the refusal,
    // and Clienti must keep its row count and its first name.
    for (const auto& [attempt, refused] : attempts) {
        SCOPED_TRACE(attempt);
        db->OpenDataSource(QStringLiteral("TabStampaEtichette"))->DeleteAll();
        addLayout(
            1, 37, 70, 0, 0, 1,
            QStringLiteral("Function PrintLabel(ds, prn)\r\n  %1\r\n  PrintLabel = True\r\nEnd Function\r\n")
                .arg(QString::fromUtf8(attempt)));
        auto ds = customers(2);
        // Counted on a separate data source before printing, to compare with the count afterwards.
        const long before = db->OpenDataSource(QStringLiteral("Clienti"))->RowCount();
        const QString name = ds->ColValueStr(QStringLiteral("RagioneSociale"));
        printAll(ds);
        EXPECT_TRUE(boxes->lastText().contains(
            QStringLiteral(
                "Il codice di stampa delle etichette di \"Clienti\" può soltanto leggere i dati: ") +
            QString::fromUtf8(refused)))
            << boxes->lastText().toStdString();
        // No row was deleted or added, and the first customer's name is unchanged.
        EXPECT_EQ(db->OpenDataSource(QStringLiteral("Clienti"))->RowCount(), before);
        auto again = db->OpenDataSource(QStringLiteral("Clienti"), QString(), QStringLiteral("Codice"));
        again->RowFirst();
        EXPECT_EQ(again->ColValueStr(QStringLiteral("RagioneSociale")), name);
    }
}

}  // namespace
