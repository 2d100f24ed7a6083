// An HTML page of a layout, read, shown and printed: the slowest shapes the
// viewer's check lets through (tables nested to the limit, a tree of many
// cells, a long price list, a word without a break, plain text at the
// limit). "Checked" is the viewer's way (the check, with places to break
// long words); "AsRead" lays the page out as Qt reads it, without them.

#include "platform/ui/Printers.h"
#include "startup/ui/HtmlPageCheck.h"

#include <benchmark/benchmark.h>
#include <QAbstractTextDocumentLayout>
#include <QTemporaryDir>
#include <QTextDocument>

namespace {

QString tableTree(int depth, int breadth) {
    if (depth == 0) return QStringLiteral("Condizioni di vendita valide fino a esaurimento delle scorte");
    QString s = QStringLiteral("<table border=\"1\" cellpadding=\"2\"><tr>");
    for (int i = 0; i < breadth; ++i) s += QStringLiteral("<td>") + tableTree(depth - 1, breadth) + "</td>";
    return s + QStringLiteral("</tr></table>");
}

QString priceList(int rows) {
    QString s = QStringLiteral("<h1>Listino</h1><table border=\"1\">");
    for (int i = 0; i < rows; ++i)
        s +=
            QStringLiteral("<tr><td>A%1</td><td>Vite &gt; 5 mm</td><td align='right'>12,50</td></tr>").arg(i);
    return s + QStringLiteral("</table>");
}

QString longWord(int letters) {
    QString s;
    s.reserve(letters);
    for (int i = 0; i < letters; ++i) s += QChar(u'a' + i % 26);
    return QStringLiteral("<p>") + s + QStringLiteral("</p>");
}

QString plainText(int bytes) {
    return QStringLiteral("<p>") + QStringLiteral("parola ").repeated(bytes / 7) + QStringLiteral("</p>");
}

QString shape(int which) {
    switch (which) {
        case 0:
            return tableTree(10, 1);
        case 1:
            return tableTree(4, 4);
        case 2:
            return priceList(2500);
        case 3:
            return longWord(200000);
        default:
            return plainText(900 * 1024);
    }
}

const char* const kShapeNames[] = {"tables10deep", "tree4x4", "priceList2500", "word200k", "text900k"};

// Lays the page out at a window's width and prints it as the viewer does,
// to a PDF file.
void showAndPrint(QTextDocument& document, const QString& pdf) {
    document.setTextWidth(643);
    benchmark::DoNotOptimize(document.documentLayout()->documentSize());
    platform::PrintJob job(platform::Printers::pdfPrinterName(), pdf);
    job.printDocument(document, 1000);
    job.finish();
}

void BM_HtmlPage(benchmark::State& state, bool checked) {
    const QString html = shape(int(state.range(0)));
    state.SetLabel(kShapeNames[state.range(0)]);
    QTemporaryDir dir;
    for (auto _ : state) {
        QTextDocument document;
        if (checked) {
            if (!startup::loadHtmlPage(document, html, QStringLiteral("pagina.html")).isEmpty()) {
                state.SkipWithError("refused");
                return;
            }
        } else {
            document.setHtml(html);
        }
        showAndPrint(document, dir.filePath(QStringLiteral("pagina.pdf")));
    }
}

void BM_HtmlPageChecked(benchmark::State& state) { BM_HtmlPage(state, true); }
void BM_HtmlPageAsRead(benchmark::State& state) { BM_HtmlPage(state, false); }

BENCHMARK(BM_HtmlPageChecked)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_HtmlPageAsRead)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
