// A page in its layout's call: done once, inside the call's time. The
// printer's sheet comes from the program (asked of the print system, which
// may not answer); the trial's print is what reaches the printer; the Stop
// of the run ends the call within a second whatever the page is doing;
// pages near the trial's time, on a machine whose every core is busy, are
// taken or refused by name, never ended by the script's own time-out.
//
// Where a test needs the page held at a chosen moment it holds it with the
// viewer's hooks (the trial stopped, the program's layout or the print
// waiting): no test decides by how fast the machine is, but the Stop's one
// second.

#include "HtmlPageFixture.h"

#include "controls/MubCommand.h"
#include "core/AppError.h"
#include "core/Prompt.h"
#include "core/RunCheck.h"
#include "documentviewer/HtmlPage.h"
#include "documentviewer/HtmlPageReading.h"
#include "documentviewer/HtmlPageTrial.h"
#include "documentviewer/HtmlViewer.h"
#include "documentviewer/LeavableWork.h"
#include "documentviewer/frmObjectView.h"
#include "platform/ui/Printers.h"
#include "reports/ui/PdfProbe.h"
#include "script/ScriptControl.h"
#include "support/TestSupport.h"
#include "tools/printserver/PrintServer.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <signal.h>
#include <unistd.h>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

using documentviewer::frmObjectView;

// Texts shown as text in the failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QByteArray tables(int depth, const QByteArray& inside) {
    return QByteArray("<table><tr><td>").repeated(depth) + inside +
           QByteArray("</td></tr></table>").repeated(depth);
}

QByteArray selectors(int count) {
    QByteArray list;
    for (int i = 0; i < count; ++i) list += (i ? ", div.c" : "div.c") + QByteArray::number(i);
    return "<style>" + list + " { color: red }</style>" + QByteArray("<div>x</div>").repeated(12000);
}

// A gate a hook waits at until the test opens it.
class Gate {
  public:
    void wait() {
        std::unique_lock lock(mutex_);
        reached_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    bool reached() {
        const std::lock_guard lock(mutex_);
        return reached_;
    }
    void open() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false;
    bool open_ = false;
};

// What a layout's PrintObject does with the page, called from a script:
// the viewer made for printing (or for a preview, where the agent prints it
// with the window's button and closes it), the page navigated to, the window
// shown.
struct Layout : core::Object {
    bool preview = false;
    QString typeName() const override { return QStringLiteral("Layout"); }
    core::Variant invoke(const QString&, core::CallKind, std::span<core::Variant* const> args) override {
        frmObjectView& view = frmObjectView::instance();
        auto viewer = view.SetObject(QStringLiteral("Shell.Explorer"), QStringLiteral("CustomObject"),
                                     QStringLiteral("ExecWB 6, 1"), preview);
        core::Variant page = *args[0];
        core::Variant* navigateArgs[] = {&page};
        viewer->invoke(QStringLiteral("Navigate"), core::CallKind::Method, navigateArgs);
        if (preview)
            QTimer::singleShot(0, &view, [&view] {
                view.cmdPrint()->click();
                view.close();
            });
        view.showModal();
        return {};
    }
};

class HtmlPageCallTest : public htmlpagetest::PageFolderTest {
  protected:
    void SetUp() override {
        documentviewer::setHtmlPageTrialStartedHook([this](qint64 pid) { trials.push_back(pid); });
        // The PDF printer, which asks its file of the test (the test with
        // the silent print system chooses none).
        if (!QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())
                 .contains(QLatin1String("DoesNotAnswer")))
            platform::Printers::setCurrent(platform::Printers::pdfPrinterName());
        platform::Printers::setPdfFileAsker([this] { return std::optional<QString>(pdf()); });
    }
    void TearDown() override {
        documentviewer::setHtmlPageTrialStartedHook({});
        documentviewer::setHtmlPageReadingHook({});
        documentviewer::setHtmlPagePrintHook({});
        platform::Printers::setPdfFileAsker({});
        // The work a call left ends on its own; none outlives the test.
        EXPECT_TRUE(QTest::qWaitFor([] { return documentviewer::leavableWorksRunning() == 0; }, 60000));
    }

