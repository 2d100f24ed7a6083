// The look at an HTML page before the viewer lays it out: pages of real
// shapes pass, pages that would take the layout minutes or overflow its
// stack are refused with a reason naming them, whatever their spelling, as
// Qt's own reader reads them; text without a place to break is given one.

#include "startup/ui/HtmlPageCheck.h"
#include "startup/ui/HtmlTreeShape.h"

#include <gtest/gtest.h>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>

#include <functional>
#include <vector>

using startup::htmlPageCost;
using startup::htmlPageRefusal;

namespace {

QString repeat(const QString& s, int n) { return s.repeated(n); }

// Tables inside one another, `breadth` cells a level.
QString tableTree(int depth, int breadth) {
    if (depth == 0) return QStringLiteral("x");
    QString s = QStringLiteral("<table><tr>");
    for (int i = 0; i < breadth; ++i) s += QStringLiteral("<td>") + tableTree(depth - 1, breadth) + "</td>";
    return s + QStringLiteral("</tr></table>");
}

QString priceList(int rows, bool closed) {
    QString s = QStringLiteral(
        "<html><head><title>Listino</title><style>td { padding: 2px }</style></head>"
        "<body><h1>Listino</h1><table border=\"1\">");
    for (int i = 0; i < rows; ++i)
        s += closed
                 ? QStringLiteral("<tr><td>A%1</td><td>Vite &gt; 5 mm</td><td align='right'>12,50</td></tr>")
                       .arg(i)
                 : QStringLiteral("<tr><td>A%1<td>Vite<td>12,50").arg(i);
    return s + QStringLiteral("</table></body></html>");
}

// How deep Qt's document nests its frames (tables among them).
int frameDepth(const QTextDocument& document) {
    int deepest = 0;
    std::vector<std::pair<QTextFrame*, int>> open{{document.rootFrame(), 0}};
    while (!open.empty()) {
        const auto [frame, depth] = open.back();
        open.pop_back();
        deepest = std::max(deepest, depth);
        for (QTextFrame* child : frame->childFrames()) open.push_back({child, depth + 1});
    }
    return deepest;
}

}  // namespace

TEST(HtmlPageCheck, PagesOfRealShapesPass) {
    const QString pages[] = {
        priceList(1000, true),
        // Cells, rows, items and paragraphs left open close themselves.
        priceList(1000, false),
        repeat(QStringLiteral("<p>Condizioni di vendita"), 500) + repeat(QStringLiteral("<li>voce"), 500),
        QStringLiteral("<ul>") + repeat(QStringLiteral("<li>voce<ul><li>sotto</ul>"), 300) + "</ul>",
        // Markup in comments and quoted attributes is no markup; a script's
        // closes with it. (A lone "<" starts a tag for Qt, which runs to the
        // next ">".)
        repeat(QStringLiteral("<!-- <table><table> --><script>var t = '<table>';</script>"
                              "<a title=\"<table>\" href='x>y'>1 &lt; 2</a><br/><img src=\"a.png\">"),
               200),
        // Lengths of real pages: colours, addresses and percentages are no lengths.
        QStringLiteral("<style>h1 { font-size: 24pt; margin: 1em 0 } td { padding: 2px }</style>"
                       "<table width=\"100%\" cellpadding=\"4\" border=\"1\"><tr><td style=\"color:#101010; "
                       "background: url(sfondo2000.png)\">1</td></tr></table>") +
            repeat(QStringLiteral("<p style=\"margin-top: 900px\">x</p>"), 900),
        // Tables inside tables as far as the limit.
        tableTree(10, 1),
        tableTree(3, 6),
        QString(),
    };
    for (const QString& page : pages)
        EXPECT_EQ(htmlPageRefusal(page, QStringLiteral("p.html")).toStdString(), "")
            << page.left(120).toStdString();
}

