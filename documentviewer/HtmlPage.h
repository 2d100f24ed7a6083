#pragma once
// An HTML page as the viewer reads, shows and copies it: the same in the
// program and in the trial that measures the page first (HtmlPageTrial.h).
//
// What a page brings in besides itself comes only through the caller's
// resources; a style sheet of another file is left out, and a picture not
// given is an empty spot.
//
// Text the layout cannot break costs it the square of its length: a run of
// more than kMaxUnbrokenRun characters without a place to break the line is
// given one every kMaxUnbrokenRun characters (a zero-width space marked as
// the program's), where the line would break anyway at the page's edge. The
// text copied from the viewer leaves them out.

#include <QByteArray>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

#include <functional>
#include <optional>

class QMimeData;
class QTextDocumentFragment;

namespace documentviewer {

constexpr int kMaxUnbrokenRun = 200;

// The sheets one page may print on: a page longer is not printed.
constexpr int kMaxPageSheets = 1000;

// The largest length (a margin, a width, a picture's side, the size of
// letters) a page may give, in pixels. Qt lays pages out in fixed-point
// numbers that bear about 33 million pixels; a length beyond them is read
// as another, so a page has room for some of these added up.
constexpr double kMaxLengthPx = 1000000;

// A page's document. Every resource the text layout asks for is answered
// here, and always with something: Qt's own loaders, asked when the answer
// is empty, would open the named file themselves (a FIFO would hang them) or
// go to the network.
class PageDocument : public QTextDocument {
  public:
    // The bytes of a local file the page names (its address made whole
    // against the page's folder); nothing leaves it out.
    using Resources = std::function<std::optional<QByteArray>(const QUrl& file)>;
    explicit PageDocument(Resources resources, QObject* parent = nullptr);

  protected:
    QVariant loadResource(int type, const QUrl& name) override;

  private:
    Resources resources_;
};

// Reads html into the document (whose base address is set) and readies it
// for the layout: places to break the long runs of text.
void readHtmlPage(QTextDocument& document, const QString& html);

// True when a read page gives a length or a size of letters beyond
// kMaxLengthPx.
bool htmlPageOutOfScale(const QTextDocument& document);

// A piece of a page for the clipboard, as plain text and as HTML, without
// the places to break that readHtmlPage put in.
QMimeData* htmlPageMimeData(const QTextDocumentFragment& piece);

// The viewer's widget: links lead nowhere (it shows the one page it was
// given), and what the agent copies or drags is the page's own text.
class PageView : public QTextBrowser {
  public:
    explicit PageView(QWidget* parent = nullptr);

  protected:
    QMimeData* createMimeDataFromSelection() const override;
};

}  // namespace documentviewer