    // Prints the page as a layout's call of that time-out does; the error
    // that ended the call, if one did. Stopped by the test once `stopWhen`
    // says so (the moment is noted in `stopped`).
    std::optional<core::AppError> printFromLayout(const QString& page, bool preview, int timeoutMs = 30000,
                                                  std::function<bool()> stopWhen = {}) {
        auto layout = std::make_shared<Layout>();
        layout->preview = preview;
        script::ScriptControl sc;
        sc.setTimeout(timeoutMs);
        sc.AddObject(QStringLiteral("prn"), layout);
        sc.AddCode(QStringLiteral("Sub Go(page)\r\n  prn.PrintObject page\r\nEnd Sub\r\n"));
        if (stopWhen)
            sc.setPollCallback([&] {
                if (!stopped.isValid() && stopWhen()) {
                    stopped.start();
                    sc.Cancel();
                }
            });
        std::vector<core::Variant> args{core::Variant(page)};
        try {
            sc.Run(QStringLiteral("Go"), args);
        } catch (const core::AppError& e) {
            return e;
        }
        return std::nullopt;
    }

    void expectTrialsEnded() {
        for (qint64 pid : trials) EXPECT_EQ(::kill(pid_t(pid), 0), -1) << "trial " << pid << " still runs";
    }

    std::vector<qint64> trials;
    core::ScriptedBoxes boxes;
    QElapsedTimer stopped;  // since the Stop
};

}  // namespace

// The Stop of the run, pressed while the page is held at each moment of its
// call: the trial (the process stopped), the program's own layout of a page
// shown, the print on its way to the printer. The call ends within a second
// of it, as a stop (no error of the page's), the trial is gone and nothing
// is printed; what the call left (the program's layout, the print) ends on
// its own once let go.
TEST_F(HtmlPageCallTest, TheStopEndsTheCallWithinASecondAtEveryMoment) {
    const QString page = write("listino.html", "<h1>Listino</h1><p>Prezzi validi</p>");
    enum class Moment { Trial, OwnLayout, Print };
    const struct Case {
        const char* name;
        Moment moment;
        bool preview;
    } cases[] = {
        {"during the trial", Moment::Trial, false},
        {"during the program's own layout", Moment::OwnLayout, true},
        {"during the print", Moment::Print, false},
        {"during the print of a preview", Moment::Print, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(pdf());
        trials.clear();
        stopped.invalidate();
        Gate gate;
        std::atomic<bool> held{false};
        documentviewer::setHtmlPageTrialStartedHook([&](qint64 pid) {
            trials.push_back(pid);
            if (c.moment == Moment::Trial) held = ::kill(pid_t(pid), SIGSTOP) == 0;
        });
        documentviewer::setHtmlPageReadingHook([&] {
            if (c.moment != Moment::OwnLayout) return;
            held = true;
            gate.wait();
        });
        documentviewer::setHtmlPagePrintHook([&] {
            if (c.moment != Moment::Print) return;
            held = true;
            gate.wait();
        });
        const std::optional<core::AppError> ended =
            printFromLayout(page, c.preview, 30000, [&] { return held.load(); });
        const qint64 afterStop = stopped.isValid() ? stopped.elapsed() : -1;
        gate.open();
        ASSERT_TRUE(ended) << "the call was not stopped";
        EXPECT_TRUE(ended->cancelled()) << ended->description().toStdString();
        EXPECT_GE(afterStop, 0);
        EXPECT_LT(afterStop, 1000);
        expectTrialsEnded();
        EXPECT_TRUE(QTest::qWaitFor([] { return documentviewer::leavableWorksRunning() == 0; }, 60000));
        EXPECT_FALSE(QFile::exists(pdf()));
        EXPECT_TRUE(boxes.shown().empty()) << boxes.lastText().toStdString();
        boxes.clear();
    }
}

// A page stopped while the program lays it out goes on to its end on its
// own (its layout held here for as long as the test needs): the next page,
// printed meanwhile, is laid out beside it, not behind it, and printed in
// its call, not refused as too slow to lay out.
TEST_F(HtmlPageCallTest, APageStoppedInItsLayoutDoesNotHoldUpTheNext) {
    const QString first = write("listino.html", "<h1>Listino</h1><p>Prezzi validi</p>");
    const QString next = write("offerta.html", "<h1>Offerta</h1><p>Prezzi validi fino al 30 giugno</p>");
    Gate gate;
    std::atomic<int> layouts{0};
    documentviewer::setHtmlPageReadingHook([&] {
        if (layouts++ == 0) gate.wait();
    });
    const std::optional<core::AppError> stoppedCall =
        printFromLayout(first, true, 30000, [&] { return gate.reached(); });
    ASSERT_TRUE(stoppedCall && stoppedCall->cancelled());
    const std::optional<core::AppError> ended = printFromLayout(next, true);
    const int laidOutWhileHeld = layouts;  // the first still at its gate
    gate.open();
    EXPECT_FALSE(ended) << ended->description().toStdString();
    EXPECT_EQ(laidOutWhileHeld, 2);
    EXPECT_TRUE(boxes.shown().empty()) << boxes.lastText().toStdString();
    EXPECT_FALSE(pdfprobe::find(pdfprobe::words(pdf()), QStringLiteral("Offerta")).box.isEmpty());
}

// The trial prints on the sheet of the printer the page goes to, asked of
// the print system by the program: a page for a queue of A5 sheets arrives
// there (the real print server's queue, the job read back with poppler) on
// A5, its words inside the queue's margins; the same page printed to a PDF
// file is on A4. Printed once, not laid out again for the printer.
TEST_F(HtmlPageCallTest, ThePrintIsTheTrialsOnThePrintersSheet) {
    printserver::PrintServer server;
    ASSERT_NO_THROW({
        server.start();
        server.useForThisProcess();
        server.addQueue(QStringLiteral("Ufficio"), QStringLiteral("A5"));
    });
    const QString page = write("offerta.html", "<h1>Offerta</h1><p>Prezzi validi fino al 30 giugno</p>");
    ASSERT_TRUE(platform::Printers::setCurrent(QStringLiteral("Ufficio")));
    for (const bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "print");
        const std::optional<core::AppError> ended = printFromLayout(page, preview);
        ASSERT_FALSE(ended) << ended->description().toStdString();
        EXPECT_TRUE(boxes.shown().empty()) << boxes.lastText().toStdString();
        ASSERT_TRUE(server.waitForJobs(QStringLiteral("Ufficio")));
        const QString job = server.jobFile(QStringLiteral("Ufficio"));
        const QSizeF size = pdfprobe::pageSizeMm(job);
        EXPECT_NEAR(size.width(), 148, 1);
        EXPECT_NEAR(size.height(), 210, 1);
        const auto words = pdfprobe::words(job);
        const pdfprobe::Word heading = pdfprobe::find(words, QStringLiteral("Offerta"));
        ASSERT_FALSE(heading.box.isEmpty());
        const QMarginsF margins =
            platform::Printers::pageOf(QStringLiteral("Ufficio")).sheet.margins(QPageLayout::Millimeter);
        EXPECT_NEAR(heading.box.left(), margins.left() + 20, 1.5);  // 2 cm inside the printable area
        EXPECT_EQ(server.completedJobTitles(QStringLiteral("Ufficio")).last(),
                  QStringLiteral("offerta.html"));
    }
    ASSERT_TRUE(platform::Printers::setCurrent(platform::Printers::pdfPrinterName()));
    ASSERT_FALSE(printFromLayout(page, false));
    const QSizeF a4 = pdfprobe::pageSizeMm(pdf());
    EXPECT_NEAR(a4.width(), 210, 1);
    EXPECT_NEAR(a4.height(), 297, 1);
    EXPECT_NEAR(pdfprobe::find(pdfprobe::words(pdf()), QStringLiteral("Offerta")).box.left(), 20, 1.5);
}

