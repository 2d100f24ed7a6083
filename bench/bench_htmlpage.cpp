// An HTML page of a layout as the viewer takes it: navigated to and printed
// to a PDF file at the window's first activation (PrintObject
// "Shell.Explorer", "navigate " & file, "ExecWB 6, 1"); and, for a preview,
// navigated to, shown, and printed with the window's button. The heaviest
// shapes an agent's pages have (tables nested ten deep, a tree of many
// cells, a long price list, a word without a break, 900 KB of text) and
// three ordinary pages: a price list as a spreadsheet exports it (a table
// 1 104 pixels wide), a letterhead picture 1 240 pixels wide, an 80 pt
// heading.

#include "controls/MubCommand.h"
#include "documentviewer/frmObjectView.h"
#include "platform/ui/Printers.h"

#include "core/AppError.h"
#include "core/Object.h"
#include "core/Prompt.h"
#include "core/Variant.h"

#include <benchmark/benchmark.h>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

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

// A price list as a spreadsheet saves it: a table of fixed widths, 1 104
// pixels in all.
QString spreadsheet() {
    QString s = QStringLiteral(
        "<table border=0 cellpadding=0 cellspacing=0 width=1104 style='border-collapse:collapse;"
        "table-layout:fixed;width:828pt'><col width=184 span=6>");
    for (int i = 0; i < 200; ++i)
        s += QStringLiteral(
                 "<tr height=20><td width=184>A%1</td><td width=184>Vite a testa piana</td>"
                 "<td width=184>5 mm</td><td width=184>conf. 100</td><td width=184 align=right>12,50</td>"
                 "<td width=184 align=right>22%</td></tr>")
                 .arg(i);
    return s + QStringLiteral("</table>");
}

QString letterhead() {
    return QStringLiteral(
        "<p><img src=\"intestazione.png\" width=\"1240\" height=\"300\"></p>"
        "<p>Spettabile cliente, le inviamo il listino aggiornato.</p>");
}

QString heading() {
    return QStringLiteral(
        "<h1 style=\"font-size: 80pt\">Offerta</h1><p>Prezzi validi fino al 30 giugno.</p>");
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
        case 4:
            return plainText(900 * 1024);
        case 5:
            return spreadsheet();
        case 6:
            return letterhead();
        default:
            return heading();
    }
}

const char* const kShapeNames[] = {"tables10deep", "tree4x4",     "priceList2500", "word200k",
                                   "text900k",     "spreadsheet", "letterhead",    "heading80pt"};

void htmlPage(benchmark::State& state, bool preview) {
    state.SetLabel(kShapeNames[state.range(0)]);
    QTemporaryDir dir;
    QImage picture(1240, 300, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    picture.save(dir.filePath(QStringLiteral("intestazione.png")));
    const QString page = dir.filePath(QStringLiteral("pagina.html"));
    QFile f(page);
    if (!f.open(QIODevice::WriteOnly) || f.write(shape(int(state.range(0))).toUtf8()) < 0) {
        state.SkipWithError("page not written");
        return;
    }
    f.close();
    const QString pdf = dir.filePath(QStringLiteral("pagina.pdf"));
    platform::Printers::setCurrent(platform::Printers::pdfPrinterName());
    platform::Printers::setPdfFileAsker([&] { return std::optional<QString>(pdf); });
    core::ScriptedBoxes boxes;  // a failure told is no box to wait on
    documentviewer::frmObjectView& view = documentviewer::frmObjectView::instance();
    // The first page of a run of the program waits for the start of the
    // trial program (Qt and the fonts opened, some tens of milliseconds);
    // the pages after it find one ready. Measured as the pages after it.
    static const bool started = [&] {
        auto viewer = view.SetObject(QStringLiteral("Shell.Explorer"), QStringLiteral("CustomObject"),
                                     QStringLiteral("ExecWB 6, 1"), false);
        core::Variant file(page);
        core::Variant* args[] = {&file};
        try {
            viewer->invoke(QStringLiteral("Navigate"), core::CallKind::Method, args);
        } catch (const core::AppError&) {
            // told by the measure that follows
        }
        return true;
    }();
    (void)started;
    for (auto _ : state) {
        auto viewer = view.SetObject(QStringLiteral("Shell.Explorer"), QStringLiteral("CustomObject"),
                                     QStringLiteral("ExecWB 6, 1"), preview);
        core::Variant file(page);
        core::Variant* args[] = {&file};
        try {
            viewer->invoke(QStringLiteral("Navigate"), core::CallKind::Method, args);
        } catch (const core::AppError& e) {
            state.SkipWithError(qPrintable(e.description()));
            break;
        }
        if (preview)  // the agent prints it with the button and closes the window
            QTimer::singleShot(0, &view, [&view] {
                view.cmdPrint()->click();
                view.close();
            });
        view.showModal();  // printed at its first activation and closed, or shown
        if (!QFile::remove(pdf)) {
            state.SkipWithError(boxes.shown().empty() ? "not printed" : qPrintable(boxes.lastText()));
            break;
        }
    }
    platform::Printers::setPdfFileAsker({});
}

void BM_HtmlPage(benchmark::State& state) { htmlPage(state, false); }
void BM_HtmlPagePreview(benchmark::State& state) { htmlPage(state, true); }

BENCHMARK(BM_HtmlPage)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HtmlPagePreview)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
