// The HTML viewer takes a page only after its trial program has read, shown
// and printed it: pages that keep Qt's reading or layout busy for seconds or
// minutes are refused within the layout's time-out, whatever their shape;
// ordinary pages, however wide, are shown and printed; a trial that dies is
// a refusal and nothing more; the text copied from the viewer is the page's.
//
// The pages are made here. A hostile page is refused because the program
// ended its trial at the trial's time, told by name: no test measures how
// long a call took. That time is small against the page's cost by a wide
// margin (tens of seconds to minutes, more on the sanitizer build); an
// ordinary one is shown within a generous one.

#include "HtmlPageFixture.h"

#include "documentviewer/HtmlPage.h"
#include "documentviewer/HtmlPageTrial.h"
#include "documentviewer/frmObjectView.h"
#include "platform/ui/Printers.h"

#include "core/AppError.h"
#include "core/Prompt.h"
#include "core/RunCheck.h"
#include "script/ScriptControl.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <signal.h>
#include <cerrno>
#include <string_view>
#include <vector>

using documentviewer::frmObjectView;

namespace {

class HtmlPageTrialTest : public htmlpagetest::PageFolderTest {
  protected:
    void SetUp() override {
        documentviewer::setHtmlPageTrialStartedHook([this](qint64 pid) { trials.push_back(pid); });
        platform::Printers::setCurrent(platform::Printers::pdfPrinterName());
        platform::Printers::setPdfFileAsker([this] { return std::optional<QString>(pdf()); });
    }
    void TearDown() override {
        documentviewer::setHtmlPageTrialStartedHook({});
        documentviewer::setHtmlPageTrialMemoryLimit(0);
        platform::Printers::setPdfFileAsker({});
    }

    // Navigates the viewer to the page from a script of that time-out, as a
    // layout does (printing it, or showing it for a preview): the refusal's
    // text, or nothing when the page is taken.
    QString navigate(const QString& page, int timeoutMs, bool shown = false) {
        viewer = frmObjectView::instance().SetObject(QStringLiteral("Shell.Explorer"),
                                                     QStringLiteral("CustomObject"),
                                                     QStringLiteral("ExecWB 6, 1"), shown);
        script::ScriptControl sc;
        sc.setTimeout(timeoutMs);
        sc.AddObject(QStringLiteral("viewer"), viewer);
        sc.AddCode(QStringLiteral("Sub Go(page)\r\n  viewer.Navigate page\r\nEnd Sub\r\n"));
        std::vector<core::Variant> args{core::Variant(page)};
        try {
            sc.Run(QStringLiteral("Go"), args);
        } catch (const core::AppError& e) {
            EXPECT_EQ(e.number(), 17) << e.description().toStdString();
            return e.description();
        }
        return QString();
    }

    // Every trial started so far has ended.
    void expectTrialsEnded() {
        for (qint64 pid : trials) {
            errno = 0;
            EXPECT_EQ(::kill(pid_t(pid), 0), -1) << "trial " << pid << " still runs";
            EXPECT_EQ(errno, ESRCH);
        }
    }

    std::shared_ptr<core::Object> viewer;
    std::vector<qint64> trials;
};

QString pdfText(const QString& pdf) {
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.waitForFinished());
    return QString::fromUtf8(text.readAllStandardOutput());
}

QByteArray tables(int depth, const QByteArray& inside) {
    return QByteArray("<table><tr><td>").repeated(depth) + inside +
           QByteArray("</td></tr></table>").repeated(depth);
}

}  // namespace