// A print system that takes the connection and never answers: the
// program's question for the printer's sheet has a time of its own, after
// which the page is laid out on an A4 sheet and the agent is told; the trial
// waits for nothing. The print itself, which needs the print system, is not
// made within the call: the page is named, and the call ends in its time,
// never by the script's time-out.
TEST_F(HtmlPageCallTest, APrintSystemThatDoesNotAnswerGivesTheDefaultSheetAndIsSaid) {
    QTemporaryDir socketDir;
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(socketDir.filePath(QStringLiteral("cups.sock"))));
    const QByteArray former = qgetenv("CUPS_SERVER");
    qputenv("CUPS_SERVER", QFile::encodeName(silent.fullServerName()));
    ASSERT_TRUE(platform::Printers::chosen().isEmpty());  // the system's default: asked of the print system
    const QString page = write("listino.html", "<p>Listino estivo</p>");
    const std::optional<core::AppError> ended = printFromLayout(page, false, 8000);
    EXPECT_FALSE(ended) << ended->description().toStdString();
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(
        boxes.shown()[0].text,
        QStringLiteral("Il servizio di stampa non ha indicato entro 2 secondi il foglio della stampante: la "
                       "pagina %1 viene impaginata su un foglio A4.")
            .arg(page));
    EXPECT_TRUE(boxes.shown()[1].text.startsWith(
        QStringLiteral(
            "Stampa fallita, l'errore è: La pagina %1 non è stata stampata: il servizio di stampa non "
            "ha risposto in tempo")
            .arg(page)))
        << boxes.shown()[1].text.toStdString();
    expectTrialsEnded();
    // The questions left to the silent server end with it.
    silent.close();
    if (former.isNull())
        qunsetenv("CUPS_SERVER");
    else
        qputenv("CUPS_SERVER", former);
}

