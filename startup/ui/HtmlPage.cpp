#include "startup/ui/HtmlPageCheck.h"

#include "startup/ui/HtmlTreeShape.h"

#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace startup {

namespace {

// The lengths a page may give, at the screen's 96 pixels an inch: a margin
// of a few metres makes a page of a few words thousands of sheets long, and
// Qt's layout, whose lengths are fixed-point numbers, never ends on a
// document some kilometres long.
constexpr double kMaxLengthPx = 1000;
constexpr double kMaxFontPx = 100;
// How long a page may be laid out, estimated (1000 sheets of A4), and the
// width of its text on an A4 sheet with 2 cm margins.
constexpr double kMaxHeightPx = 1000 * 1123;
constexpr double kTextWidthPx = 643;
constexpr double kDefaultFontPx = 16;
// Text costs the layout about as much as one block every 30 characters.
constexpr double kCharactersPerUnit = 30;
// Style rules matched against elements, each walking the elements around it
// (about 25 ns a step): a second's worth.
constexpr double kMaxStyleWork = 4e7;

// What the layout would be asked for, read off the document.
struct Measure {
    double cost = 0;
    double height = 0;
    int frameDepth = 0;
    bool outOfScale = false;

    void length(double px) {
        if (!(std::abs(px) <= kMaxLengthPx)) outOfScale = true;
    }
};

double fixedLength(const QTextLength& l) { return l.type() == QTextLength::FixedLength ? l.rawValue() : 0; }

// The size of a piece of text's letters, in pixels.
double fontPx(const QTextCharFormat& f) {
    if (f.hasProperty(QTextFormat::FontPixelSize)) return f.intProperty(QTextFormat::FontPixelSize);
    if (f.hasProperty(QTextFormat::FontPointSize))
        return f.doubleProperty(QTextFormat::FontPointSize) * 96 / 72;
    if (f.hasProperty(QTextFormat::FontSizeAdjustment))
        return kDefaultFontPx *
               std::pow(1.2, std::clamp(f.intProperty(QTextFormat::FontSizeAdjustment), -2, 4));
    return kDefaultFontPx;
}

void measureBlock(const QTextBlock& block, double weight, Measure& m) {
    const QTextBlockFormat f = block.blockFormat();
    for (double px : {f.topMargin(), f.bottomMargin(), f.leftMargin(), f.rightMargin(), f.textIndent()})
        m.length(px);
    const qsizetype characters = block.length();
    m.cost += weight * (1 + double(characters) / kCharactersPerUnit);
    double font = 0;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat cf = it.fragment().charFormat();
        const double px = fontPx(cf);
        if (!(std::abs(px) <= kMaxFontPx)) m.outOfScale = true;
        font = std::max(font, std::abs(px));
        if (cf.hasProperty(QTextFormat::FontWordSpacing)) m.length(cf.fontWordSpacing());
        if (cf.fontLetterSpacingType() == QFont::AbsoluteSpacing) m.length(cf.fontLetterSpacing());
        if (cf.isImageFormat()) {
            const QTextImageFormat image = cf.toImageFormat();
            m.length(image.width());
            m.length(image.height());
            m.height += std::max(0.0, image.height());
        }
    }
    double line = font * 1.2;
    if (f.hasProperty(QTextFormat::LineHeight)) {
        const double value = f.lineHeight();
        line = f.lineHeightType() == QTextBlockFormat::ProportionalHeight ? font * value / 100 : value;
        m.length(line);
        line = std::max(line, font * 1.2);
    }
    const double lines = std::max(1.0, std::ceil(double(characters) * font * 0.6 / kTextWidthPx));
    m.height += lines * line + std::abs(f.topMargin()) + std::abs(f.bottomMargin());
}

void measureFrame(const QTextFrame& frame, Measure& m) {
    const QTextFrameFormat f = frame.frameFormat();
    for (double px : {f.topMargin(), f.bottomMargin(), f.leftMargin(), f.rightMargin(), f.padding(),
                      f.border(), fixedLength(f.width()), fixedLength(f.height())})
        m.length(px);
    m.height += std::abs(f.topMargin()) + std::abs(f.bottomMargin()) + 2 * std::abs(f.padding()) +
                2 * std::abs(f.border()) + std::abs(fixedLength(f.height()));
    if (const auto* table = qobject_cast<const QTextTable*>(&frame)) {
        const QTextTableFormat t = table->format();
        m.length(t.cellSpacing());
        m.length(t.cellPadding());
        for (const QTextLength& column : t.columnWidthConstraints()) m.length(fixedLength(column));
        m.height += table->rows() * 2 * (std::abs(t.cellSpacing()) + std::abs(t.cellPadding()));
        // A table of more cells than that is refused for its cost anyway.
        if (double(table->rows()) * table->columns() > 100000) return;
        for (int r = 0; r < table->rows(); ++r)
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCellFormat cell = table->cellAt(r, c).format().toTableCellFormat();
                for (double px :
                     {cell.topPadding(), cell.bottomPadding(), cell.leftPadding(), cell.rightPadding(),
                      cell.topBorder(), cell.bottomBorder(), cell.leftBorder(), cell.rightBorder()})
                    m.length(px);
            }
    }
}

