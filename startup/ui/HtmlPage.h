#pragma once
// An HTML page read for the viewer, and refused before the text layout is
// asked to show or print it when it would ask too much of it. Qt lays a
// table out again for each table around it, so the work doubles with each
// level of tables (a page of tables nested 20 deep takes minutes, 4 000 deep
// overflows the stack), and it grows with the cells and the text of the
// page. The layout cannot be stopped once it has started.
//
// The page is read by Qt's own HTML importer, and what is measured is the
// document it makes: its frames and tables inside one another, its cells,
// blocks and text, its lengths. Only the reading itself is bounded before it
// runs: Qt's reader walks the elements around each element, so elements
// nested deep cost it the square of their depth, a table's cells spanning
// thousands of columns make a grid of millions, a style sheet is matched
// against every element and the elements around it; all is counted by the
// reader's own rules (HtmlTreeShape.h).
//
// Text the layout cannot break costs it the square of its length: a run of
// more than kMaxUnbrokenRun characters without a place to break the line is
// given one (a zero-width space) every kMaxUnbrokenRun characters, where
// the line would break anyway at the page's edge.

#include <QString>

class QTextDocument;

namespace startup {

struct HtmlPageLimits {
    int maxDepth = 100;      // elements inside one another
    int maxTableDepth = 10;  // tables (and frames) inside one another
    double maxCost = 32000;  // the layout's work, see htmlPageCost
};

constexpr int kMaxUnbrokenRun = 200;

// Reads html into document (whose base address and resources are set) and
// readies it for the layout. Empty when the page may be laid out;
// otherwise the Italian reason, naming the page as shownName, and the
// document is left empty.
QString loadHtmlPage(QTextDocument& document, const QString& html, const QString& shownName,
                     const HtmlPageLimits& limits = {});

// The same on a document of its own, for a look without showing.
QString htmlPageRefusal(const QString& html, const QString& shownName, const HtmlPageLimits& limits = {});

// The layout's work a read page asks for, in units of about an element's:
// each block (every cell holds one), table row and frame and each 30
// characters of text count 1, twice
// as much for each table they lie in. 32 000 units take Qt one to three
// seconds to lay out and print on an agent's machine.
double htmlPageCost(const QTextDocument& document);

}  // namespace startup