// The shapes that kept Qt's reading or layout of a few hundred bytes to
// half a megabyte busy for 15 s to minutes (their trial, on the machine
// where they were measured and an ordinary page's trial takes 40 ms), or
// overflowed its stack. The trial of a page printed has 0.3 s (the call's
// time but a quarter, kept for the print): each page costs it at least 50
// times as much. The program tells the trial's end at its time apart
// from any other (the trial finished, failed, crashed) and ends the trial
// then: the refusal for time says it was not let run to its end.
TEST_F(HtmlPageTrialTest, HostilePagesAreRefusedWithinTheTimeOut) {
    QByteArray selectors;
    for (int i = 0; i < 40000; ++i) selectors += (i ? ", div.c" : "div.c") + QByteArray::number(i);
    const QByteArray spanned = "<table><tr><td colspan=20480>x</td></tr></table>";
    const struct Page {
        const char* name;
        QByteArray html;
    } pages[] = {
        // 15 s: a style sheet of 40 000 selectors, each tried on every element.
        {"selettori.html",
         "<style>" + selectors + " { color: red }</style>" + QByteArray("<div>x</div>").repeated(12000)},
        // Minutes: each of 10 000 siblings walks those before it, a walk at each step.
        {"fratelli.html", "<style>x~p { color: red }</style><div>" + QByteArray("<p>a</p>").repeated(10000)},
        // About 50 s: 20 000 declarations for each of 20 000 paragraphs.
        {"dichiarazioni.html", "<style>p { " + QByteArray("color: red; ").repeated(20000) + "}</style>" +
                                   QByteArray("<p>x</p>").repeated(20000)},
        // 569 and 701 bytes, 25 s and 108 s: a cell spanning 20 480
        // columns at the bottom of tables 8 and 10 deep.
        {"colonne8.html", tables(8, spanned)},
        {"colonne10.html", tables(10, spanned)},
        // 21 s: one letter with 300 000 accents.
        {"accenti.html", "<p>e" + QString(QChar(0x0301)).repeated(300000).toUtf8() + "</p>"},
        // Minutes, and a crash of Qt's reader (its stack overflows).
        {"annidata1000.html", QByteArray("<table><tr><td>").repeated(1000) + "x"},
        {"annidata4000.html", QByteArray("<table><tr><td>").repeated(4000) + "x"},
        // 28 s: 300 rows of 20 480 columns.
        {"celle.html", "<table>" + QByteArray("<tr><td colspan=20480>x</td></tr>").repeated(300)},
        // 15 s: 200 rules matched against 40 000 elements 90 deep.
        {"albero.html", "<style>" + QByteArray("div div div .c { color: red }").repeated(200) + "</style>" +
                            QByteArray("<div>").repeated(90) + QByteArray("<b>x</b>").repeated(40000)},
    };
    // Whatever the trials left in the temporary folder when they were ended.
    testsupport::PrivateTemp temp;
    constexpr int timeoutMs = 400;  // the trial has 300 ms
    for (const Page& p : pages) {
        SCOPED_TRACE(p.name);
        const QString page = write(QString::fromLatin1(p.name), p.html);
        const QString told = navigate(page, timeoutMs);
        const QString refused = QStringLiteral("La pagina ") + page + QStringLiteral(" non viene mostrata: ");
        const QString slow =
            refused + QStringLiteral("è troppo complessa da impaginare nel tempo concesso alla stampa");
        // The page 4 000 deep may crash its trial first: a refusal as well.
        if (page.endsWith(QLatin1String("annidata4000.html")))
            EXPECT_TRUE(told == slow ||
                        told.startsWith(refused + QStringLiteral("non è stato possibile impaginarla")))
                << told.toStdString();
        else
            EXPECT_EQ(told, slow);
        expectTrialsEnded();
    }
    EXPECT_EQ(temp.left(), QStringList()) << temp.left().join(QLatin1Char(' ')).toStdString();
    // The program goes on: an ordinary page is shown after them.
    EXPECT_EQ(navigate(write("listino.html", "<p>Listino estivo</p>"), 120000), QString());
}

