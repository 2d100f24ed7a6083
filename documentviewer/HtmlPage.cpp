/*
 * Turns HTML into a text document for a read-only viewer and shows it. Reading inserts marked
 * zero-width spaces into over-long unbroken runs so the layout can wrap them. Every copy or drag
 * goes through htmlPageMimeData, which strips those marks again. htmlPageOutOfScale flags
 * documents whose lengths exceed kMaxLengthPx, and PageDocument takes pictures from local names
 * alone through its resource callback. PageView paints the laid-out document itself, scrolled by
 * its bars, with one cursor as the selection, driven by mouse, keys and context menu.
 */
#include "documentviewer/HtmlPage.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocumentFragment>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

namespace documentviewer {

namespace {

// The mark of a place to break put in by the program, on the zero-width
// space's own letter format (a page's own zero-width spaces have none).
constexpr int kPlaceToBreak = QTextFormat::UserProperty + 0x200B;

// Written as a negated <= so that NaN, which compares false, also counts as out of scale.
bool outOfScale(double px) { return !(std::abs(px) <= kMaxLengthPx); }

// A QTextLength is judged by its raw value, a list (the table's column widths) by each of its
// items, and anything else by its number; a value that is not a number is never out of scale.
bool outOfScale(const QVariant& value) {
    if (value.userType() == QMetaType::QTextLength) return outOfScale(value.value<QTextLength>().rawValue());
    if (value.userType() == QMetaType::QVariantList) {
        for (const QVariant& item : value.toList())
            if (outOfScale(item)) return true;
        return false;
    }
    bool number = false;
    const double px = value.toDouble(&number);
    return number && outOfScale(px);
}

// The properties of the formats that are lengths in pixels (or shares of
// one, which Qt turns into pixels just the same).
constexpr std::initializer_list<int> kLengths = {
    QTextFormat::BlockTopMargin,
    QTextFormat::BlockBottomMargin,
    QTextFormat::BlockLeftMargin,
    QTextFormat::BlockRightMargin,
    QTextFormat::TextIndent,
    QTextFormat::LineHeight,
    QTextFormat::BlockTrailingHorizontalRulerWidth,
    QTextFormat::FontPixelSize,
    QTextFormat::FontWordSpacing,
    QTextFormat::FontLetterSpacing,
    QTextFormat::ImageWidth,
    QTextFormat::ImageHeight,
    QTextFormat::FrameBorder,
    QTextFormat::FrameMargin,
    QTextFormat::FramePadding,
    QTextFormat::FrameWidth,
    QTextFormat::FrameHeight,
    QTextFormat::FrameTopMargin,
    QTextFormat::FrameBottomMargin,
    QTextFormat::FrameLeftMargin,
    QTextFormat::FrameRightMargin,
    QTextFormat::TableCellSpacing,
    QTextFormat::TableCellPadding,
    QTextFormat::TableColumnWidthConstraints,
    QTextFormat::TableCellTopPadding,
    QTextFormat::TableCellBottomPadding,
    QTextFormat::TableCellLeftPadding,
    QTextFormat::TableCellRightPadding,
    QTextFormat::TableCellTopBorder,
    QTextFormat::TableCellBottomBorder,
    QTextFormat::TableCellLeftBorder,
    QTextFormat::TableCellRightBorder,
};

// Gives every run of text longer than kMaxUnbrokenRun without a place to
// break the line (by the same rules as the layout's) a marked zero-width
// space every kMaxUnbrokenRun characters, between two letters.
void breakLongRuns(QTextDocument& document) {
    // Positions are collected over the whole document first and inserted afterwards, since each
    // insertion shifts every later position.
    std::vector<int> at;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (text.size() <= kMaxUnbrokenRun) continue;
        QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
        QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, text);
        qsizetype from = 0;
        // Each line-break opportunity ends a run, and inside a run a cut falls every
        // kMaxUnbrokenRun characters. With a limit of 100, a run from 0 to 250 gets cuts at 100
        // and 200. Each cut is pushed forward to the next grapheme boundary so no letter is split,
        // and a cut that reaches the run's end is dropped.
        for (qsizetype next = lines.toNextBoundary(); next >= 0; next = lines.toNextBoundary()) {
            for (qsizetype cut = from + kMaxUnbrokenRun; cut < next; cut += kMaxUnbrokenRun) {
                letters.setPosition(cut);
                if (!letters.isAtBoundary()) cut = letters.toNextBoundary();
                if (cut < 0 || cut >= next) break;
                at.push_back(block.position() + int(cut));
            }
            from = next;
        }
    }
    if (at.empty()) return;
    // The insertions are kept off the undo stack, and the document's own setting is put back
    // afterwards.
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    // Inserting from the last position back leaves the earlier positions valid.
    for (auto it = at.rbegin(); it != at.rend(); ++it) {
        cursor.setPosition(*it);
        // The space takes the letter format found there plus the mark, so it matches its
        // neighbours and can be told apart from a zero-width space of the page's own.
        QTextCharFormat format = cursor.charFormat();
        format.setProperty(kPlaceToBreak, true);
        cursor.insertText(QString(QChar(0x200B)), format);
    }
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undo);
}

