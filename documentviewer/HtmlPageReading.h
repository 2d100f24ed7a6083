#pragma once
// The program's own reading and layout of a page the viewer shows. Qt's
// reading and layout of a page cannot be stopped once begun, so the program
// does them only where the call can leave them, and only as far as the
// page's trial (HtmlPageTrial.h) has proved that they end: the reading once
// the trial has read the page, the layout once it has laid it out as the
// viewer shows it. While the trial prints, the program lays out.
//
// The work is done in one of the program's page threads, kept for the whole
// run of the program (the fonts a page was laid out with belong to the
// thread that opened them, and stay open with it), and a page is handed to
// the thread that asked for it once laid out. A call that leaves (its time,
// the run's stop) lets the work go on to its end, which the trial proved
// near, in its own thread: the next page is laid out in another, never
// behind it. The page left is thrown away once done.

#include "documentviewer/HtmlPage.h"

#include <QFont>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace documentviewer {

class HtmlPageReading {
  public:
    // A page to read and lay out at the width given, its resources through
    // `resources` (called in its page thread).
    HtmlPageReading(const QString& html, const QUrl& base, const QFont& font, int width,
                    PageDocument::Resources resources);
    // A reading not taken is dropped.
    ~HtmlPageReading();
    HtmlPageReading(const HtmlPageReading&) = delete;
    HtmlPageReading& operator=(const HtmlPageReading&) = delete;

    // The trial read the page; it laid it out as the viewer shows it.
    void readProved();
    void layoutProved();

    // The page read and laid out, the caller's; its work waited for at most
    // waitMs with the run's stop and time-out heard (and thrown on).
    struct Taken {
        std::unique_ptr<PageDocument> page;  // none: not in time, or failed
        bool inTime = false;
    };
    Taken take(qint64 waitMs);

    struct State;

  private:
    std::shared_ptr<State> state_;
};

// Test seam: called in a page thread when a page's layout is about to
// begin (the test may hold it there).
void setHtmlPageReadingHook(std::function<void()> hook);

}  // namespace documentviewer