// Widths make no sheets and no work: a price list as a spreadsheet exports
// it, a letterhead picture 1 240 pixels wide, an 80 pt heading are shown and
// printed, picture and all.
TEST_F(HtmlPageTrialTest, OrdinaryPagesAreShownAndPrinted) {
    QImage letterhead(1240, 300, QImage::Format_RGB32);
    letterhead.fill(Qt::darkBlue);
    ASSERT_TRUE(letterhead.save(dir.filePath("intestazione.png")));
    QByteArray sheet =
        "<table border=0 cellpadding=0 cellspacing=0 width=1104 style='border-collapse:collapse;"
        "table-layout:fixed;width:828pt'><col width=184 span=6>";
    for (int i = 0; i < 40; ++i)
        sheet += "<tr height=20><td width=184>A" + QByteArray::number(i) +
                 "</td><td width=184>Vite</td><td width=184>5 mm</td><td width=184>conf.</td>"
                 "<td width=184 align=right>12,50</td><td width=184 align=right>22%</td></tr>";
    sheet += "</table>";
    const struct Page {
        const char* name;
        QByteArray html;
        const char* word;
    } pages[] = {
        {"foglio.html", sheet, "A39"},
        {"intestazione.html",
         "<p><img src=\"intestazione.png\" width=\"1240\" height=\"300\"></p><p>Spettabile cliente</p>",
         "Spettabile"},
        {"titolo.html", "<h1 style=\"font-size: 80pt\">Sconti</h1><p>Prezzi validi</p>", "Sconti"},
    };
    core::ScriptedBoxes boxes;
    for (const Page& p : pages) {
        SCOPED_TRACE(p.name);
        QFile::remove(pdf());
        ASSERT_EQ(navigate(write(QString::fromLatin1(p.name), p.html), 120000), QString());
        frmObjectView::instance().showModal();  // prints at its first activation, then closes
        EXPECT_TRUE(boxes.shown().empty()) << boxes.lastText().toStdString();
        EXPECT_TRUE(pdfText(pdf()).contains(QString::fromLatin1(p.word)));
        QProcess images;
        images.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf()});
        ASSERT_TRUE(images.waitForFinished());
        EXPECT_EQ(QString::fromUtf8(images.readAllStandardOutput()).simplified().contains(" image 1240 300 "),
                  p.word == std::string_view("Spettabile"));
    }
    expectTrialsEnded();
}

// A trial killed, or one that runs out of the memory it may hold, refuses
// its page by name; the program goes on and shows the next.
TEST_F(HtmlPageTrialTest, ATrialThatDiesOrOutgrowsItsMemoryIsARefusal) {
    const QString page = write("listino.html", "<p>Listino estivo</p>");
    documentviewer::setHtmlPageTrialStartedHook([this](qint64 pid) {
        trials.push_back(pid);
        ::kill(pid_t(pid), SIGKILL);
    });
    EXPECT_EQ(
        navigate(page, 120000),
        QStringLiteral("La pagina ") + page +
            QStringLiteral(" non viene mostrata: non è stato possibile impaginarla (la prova della pagina "
                           "si è interrotta)"));
    documentviewer::setHtmlPageTrialStartedHook([this](qint64 pid) { trials.push_back(pid); });

    // 16 MB of text takes its trial far more than 300 MB (a page of a few
    // words 30 MB, 200 MB on the sanitizer build).
    documentviewer::setHtmlPageTrialMemoryLimit(qint64(300) << 20);
    const QString large =
        write("grande.html", "<p>" + QByteArray("parola ").repeated((16 << 20) / 7) + "</p>");
    EXPECT_EQ(navigate(large, 120000),
              QStringLiteral("La pagina ") + large +
                  QStringLiteral(" non viene mostrata: impaginarla richiede troppa memoria"));
    documentviewer::setHtmlPageTrialMemoryLimit(0);
    EXPECT_EQ(navigate(page, 120000), QString());
    expectTrialsEnded();
}