// Takes the marked places to break out of a document.
void removePlacesToBreak(QTextDocument& document) {
    // A stored length rather than 1, because adjacent marks of the same format merge into one
    // fragment.
    std::vector<std::pair<int, int>> marked;  // position, length
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().hasProperty(kPlaceToBreak))
                marked.emplace_back(it.fragment().position(), it.fragment().length());
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    // Removed from the end backwards, for the same reason the marks were inserted that way.
    for (auto it = marked.rbegin(); it != marked.rend(); ++it) {
        cursor.setPosition(it->first);
        cursor.setPosition(it->first + it->second, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.endEditBlock();
}

}  // namespace

PageDocument::PageDocument(Resources resources, QObject* parent)
    : QTextDocument(parent), resources_(std::move(resources)) {}

QVariant PageDocument::loadResource(int type, const QUrl& name) {
    if (type == ImageResource) {
        // Qt asks with the address made whole against the base address; a
        // name without a scheme is a file beside the page.
        std::optional<QByteArray> data;
        // Only names that are local files or have no scheme reach the callback, and only when one
        // was given, so a remote address never loads.
        const QUrl file = baseUrl().resolved(name);
        if ((name.isLocalFile() || name.scheme().isEmpty()) && file.isLocalFile() && resources_)
            data = resources_(file);
        QImage picture;
        if (data) picture.loadFromData(*data);
        if (picture.isNull()) {
            // Left out: an empty spot of the same size as no picture.
            picture = QImage(1, 1, QImage::Format_ARGB32);
            picture.fill(Qt::transparent);
        }
        // Kept with the page: the layout and every paint ask again.
        addResource(type, name, picture);
        return picture;
    }
    // Other resources (a style sheet of another file among them) are left out.
    return type == StyleSheetResource ? QVariant(QString()) : QVariant();
}

void readHtmlPage(QTextDocument& document, const QString& html) {
    // setHtml replaces the whole document, so the marks are put in again after every read.
    document.setHtml(html);
    breakLongRuns(document);
}

bool htmlPageOutOfScale(const QTextDocument& document) {
    // Every format the document holds is checked, and one length too great is enough; points count
    // at 96/72, so 12 points are 16 pixels.
    for (const QTextFormat& format : document.allFormats()) {
        for (const int property : kLengths)
            if (format.hasProperty(property) && outOfScale(format.property(property))) return true;
        // Points at the screen's 96 pixels an inch.
        if (format.hasProperty(QTextFormat::FontPointSize) &&
            outOfScale(format.doubleProperty(QTextFormat::FontPointSize) * 96 / 72))
            return true;
    }
    return false;
}

QMimeData* htmlPageMimeData(const QTextDocumentFragment& piece) {
    // The piece is copied into a throw-away document so its marks can be removed without touching
    // the page. The caller owns the returned QMimeData: the clipboard and a drag take it, and
    // selectedText frees it.
    QTextDocument copy;
    QTextCursor(&copy).insertFragment(piece);
    removePlacesToBreak(copy);
    const QTextDocumentFragment clean(&copy);
    auto* mime = new QMimeData;
    mime->setText(clean.toPlainText());
    mime->setHtml(clean.toHtml());
    return mime;
}

void layOutHtmlPage(QTextDocument& document, int width) {
    // The width is set first so that the full-size query below lays the page out at that width.
    document.setTextWidth(width);
    (void)document.documentLayout()->documentSize();  // every part of it, not the first screen alone
}

PageView::PageView(QWidget* parent) : QAbstractScrollArea(parent) {
    // The bar is always shown, so pageWidth does not change when a long page comes to need it.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
}

int PageView::pageWidth() const {
    // The width left for the page inside the frame and the scroll bar, never below 1. viewWidthFor
    // is its inverse: page 600, frame 1 and bar 15 give 617.
    return std::max(1, width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width());
}

int PageView::viewWidthFor(int pageWidth) const {
    return pageWidth + 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
}

void PageView::setPage(QTextDocument* page) {
    page_ = page;
    // A new page starts with an empty selection at its beginning, no pending drag and the view at
    // its top.
    selection_ = page ? QTextCursor(page) : QTextCursor();
    dragFrom_.reset();
    selecting_ = false;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
}

