#pragma once
// The trial of an HTML page before the viewer shows or prints it. Qt's
// reading and layout of a page cannot be stopped once begun, and a page of a
// few hundred bytes can keep them busy for minutes or take all the memory;
// so a process of the program's own (the trial program, in the program's
// folder: the same Qt and fonts, drawing offscreen) first reads the page,
// lays it out and paints its first screen as the viewer shows it (for a page
// shown), and prints it on the printer's sheet into a PDF file, in a folder
// the program makes for it and removes once the trial has ended. The viewer
// takes only a page whose trial finished, and its print is the trial's: the
// program delivers that document, it never lays the page out for the
// printer.
//
// The program waits for the trial with the run's stop and time-out heard
// (core::checkRun: the layout's Stop, its time-out), and ends it at once
// when the run stops, when the trial has taken the time it was given, or
// when it holds more memory than a trial may. A trial that crashes, is
// killed or answers what it should not is a refusal.
//
// The trial reads the page's pictures through the program, which reads each
// once within its bounds and keeps what it gave: the page is then shown
// with exactly those.

#include <QByteArray>
#include <QFont>
#include <QPageLayout>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace documentviewer {

// The page to try, and how the viewer would show and print it.
struct HtmlPageTrial {
    QString html;
    QUrl base;          // the page's folder
    bool shown = true;  // laid out and painted as the viewer shows it, or only printed
    int textWidth = 0;  // the width the viewer lays the page out at
    QSize viewSize;     // the viewer's first screen
    QFont font;         // the viewer's, the page's own default
    QPageLayout sheet;  // the printer's sheet
    QString title;      // the title of its print
};

enum class TrialOutcome {
    Finished,       // shown and printed in time: the viewer may take the page
    OutOfScale,     // a length beyond kMaxLengthPx (HtmlPage.h)
    TooSlow,        // ended at its time
    TooMuchMemory,  // ended for the memory it held
    Failed,         // not started, crashed, killed, or answered nonsense
};

// What a page brought in, by its encoded address (QUrl::toEncoded), as it
// was given to the trial (nothing: left out). The program's side of the
// trial fills it; the program's own reading of the page, in another thread,
// reads it meanwhile.
class PageResourceStore {
  public:
    // Nothing when the trial was not given the file (or it was left out).
    std::optional<QByteArray> find(const QByteArray& address) const;
    bool contains(const QByteArray& address) const;
    void put(const QByteArray& address, std::optional<QByteArray> bytes);

  private:
    mutable std::mutex mutex_;
    std::map<QByteArray, std::optional<QByteArray>> given_;
};

struct TrialResult {
    TrialOutcome outcome = TrialOutcome::Failed;
    QString failure;  // for Failed: what went wrong, in Italian
    // Finished: the trial's print (a PDF document) and the sheets it took;
    // none when the page takes more than kMaxPageSheets sheets (it is not
    // printed).
    QByteArray print;
    int sheets = 0;
};

// The steps of a trial as the trial tells them, so that the program's own
// work on the page (HtmlPageReading.h) follows only what the trial proved.
struct TrialSteps {
    std::function<void()> read;   // the page was read
    std::function<void()> shown;  // the page was laid out as the viewer shows it
};

// The program's reader of a page's resources: the bytes of a local file,
// or nothing to leave it out.
using PageResourceReader = std::function<std::optional<QByteArray>(const QUrl& file)>;

// Runs the trial of a page within budgetMs (from its start), its resources
// read through `read` and kept in `given`. The run's stop and time-out end
// it and are thrown on; the rest is the result.
TrialResult tryHtmlPage(const HtmlPageTrial& page, const PageResourceReader& read, PageResourceStore& given,
                        qint64 budgetMs, const TrialSteps& steps = {});

// The trial program the program runs: in the program's own folder (where it
// is built and installed; the tests, tools and benchmarks have a copy beside
// them).
QString htmlTrialProgram();

// Test seams: called with the trial's process id once it runs; the memory a
// trial may hold (0: the program's own bound).
void setHtmlPageTrialStartedHook(std::function<void(qint64 pid)> hook);
void setHtmlPageTrialMemoryLimit(qint64 bytes);

// The trial program's own work: its main (app/HtmlPageTrialMain.cpp).
int runHtmlPageTrial(int argc, char** argv);

}  // namespace documentviewer