TEST(HtmlPageCheck, PagesTooDeepOrTooCostlyAreRefused) {
    struct Case {
        const char* what;
        QString page;
        const char* reason;
    } cases[] = {
        // 128 KB: overflows the layout's stack.
        {"tables 4000 deep", repeat(QStringLiteral("<table><tr><td>"), 4000) + "x",
         "i suoi elementi sono annidati oltre 100 livelli"},
        {"tables 11 deep", tableTree(11, 1), "le sue tabelle sono annidate oltre 10 livelli"},
        {"cells left open 11 deep", repeat(QStringLiteral("<table><tr><td>"), 11),
         "le sue tabelle sono annidate oltre 10 livelli"},
        {"divs 4000 deep", repeat(QStringLiteral("<div>x"), 4000),
         "i suoi elementi sono annidati oltre 100 livelli"},
        {"bold 101 deep", repeat(QStringLiteral("<b>"), 101),
         "i suoi elementi sono annidati oltre 100 livelli"},
        // Spellings Qt's reader takes for tables: a blank after "<", an
        // option, text areas and listings (markup inside, for Qt), a quote
        // inside an unquoted value, a quoted name, a name of entities.
        {"< table> 11 deep", repeat(QStringLiteral("< table><tr><td>"), 11),
         "le sue tabelle sono annidate oltre 10 livelli"},
        {"option 11 deep", repeat(QStringLiteral("<option><table><tr><td>"), 11),
         "le sue tabelle sono annidate oltre 10 livelli"},
        {"xmp 11 deep", repeat(QStringLiteral("<xmp><table><tr><td>"), 11),
         "le sue tabelle sono annidate oltre 10 livelli"},
        {"textarea 11 deep", repeat(QStringLiteral("<textarea><table><tr><td>"), 11),
         "le sue tabelle sono annidate oltre 10 livelli"},
        {"p a=b\"c 11 deep", repeat(QStringLiteral("<p a=b\"c><table><tr><td>"), 11),
         "le sue tabelle sono annidate oltre 10 livelli"},
        {"quoted name 11 deep", repeat(QStringLiteral("<\"table\"><tr><td>"), 11),
         "le sue tabelle sono annidate oltre 10 livelli"},
        {"entities 11 deep", repeat(QStringLiteral("<t&#97;ble><tr><td>"), 11),
         "le sue tabelle sono annidate oltre 10 livelli"},
        {"lone cells 11 deep", repeat(QStringLiteral("<td></tr>"), 11),
         "le sue tabelle sono annidate oltre 10 livelli"},
        {"< table> 4000 deep", repeat(QStringLiteral("< table><tr><td>"), 4000),
         "i suoi elementi sono annidati oltre 100 livelli"},
        {"option 4000 deep", repeat(QStringLiteral("<option><table><tr><td>"), 4000),
         "i suoi elementi sono annidati oltre 100 livelli"},
        {"xmp 4000 deep", repeat(QStringLiteral("<xmp><table><tr><td>"), 4000),
         "i suoi elementi sono annidati oltre 100 livelli"},
        {"p a=b\"c 4000 deep", repeat(QStringLiteral("<p a=b\"c><table><tr><td>"), 4000),
         "i suoi elementi sono annidati oltre 100 livelli"},
        // Elements Qt nests though an end tag seems to close them: the end
        // of a picture, of a head that a body left.
        {"pictures' ends", repeat(QStringLiteral("<img><div></img>"), 200),
         "i suoi elementi sono annidati oltre 100 livelli"},
        {"heads' ends", repeat(QStringLiteral("<head><body></head>"), 200),
         "i suoi elementi sono annidati oltre 100 livelli"},
        {"sections round lone cells", repeat(QStringLiteral("<td><tbody>"), 60),
         "i suoi elementi sono annidati oltre 100 livelli"},
        // 58 KB of tables seven deep, three cells a level: 11 s in the layout.
        {"tree 7 x 3", tableTree(7, 3), "è troppo complessa da impaginare"},
        {"tree 4 x 10", tableTree(4, 10), "è troppo complessa da impaginare"},
        {"price list of 20 000 rows", priceList(20000, true), "è troppo complessa da impaginare"},
        {"20 MB of text", QString(20 * 1024 * 1024, QLatin1Char('a')), "è troppo complessa da impaginare"},
        // 300 rows, one of 20 480 columns: a grid of six million cells, 28 s
        // of Qt's reading.
        {"cells spanning 20 480 columns",
         QStringLiteral("<table>") + repeat(QStringLiteral("<tr><td colspan=20480>x</td></tr>"), 300),
         "è troppo complessa da impaginare"},
        // 200 rules matched against 20 000 elements 90 deep: 9 s of reading.
        {"a style sheet matched deep",
         QStringLiteral("<style>") + repeat(QStringLiteral("div div div .c { color: red }"), 200) +
             "</style>" + repeat(QStringLiteral("<div>"), 90) + repeat(QStringLiteral("<b>x</b>"), 20000),
         "è troppo complessa da impaginare"},
        // Lengths that make a page of a few words thousands of sheets long
        // (Qt's layout never ends on it) or its letters a metre high.
        {"a margin of 100 000 pixels", QStringLiteral("<p style=\"margin-top:100000px\">x</p>"),
         "ha misure fuori scala"},
        {"a margin of 5000 pixels", QStringLiteral("<p style='margin: 0 0 5000px 0'>x</p>"),
         "ha misure fuori scala"},
        {"a negative margin", QStringLiteral("<div style=\"margin-bottom: -5000px\">x</div>"),
         "ha misure fuori scala"},
        {"letters of 3000 points", QStringLiteral("<p style=\"font-size:3000pt\">w w w</p>"),
         "ha misure fuori scala"},
        {"a cell 100 000 pixels wide", QStringLiteral("<table><tr><td width=\"100000\">x</table>"),
         "ha misure fuori scala"},
        {"words 5000 pixels apart", QStringLiteral("<p style=\"word-spacing: 5000px\">a b c</p>"),
         "ha misure fuori scala"},
        {"letters 5000 pixels apart", QStringLiteral("<p style=\"letter-spacing: 5000px\">abc</p>"),
         "ha misure fuori scala"},
        {"a cell's padding", QStringLiteral("<style>td { padding: 5000px }</style><table><tr><td>x</table>"),
         "ha misure fuori scala"},
        {"a style sheet's margin",
         QStringLiteral("<style>p { color: #123456; margin-top: 2000px }</style><p>x"),
         "ha misure fuori scala"},
        {"a picture 100 000 pixels high", QStringLiteral("<img src=\"a.png\" height=\"100000\">"),
         "ha misure fuori scala"},
        {"1 300 paragraphs of 900 pixels",
         QStringLiteral("<style>p { margin-top: 900px }</style>") + repeat(QStringLiteral("<p>x</p>"), 1300),
         "è troppo lunga da impaginare (oltre 1000 fogli)"},
        {"a large text in large letters",
         QStringLiteral("<p style=\"font-size:90px\">") + repeat(QStringLiteral("parola "), 20000),
         "è troppo lunga da impaginare"},
    };
    for (const Case& c : cases) {
        const QString reason = htmlPageRefusal(c.page, QStringLiteral("../pagine/listino.html"));
        EXPECT_TRUE(
            reason.startsWith(QStringLiteral("La pagina ../pagine/listino.html non viene mostrata: ")))
            << c.what << ": " << reason.toStdString();
        EXPECT_TRUE(reason.contains(QString::fromUtf8(c.reason))) << c.what << ": " << reason.toStdString();
    }
}