void PageView::updateScrollBars() {
    const QSize size = page_ ? page_->documentLayout()->documentSize().toSize() : QSize();
    const QSize view = viewport()->size();
    // The bars cover only what the page exceeds the view by: a page 3000 high in a view 600 high
    // scrolls from 0 to 2400.
    verticalScrollBar()->setRange(0, std::max(0, size.height() - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setRange(0, std::max(0, size.width() - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setSingleStep(20);
}

QPoint PageView::offset() const { return {horizontalScrollBar()->value(), verticalScrollBar()->value()}; }

int PageView::positionAt(const QPoint& viewportPoint) const {
    if (!page_) return -1;
    // The viewport point is moved by the scroll offset into page coordinates; a fuzzy hit gives
    // the nearest position even beside the text.
    return page_->documentLayout()->hitTest(viewportPoint + offset(), Qt::FuzzyHit);
}

void PageView::selectAll() {
    if (!page_) return;
    selection_.select(QTextCursor::Document);
    viewport()->update();
}

QString PageView::selectedText() const {
    if (!page_ || !selection_.hasSelection()) return QString();
    std::unique_ptr<QMimeData> mime(htmlPageMimeData(selection_.selection()));
    return mime->text();
}

void PageView::copy() const {
    if (!page_ || !selection_.hasSelection()) return;
    QGuiApplication::clipboard()->setMimeData(htmlPageMimeData(selection_.selection()));
}

void PageView::paintEvent(QPaintEvent* event) {
    if (!page_) return;
    QPainter painter(viewport());
    const QPoint at = offset();
    // The painter is shifted by the scroll offset, so the clip, which comes from the viewport's
    // rectangle, is moved into page coordinates as well.
    painter.translate(-at);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(event->rect().translated(at));
    context.palette = palette();
    // The selection is drawn by the layout itself through a Selection in the paint context, in the
    // palette's highlight colours.
    if (selection_.hasSelection()) {
        QAbstractTextDocumentLayout::Selection selected;
        selected.cursor = selection_;
        selected.format.setBackground(palette().brush(QPalette::Highlight));
        selected.format.setForeground(palette().brush(QPalette::HighlightedText));
        context.selections.append(selected);
    }
    painter.setClipRect(context.clip);
    page_->documentLayout()->draw(&painter, context);
}

void PageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void PageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    const int at = positionAt(event->position().toPoint());
    if (at < 0) return;
    // A press inside the selection without Shift may begin a drag, so the selection is kept until
    // the mouse moves or is released.
    if (selection_.hasSelection() && at >= selection_.selectionStart() && at < selection_.selectionEnd() &&
        !(event->modifiers() & Qt::ShiftModifier)) {
        dragFrom_ = event->position().toPoint();
        return;
    }
    // Shift extends from the anchor; a plain press collapses the selection to the point and starts
    // a new one.
    selection_.setPosition(
        at, event->modifiers() & Qt::ShiftModifier ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    selecting_ = true;
    viewport()->update();
}

void PageView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (dragFrom_ && (event->buttons() & Qt::LeftButton)) {
        // Movement under the platform's drag distance still counts as a click. QDrag::exec runs
        // until the drop ends and offers only a copy.
        if ((point - *dragFrom_).manhattanLength() < QApplication::startDragDistance()) return;
        dragFrom_.reset();
        auto* drag = new QDrag(this);
        drag->setMimeData(htmlPageMimeData(selection_.selection()));
        drag->exec(Qt::CopyAction);
        return;
    }
    if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
    // Beyond the view's edge the page scrolls along.
    const QRect view = viewport()->rect();
    // Dragging above or below the view scrolls one step for each move event while the selection
    // extends.
    if (point.y() < view.top()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (point.y() > view.bottom()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    const int at = positionAt(point);
    if (at < 0) return;
    selection_.setPosition(at, QTextCursor::KeepAnchor);
    viewport()->update();
}

void PageView::mouseReleaseEvent(QMouseEvent* event) {
    if (dragFrom_) {
        // A click inside the selection without a drag: a new start there.
        const int at = positionAt(event->position().toPoint());
        if (at >= 0) selection_.setPosition(at);
        dragFrom_.reset();
        viewport()->update();
    }
    // Releasing the button ends any selection drag, whether or not a drag was pending.
    selecting_ = false;
}

void PageView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || positionAt(event->position().toPoint()) < 0) return;
    // The word around the double-clicked position replaces the selection.
    selection_.setPosition(positionAt(event->position().toPoint()));
    selection_.select(QTextCursor::WordUnderCursor);
    viewport()->update();
}

void PageView::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::SelectAll) return selectAll();
    if (event == QKeySequence::Copy) return copy();
    // Home and End scroll the view without moving the selection; every other key goes to the
    // scroll area.
    if (event->key() == Qt::Key_Home) return verticalScrollBar()->setValue(0);
    if (event->key() == Qt::Key_End) return verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    QAbstractScrollArea::keyPressEvent(event);
}

void PageView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copyAction = menu.addAction(QStringLiteral("&Copia"), this, &PageView::copy);
    // Copy is enabled only with a selection, and Select all with any page; the menu runs modally
    // at the click's place.
    copyAction->setEnabled(page_ && selection_.hasSelection());
    QAction* all = menu.addAction(QStringLiteral("Seleziona &tutto"), this, &PageView::selectAll);
    all->setEnabled(page_ != nullptr);
    menu.exec(event->globalPos());
}

}  // namespace documentviewer
