#pragma once
// How deep Qt's HTML reader nests a page's elements, counted before it reads
// the page: the reader walks the elements around each one it meets, so a
// page nested thousands deep keeps it busy for minutes. The count follows
// the reader's own rules, the ones that decide where an element goes: what
// a tag is ("<", blanks, a name that may be quoted, attributes whose
// unquoted values run to the next blank), which elements hold nothing, the
// rows and tables it adds round a lone cell or row, where a paragraph, a
// list item or a cell closes the one before, and that an end tag closes
// the nearest open element of its name or nothing.

#include <QStringView>

namespace startup {

struct HtmlTreeShape {
    int deepest = 0;          // elements inside one another
    qsizetype elements = 0;   // elements read
    qsizetype text = 0;       // characters outside tags
    qint64 spannedCells = 0;  // cells of tables beyond those written (spans, short rows)
    double styleWork = 0;     // style rules matched, times the elements walked for each
};

// Stops reading as soon as the depth passes maxDepth, or the elements, the
// spanned cells and each charactersPerUnit characters of text pass maxUnits.
HtmlTreeShape htmlTreeShape(QStringView html, int maxDepth, double maxUnits = 1e18,
                            double charactersPerUnit = 30);

}  // namespace startup
