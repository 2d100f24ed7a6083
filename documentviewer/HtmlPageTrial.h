#pragma once
// The trial of an HTML page before the viewer shows or prints it. Qt's
// reading and layout of a page cannot be stopped once begun, and a page of a
// few hundred bytes can keep them busy for minutes or take all the memory;
// so a process of the program's own (the trial program, beside the program:
// the same Qt and fonts, drawing offscreen) first reads the page, lays it
// out and paints it as the viewer shows it, and prints it on the program's
// printer into a file it throws away, in a folder the program makes for it
// and removes once it has ended. The viewer takes only a page whose trial
// finished.
//
// The program waits for the trial with the run's stop and time-out heard
// (core::checkRun: the layout's Stop, its time-out), and ends it at once
// when the run stops, when the trial has taken half the time the run has
// left (the other half is the program's, to show and print the page as the
// trial did), or when it holds more memory than a trial may. A trial that
// crashes, is killed or answers what it should not is a refusal.
//
// The trial reads the page's pictures through the program, which reads each
// once within its bounds and keeps what it gave: the page is then shown and
// printed with exactly those.

#include <QByteArray>
#include <QFont>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <optional>

namespace documentviewer {

// The page to try, and how the viewer would show and print it.
struct HtmlPageTrial {
    QString html;
    QUrl base;        // the page's folder
    QSize viewSize;   // the viewer's widget
    QFont font;       // the viewer's, the page's own default
    QString printer;  // the printer it would print on
};

enum class TrialOutcome {
    Finished,       // shown and printed in time: the viewer may take the page
    OutOfScale,     // a length beyond kMaxLengthPx (HtmlPage.h)
    TooSlow,        // ended at its time
    TooMuchMemory,  // ended for the memory it held
    Failed,         // not started, crashed, killed, or answered nonsense
};

struct TrialResult {
    TrialOutcome outcome = TrialOutcome::Failed;
    QString failure;  // for Failed: what went wrong, in Italian
    // What the page brought in, by its encoded address (QUrl::toEncoded),
    // as it was given to the trial (nothing: left out).
    std::map<QByteArray, std::optional<QByteArray>> resources;
};

// The program's reader of a page's resources: the bytes of a local file,
// or nothing to leave it out.
using PageResourceReader = std::function<std::optional<QByteArray>(const QUrl& file)>;

// Runs the trial of a page. The run's stop and time-out end it and are
// thrown on; the rest is the result.
TrialResult tryHtmlPage(const HtmlPageTrial& page, const PageResourceReader& read);

// Test seams: called with the trial's process id once it runs; the memory a
// trial may hold (0: the program's own bound).
void setHtmlPageTrialStartedHook(std::function<void(qint64 pid)> hook);
void setHtmlPageTrialMemoryLimit(qint64 bytes);

// The trial program's own work: its main (app/HtmlPageTrialMain.cpp).
int runHtmlPageTrial(int argc, char** argv);

}  // namespace documentviewer
