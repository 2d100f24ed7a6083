#include "documentviewer/HtmlPage.h"

#include <QImage>
#include <QMimeData>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocumentFragment>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace documentviewer {

namespace {

// The mark of a place to break put in by the program, on the zero-width
// space's own letter format (a page's own zero-width spaces have none).
constexpr int kPlaceToBreak = QTextFormat::UserProperty + 0x200B;

bool outOfScale(double px) { return !(std::abs(px) <= kMaxLengthPx); }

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
    std::vector<int> at;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (text.size() <= kMaxUnbrokenRun) continue;
        QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
        QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, text);
        qsizetype from = 0;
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
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (auto it = at.rbegin(); it != at.rend(); ++it) {
        cursor.setPosition(*it);
        QTextCharFormat format = cursor.charFormat();
        format.setProperty(kPlaceToBreak, true);
        cursor.insertText(QString(QChar(0x200B)), format);
    }
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undo);
}

// Takes the marked places to break out of a document.
void removePlacesToBreak(QTextDocument& document) {
    std::vector<std::pair<int, int>> marked;  // position, length
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().hasProperty(kPlaceToBreak))
                marked.emplace_back(it.fragment().position(), it.fragment().length());
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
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
    document.setHtml(html);
    breakLongRuns(document);
}

bool htmlPageOutOfScale(const QTextDocument& document) {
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
    QTextDocument copy;
    QTextCursor(&copy).insertFragment(piece);
    removePlacesToBreak(copy);
    const QTextDocumentFragment clean(&copy);
    auto* mime = new QMimeData;
    mime->setText(clean.toPlainText());
    mime->setHtml(clean.toHtml());
    return mime;
}

PageView::PageView(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

QMimeData* PageView::createMimeDataFromSelection() const {
    return htmlPageMimeData(textCursor().selection());
}

}  // namespace documentviewer