// The work counted doubles with each table around it, and grows with the
// text alike.
TEST(HtmlPageCheck, TheCostDoublesWithEachTableAround) {
    auto cost = [](const QString& html) {
        QTextDocument document;
        document.setHtml(html);
        return htmlPageCost(document);
    };
    const QString text(30000, QLatin1Char('a'));
    const double plain = cost(text);
    EXPECT_NEAR(plain, 1000, 10);
    EXPECT_NEAR(cost(QStringLiteral("<table><tr><td>") + text), 2 * plain, 20);
    EXPECT_NEAR(cost(QStringLiteral("<table><tr><td><table><tr><td>") + text), 4 * plain, 40);
    // Closed tables count no more.
    EXPECT_NEAR(cost(QStringLiteral("<table><tr><td>x</table>") + text), plain, 20);
}

// Qt's reader never nests tables deeper than the elements the check counts
// for it, however the page is spelt.
TEST(HtmlPageCheck, TheElementsCountedHoldEveryTableQtReads) {
    // Spellings of one level of tables, then others that may or may not nest.
    const char* levels[] = {
        "<table><tr><td>",
        "< table><tr><td>",
        "<option><table><tr><td>",
        "<xmp><table><tr><td>",
        "<p a=b\"c><table><tr><td>",
        "<\"table\"><tr><td>",
        "<t&#97;ble><tr><td>",
        "<td></tr>",
        "<td><tbody>",
        "<img><table><tr><td></img>",
        "<table><caption><tr><td>",
        "<dl><b><dd></b><table><tr><td>",
        // Not nested by Qt: the check may count deeper.
        "<tr><td><p>",
        "<table><td><b><td></b>",
        "<li><table><li><td>",
        "<p><b><p></b><table><td>",
        "<a title='x\\'y><table>'><tr><td>",
        "<!x><table><!-- <table> --><td>",
    };
    const int nesting = 12;
    for (const char* const& level : levels) {
        const QString html = repeat(QString::fromUtf8(level), 12) + "x";
        QTextDocument document;
        document.setHtml(html);
        const int frames = frameDepth(document);
        const startup::HtmlTreeShape shape = startup::htmlTreeShape(html, 1000);
        EXPECT_GE(shape.deepest, frames) << level;
        if (&level - levels < nesting) {
            EXPECT_EQ(frames, 12) << level;
        }
    }
}