// Walks the document's frames and blocks without recursion, each weighed
// twice for each table around it; stops once frames lie deeper than
// maxFrameDepth.
Measure measure(const QTextDocument& document, int maxFrameDepth) {
    Measure m;
    struct Level {
        QTextFrame::iterator it;
        int tables;
        int depth;
    };
    std::vector<Level> levels{{document.rootFrame()->begin(), 0, 0}};
    while (!levels.empty()) {
        Level& top = levels.back();
        if (top.it.atEnd()) {
            levels.pop_back();
            continue;
        }
        QTextFrame* frame = top.it.currentFrame();
        const QTextBlock block = top.it.currentBlock();
        const int tables = top.tables;
        const int depth = top.depth + 1;
        ++top.it;
        if (!frame) {
            if (block.isValid()) measureBlock(block, std::ldexp(1.0, std::min(tables, 60)), m);
            continue;
        }
        m.frameDepth = std::max(m.frameDepth, depth);
        if (depth > maxFrameDepth) break;
        const auto* table = qobject_cast<const QTextTable*>(frame);
        const int inside = tables + (table ? 1 : 0);
        const double weight = std::ldexp(1.0, std::min(inside, 60));
        m.cost += weight * (1 + (table ? table->rows() : 0));
        measureFrame(*frame, m);
        levels.push_back({frame->begin(), inside, depth});
    }
    return m;
}

// Gives every run of text longer than kMaxUnbrokenRun without a place to
// break the line (by the same rules as the layout's) a zero-width space
// every kMaxUnbrokenRun characters, between two letters.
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
        cursor.insertText(QString(QChar(0x200B)));
    }
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undo);
}

}  // namespace

QString loadHtmlPage(QTextDocument& document, const QString& html, const QString& shownName,
                     const HtmlPageLimits& limits) {
    const QString page = QStringLiteral("La pagina ") + shownName + QStringLiteral(" non viene mostrata: ");
    const QString tooComplex =
        QStringLiteral("è troppo complessa da impaginare (troppe tabelle, celle o testo)");
    // What Qt's reader itself needs: elements not too deep, not too many,
    // nor too many cells its tables make, nor too much matching of styles.
    const HtmlTreeShape shape = htmlTreeShape(html, limits.maxDepth, limits.maxCost, kCharactersPerUnit);
    if (shape.deepest > limits.maxDepth)
        return page + QStringLiteral("i suoi elementi sono annidati oltre %1 livelli").arg(limits.maxDepth);
    if (double(shape.elements + shape.spannedCells) + double(shape.text) / kCharactersPerUnit >
            limits.maxCost ||
        shape.styleWork > kMaxStyleWork)
        return page + tooComplex;

    document.setHtml(html);
    const Measure m = measure(document, limits.maxTableDepth);
    QString refusal;
    if (m.frameDepth > limits.maxTableDepth)
        refusal = QStringLiteral("le sue tabelle sono annidate oltre %1 livelli").arg(limits.maxTableDepth);
    else if (m.outOfScale)
        refusal = QStringLiteral("ha misure fuori scala (oltre %1 pixel, caratteri oltre %2 pixel)")
                      .arg(kMaxLengthPx)
                      .arg(kMaxFontPx);
    else if (m.cost > limits.maxCost)
        refusal = tooComplex;
    else if (m.height > kMaxHeightPx)
        refusal = QStringLiteral("è troppo lunga da impaginare (oltre 1000 fogli)");
    if (!refusal.isEmpty()) {
        document.clear();
        return page + refusal;
    }
    breakLongRuns(document);
    return QString();
}

QString htmlPageRefusal(const QString& html, const QString& shownName, const HtmlPageLimits& limits) {
    QTextDocument document;
    return loadHtmlPage(document, html, shownName, limits);
}

double htmlPageCost(const QTextDocument& document) {
    return measure(document, std::numeric_limits<int>::max()).cost;
}

}  // namespace startup