// The trial is ended from outside while it prints: by the layout's Stop, or
// by its time-out. What it wrote (the folder of its print, the print half
// made) is in the folder the program made for it, removed whole once the
// trial has ended; the temporary folder is left as it was.
//
// The page's picture lies on its last sheets, so that the trial asks the
// program for it halfway through the print; the test holds the trial there
// (it could not finish and clean up after itself) and ends the run.
TEST_F(HtmlPageTrialTest, ATrialEndedWhilePrintingLeavesNothingInTheTemporaryFolder) {
    testsupport::PrivateTemp temp;
    const QByteArray sheets = QByteArray("<p style=\"page-break-after: always\">foglio</p>").repeated(40);
    documentviewer::HtmlPageTrial page;
    page.html = QString::fromLatin1("<p>Listino</p>" + sheets +
                                    "<img src=\"logo.png\" width=\"20\" height=\"20\">" + sheets);
    page.base = QUrl::fromLocalFile(dir.path() + QLatin1Char('/'));
    page.shown = false;
    page.textWidth = 600;
    page.viewSize = QSize(640, 480);
    page.sheet = platform::Printers::defaultSheet();

    // The run's check, as the script engine's: its stop or its time-out,
    // once the trial is held.
    struct HeldRun : core::RunCheck {
        std::optional<core::AppError> end;
        void check() override {
            if (end) throw *end;
        }
    };
    const struct Ending {
        const char* name;
        core::AppError error;
    } endings[] = {
        {"Stop", core::AppError(core::kErrRunStopped, QStringLiteral("Zelt Order"),
                                QStringLiteral("Esecuzione dello script interrotta"), true)},
        {"tempo", core::AppError(core::kErrRunStopped, QStringLiteral("Zelt Order"),
                                 QStringLiteral("Tempo massimo di esecuzione dello script superato"), false)},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        HeldRun run;
        core::RunCheckScope scope(&run);
        bool held = false;
        const auto read = [&](const QUrl&) -> std::optional<QByteArray> {
            // Asked from the print: the file it prints into is in the making.
            const QStringList making =
                temp.left().filter(QRegularExpression(QStringLiteral("/\\.[^/]*\\.zelt-[0-9a-z]{8}\\.tmp$")));
            EXPECT_EQ(making.size(), 1) << making.join(QLatin1Char(' ')).toStdString();
            held = ::kill(pid_t(trials.back()), SIGSTOP) == 0;
            run.end = ending.error;
            return std::nullopt;
        };
        try {
            documentviewer::PageResourceStore given;
            documentviewer::tryHtmlPage(page, read, given, 120000);
            ADD_FAILURE() << "the trial was not ended";
        } catch (const core::AppError& e) {
            EXPECT_EQ(e.cancelled(), ending.error.cancelled());
        }
        EXPECT_TRUE(held);
        expectTrialsEnded();
        EXPECT_EQ(temp.left(), QStringList()) << temp.left().join(QLatin1Char(' ')).toStdString();
    }
}

// What the agent copies from the viewer is the page's text: a long address
// without a place to break, given some for the layout, comes back whole.
TEST_F(HtmlPageTrialTest, TheTextCopiedFromTheViewerIsThePages) {
    QString address = QStringLiteral("https://listini.example.it/");
    for (int i = 0; i < 60; ++i) address += QStringLiteral("articolo%1/").arg(i);
    const QString code = QStringLiteral("IT60X0542811101000000123456") + QString(300, QLatin1Char('9'));
    ASSERT_EQ(
        navigate(write("indirizzi.html", ("<p>Ordini: " + address + "</p><p>IBAN " + code + "</p>").toUtf8()),
                 120000, true),
        QString());
    auto* view = dynamic_cast<documentviewer::PageView*>(frmObjectView::instance().hostedWidget());
    ASSERT_TRUE(view && view->page());
    EXPECT_TRUE(view->page()->toPlainText().contains(QChar(0x200B)));  // the layout's places to break
    view->selectAll();
    view->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Ordini: ") + address + "\nIBAN " + code);
    expectTrialsEnded();
}