// The same on pages of random tags (and a few spellings): Qt never nests
// tables or lists deeper than the elements counted.
TEST(HtmlPageCheck, RandomPagesNeverHideATableOrAList) {
    const char* tags[] = {
        "<table>",    "<tr>",    "<td>",    "</td>",   "</tr>",    "</table>", "<ul>",     "<li>",
        "</ul>",      "</li>",   "<p>",     "</p>",    "<b>",      "</b>",     "<img>",    "</img>",
        "<head>",     "<body>",  "</head>", "</body>", "<tbody>",  "</tbody>", "<dl>",     "<dd>",
        "<dt>",       "</dl>",   "x",       " ",       "<option>", "<!-- -->", "< table>", "<caption>",
        "</caption>", "<th>",    "<br/>",   "<div>",   "</div>",   "<td/>",    "<ol>",     "</ol>",
        "<thead>",    "<tfoot>", "<hr>",    "</hr>",   "<span>",   "</span>",  "<table/>", "<meta>",
        "<title>",    "</title>"};
    QRandomGenerator random(42);
    for (int page = 0; page < 2000; ++page) {
        QString html;
        for (int i = 10 + random.bounded(200); i > 0; --i)
            html += QString::fromLatin1(tags[random.bounded(int(std::size(tags)))]);
        QTextDocument document;
        document.setHtml(html);
        const int frames = frameDepth(document);
        int lists = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            if (block.textList()) lists = std::max(lists, block.textList()->format().indent());
        const int deepest = startup::htmlTreeShape(html, 100000).deepest;
        ASSERT_GE(deepest, std::max(frames, lists)) << html.toStdString();
    }
}

// A word of 200 000 letters is laid out in the square of its length; it is
// given a place to break every few hundred letters, and its text stays.
TEST(HtmlPageCheck, TextWithoutBreaksIsGivenPlacesToBreak) {
    QString word;
    for (int i = 0; i < 200000; ++i) word += QChar(u'a' + i % 26);
    const QString accent = QStringLiteral("e\u0301");  // two characters, one letter
    const QString html = QStringLiteral("<p>") + word + "</p><p>" + accent.repeated(300) + " breve</p>";
    QTextDocument document;
    ASSERT_EQ(startup::loadHtmlPage(document, html, QStringLiteral("p.html")), QString());
    QString text = document.toPlainText();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBoundaryFinder lines(QTextBoundaryFinder::Line, block.text());
        qsizetype from = 0;
        for (qsizetype next = lines.toNextBoundary(); next >= 0; next = lines.toNextBoundary()) {
            EXPECT_LE(next - from, startup::kMaxUnbrokenRun + 2);
            EXPECT_TRUE(block.text()[next - 1] != QChar(u'e') || next == block.text().size())
                << "inside a letter";
            from = next;
        }
    }
    text.remove(QChar(0x200B));
    EXPECT_EQ(text, word + "\n" + accent.repeated(300) + " breve");
}