namespace {

// Every core of the machine kept busy by processes of their own while it
// lives.
class BusyMachine {
  public:
    BusyMachine() {
        for (int i = 0; i < QThread::idealThreadCount(); ++i) {
            auto& p = busy_.emplace_back(std::make_unique<QProcess>());
            p->start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            EXPECT_TRUE(p->waitForStarted());
        }
    }
    ~BusyMachine() {
        for (auto& p : busy_) {
            p->kill();
            p->waitForFinished();
        }
    }

  private:
    std::vector<std::unique_ptr<QProcess>> busy_;
};

struct NearBudgetPage {
    const char* name;
    QByteArray (*html)();
    const char* word;  // on its print (UTF-8)
    bool preview;
};

std::ostream& operator<<(std::ostream& out, const NearBudgetPage& p) {
    return out << p.name << (p.preview ? " (anteprima)" : "");
}

class BusyMachineTest : public HtmlPageCallTest, public ::testing::WithParamInterface<NearBudgetPage> {};

}  // namespace

// Pages that keep Qt busy for about the trial's time on this machine (a span
// at the bottom of 8 and 9 nested tables, 30 000 to 44 000 selectors, 150 000
// combining marks, 17 nested tables), with every core busy: printed (or
// shown and printed) within the layout call's 30 seconds, or refused by
// name, error 17. Never the script's own time-out, never another error.
TEST_P(BusyMachineTest, ANearBudgetPageIsTakenOrRefusedByNameWithinTheCall) {
    const NearBudgetPage& p = GetParam();
    const QString page = write(QString::fromLatin1(p.name) + QStringLiteral(".html"), p.html());
    BusyMachine busy;
    const std::optional<core::AppError> ended = printFromLayout(page, p.preview);
    if (ended) {
        EXPECT_EQ(ended->number(), 17) << ended->description().toStdString();
        EXPECT_TRUE(ended->description().startsWith(QStringLiteral("La pagina ") + page +
                                                    QStringLiteral(" non viene mostrata: ")))
            << ended->description().toStdString();
        EXPECT_FALSE(QFile::exists(pdf()));
    } else {
        EXPECT_TRUE(boxes.shown().empty()) << boxes.lastText().toStdString();
        EXPECT_TRUE(pdfprobe::pageText(pdfprobe::words(pdf()), 1).contains(QString::fromUtf8(p.word)));
    }
    std::cout << "  " << p << ": " << (ended ? "rifiutata" : "stampata") << std::endl;
    expectTrialsEnded();
}

namespace {

QByteArray span9() { return tables(9, "<table><tr><td colspan=12000>x</td></tr></table>"); }
QByteArray span8() { return tables(8, "<table><tr><td colspan=20480>x</td></tr></table>"); }
QByteArray selectors15k() { return selectors(15000); }
QByteArray selectors30k() { return selectors(30000); }
QByteArray selectors44k() { return selectors(44000); }
QByteArray marks() { return "<p>e" + QString(QChar(0x0301)).repeated(150000).toUtf8() + "</p>"; }
QByteArray nested17() { return QByteArray("<table><tr><td>").repeated(17) + "x"; }

}  // namespace

INSTANTIATE_TEST_SUITE_P(Pages, BusyMachineTest,
                         ::testing::Values(NearBudgetPage{"colonne9", span9, "x", false},
                                           NearBudgetPage{"colonne9", span9, "x", true},
                                           NearBudgetPage{"colonne8", span8, "x", false},
                                           NearBudgetPage{"selettori30000", selectors30k, "x", false},
                                           NearBudgetPage{"selettori15000", selectors15k, "x", true},
                                           NearBudgetPage{"selettori44000", selectors44k, "x", true},
                                           NearBudgetPage{"accenti", marks, "\xcc\x81", false},
                                           NearBudgetPage{"accenti", marks, "\xcc\x81", true},
                                           NearBudgetPage{"annidate17", nested17, "x", false}),
                         [](const ::testing::TestParamInfo<NearBudgetPage>& info) {
                             return std::string(info.param.name) +
                                    (info.param.preview ? "Anteprima" : "Stampa");
                         });
