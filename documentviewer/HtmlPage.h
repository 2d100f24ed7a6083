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

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QPointer>
#include <QTextCursor>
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

// Lays a read page out whole at the width given, as the viewer shows it:
// the viewer never lays a page out again (a change of its width, of its
// font, of the page would start the whole of Qt's work anew).
void layOutHtmlPage(QTextDocument& document, int width);

// A piece of a page for the clipboard, as plain text and as HTML, without
// the places to break that readHtmlPage put in.
QMimeData* htmlPageMimeData(const QTextDocumentFragment& piece);

// The viewer's widget: shows a page laid out once (layOutHtmlPage) at the
// width of the widget it was laid out for; in a window made narrower or
// wider afterwards it scrolls sideways or leaves room at its side. The
// agent scrolls it, selects its text with the mouse or all of it (Ctrl+A),
// copies or drags what is selected (Ctrl+C, the menu): the page's own text.
// Links lead nowhere (it shows the one page it was given).
class PageView : public QAbstractScrollArea {
  public:
    explicit PageView(QWidget* parent = nullptr);

    // The width a page is laid out at to fill this view (its vertical
    // scroll bar always shown), and the view's width for a page's.
    int pageWidth() const;
    int viewWidthFor(int pageWidth) const;

    // The page shown: laid out already; not owned (a page deleted shows
    // nothing).
    void setPage(QTextDocument* page);
    QTextDocument* page() const { return page_; }

    void selectAll();
    void copy() const;
    QString selectedText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    QPoint offset() const;
    int positionAt(const QPoint& viewportPoint) const;
    void updateScrollBars();

    QPointer<QTextDocument> page_;
    QTextCursor selection_;
    bool selecting_ = false;
    std::optional<QPoint> dragFrom_;  // a press inside the selection: maybe a drag
};

}  // namespace documentviewer
