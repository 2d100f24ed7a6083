// An HTML page as the viewer reads it: a run of text without a place to
// break is given some, which the text copied from the viewer leaves out;
// lengths beyond what Qt's layout bears are found, ordinary ones are not.

#include "documentviewer/HtmlPage.h"

#include <gtest/gtest.h>
#include <QMimeData>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <memory>

namespace {

QString letters(int n) {
    QString s;
    for (int i = 0; i < n; ++i) s += QChar(u'a' + i % 26);
    return s;
}

}  // namespace

// A word of 200 000 letters is laid out in the square of its length; it is
// given a place to break every few hundred letters, never inside a letter,
// and a copy of the page gives its text back, the page's own zero-width
// space included.
TEST(HtmlPage, TextWithoutBreaksIsGivenPlacesToBreakThatACopyLeavesOut) {
    const QString word = letters(200000);
    const QString accent = QStringLiteral("e\u0301");  // two characters, one letter
    const QString own = QStringLiteral("codice\u200Bfiscale");
    const QString html =
        QStringLiteral("<p>") + word + "</p><p>" + accent.repeated(300) + " breve " + own + "</p>";
    QTextDocument document;
    documentviewer::readHtmlPage(document, html);
    int places = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBoundaryFinder lines(QTextBoundaryFinder::Line, block.text());
        qsizetype from = 0;
        for (qsizetype next = lines.toNextBoundary(); next >= 0; next = lines.toNextBoundary()) {
            EXPECT_LE(next - from, documentviewer::kMaxUnbrokenRun + 2);
            EXPECT_TRUE(block.text()[next - 1] != QChar(u'e') || next == block.text().size())
                << "inside a letter";
            from = next;
        }
        places += int(block.text().count(QChar(0x200B)));
    }
    EXPECT_GE(places, 200000 / documentviewer::kMaxUnbrokenRun);

    const std::unique_ptr<QMimeData> copied(
        documentviewer::htmlPageMimeData(QTextDocumentFragment::fromHtml(QString())));
    EXPECT_EQ(copied->text(), QString());
    QTextCursor all(&document);
    all.select(QTextCursor::Document);
    const std::unique_ptr<QMimeData> whole(documentviewer::htmlPageMimeData(all.selection()));
    const QString expected = word + "\n" + accent.repeated(300) + " breve " + own;
    EXPECT_EQ(whole->text(), expected);
    QTextDocument pasted;
    pasted.setHtml(whole->html());
    EXPECT_EQ(pasted.toPlainText(), expected);
    // A piece of the word across five places to break (after its letters
    // 200, 400, ... 1000): 995 letters.
    QTextCursor piece(&document);
    piece.setPosition(150);
    piece.setPosition(1150, QTextCursor::KeepAnchor);
    const std::unique_ptr<QMimeData> part(documentviewer::htmlPageMimeData(piece.selection()));
    EXPECT_EQ(part->text(), word.mid(150, 995));
}

// Lengths that make no sheets and no work are a page's own, however large
// on a screen; beyond what Qt's fixed-point lengths bear, a page is out of
// scale.
TEST(HtmlPage, OnlyLengthsBeyondWhatQtBearsAreOutOfScale) {
    const struct Case {
        const char* what;
        const char* html;
        bool outOfScale;
    } cases[] = {
        {"a table 1 104 pixels wide", "<table width=1104><col width=184 span=6><tr><td width=184>A1</table>",
         false},
        {"a picture 1 240 pixels wide", "<img src=\"intestazione.png\" width=\"1240\" height=\"300\">",
         false},
        {"an 80 pt heading", "<h1 style=\"font-size: 80pt\">Offerta</h1>", false},
        {"a margin of 100 000 pixels", "<p style=\"margin-top:100000px\">x</p>", false},
        {"a margin of two million pixels", "<p style=\"margin-top:2000000px\">x</p>", true},
        {"a negative margin", "<div style=\"margin-bottom: -5000000px\">x</div>", true},
        {"letters of a million points", "<p style=\"font-size:1000000pt\">w</p>", true},
        {"letters of two million pixels", "<p style=\"font-size:2000000px\">w</p>", true},
        {"a cell of ten million pixels", "<table><tr><td width=\"10000000\">x</table>", true},
        {"a table of ten million pixels", "<table width=\"10000000\"><tr><td>x</table>", true},
        {"words 5 000 000 pixels apart", "<p style=\"word-spacing: 5000000px\">a b c</p>", true},
        {"a cell's padding", "<style>td { padding: 5000000px }</style><table><tr><td>x</table>", true},
        {"a picture 100 000 000 pixels high", "<img src=\"a.png\" height=\"100000000\">", true},
        {"a table's spacing", "<table cellspacing=\"3000000\"><tr><td>x</table>", true},
    };
    for (const Case& c : cases) {
        QTextDocument document;
        documentviewer::readHtmlPage(document, QString::fromUtf8(c.html));
        EXPECT_EQ(documentviewer::htmlPageOutOfScale(document), c.outOfScale) << c.what;
    }
}
