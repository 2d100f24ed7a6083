// The trial's side of a page's trial (HtmlPageTrial.h): reads the page the
// program gives, as the viewer reads it, lays it out and paints its first
// screen as the viewer shows it (for a page shown), prints it on the
// printer's sheet into the file the program delivers, and says so. It is
// ended from outside when it takes too long, so it writes nothing but into
// the folder the program made for it.

#include "documentviewer/HtmlPage.h"
#include "documentviewer/HtmlPageTrial.h"
#include "documentviewer/HtmlPageTrialTalk.h"

#include "platform/SafeFile.h"
#include "platform/ui/Printers.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>
#include <QTextDocument>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>

namespace documentviewer {

namespace {

// The trial's answers, on a channel of its own.
int answers = -1;

// Says the last word (without taking memory: it may have run out) and ends
// at once: nothing of the trial is worth ending in order.
[[noreturn]] void sayAndEnd(const char* line) {
    const size_t size = std::strlen(line);
    if (::write(answers, line, size) == ssize_t(size)) (void)!::write(answers, "\n", 1);
    ::_exit(0);
}

void say(const QByteArray& line) {
    const QByteArray said = line + '\n';
    for (qsizetype done = 0; done < said.size();) {
        const ssize_t n = ::write(answers, said.constData() + done, size_t(said.size() - done));
        if (n <= 0) ::_exit(3);  // the program is gone
        done += n;
    }
}

QByteArray readLine() {
    QByteArray line;
    for (int c = std::getchar(); c != '\n'; c = std::getchar()) {
        if (c == EOF || line.size() > 32) ::_exit(3);
        line += char(c);
    }
    return line;
}

// A length the program announced, then as many bytes.
QByteArray readSized(const QByteArray& length) {
    bool ok = false;
    const qint64 n = length.toLongLong(&ok);
    if (!ok || n < 0 || n > platform::kMaxReadFileBytes) ::_exit(3);
    QByteArray bytes(n, Qt::Uninitialized);
    if (n > 0 && std::fread(bytes.data(), 1, size_t(n), stdin) != size_t(n)) ::_exit(3);
    return bytes;
}

std::optional<QByteArray> askProgram(const QUrl& file) {
    say(kTrialAsks + file.toEncoded());
    const QByteArray length = readLine();
    if (length == kTrialNothing) return std::nullopt;
    return readSized(length);
}

}  // namespace

int runHtmlPageTrial(int argc, char** argv) {
    ::umask(077);
    // Anything a library writes on the standard output goes with the errors.
    answers = ::dup(STDOUT_FILENO);
    if (answers < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0 || argc != 1) ::_exit(2);
    std::set_new_handler([] { sayAndEnd(kTrialOutOfMemory); });
    std::set_terminate([] {
        try {
            if (std::current_exception()) std::rethrow_exception(std::current_exception());
        } catch (const std::bad_alloc&) {
            sayAndEnd(kTrialOutOfMemory);
        } catch (...) {
        }
        ::_exit(4);
    });
    QApplication app(argc, argv);
    // Ready for its page: the fonts found and opened, and a small page read,
    // laid out and printed in memory, so that what a page needs of Qt is
    // loaded before the page comes.
    (void)QFontDatabase::families();
    {
        QTextDocument sample;
        sample.setHtml(
            QStringLiteral("<h1>Prova</h1><table border=1><tr><td>Prova <b>di</b> stampa</td>"
                           "<td align=right>1,00</td></tr></table><p><i>Prova</i></p>"));
        (void)sample.documentLayout()->documentSize();
        QBuffer printed;
        printed.open(QIODevice::WriteOnly);
        QPdfWriter writer(&printed);
        QPainter painter(&writer);
        sample.drawContents(&painter);
    }

    QStringList fields;
    for (int i = 0; i < kTrialFields; ++i) fields << QString::fromUtf8(readSized(readLine()));
    // The folder of the trial's own: its print, and whatever Qt or the print
    // put in the temporary folder or the runtime folder, go there.
    const QByteArray scratch = QFile::encodeName(fields[7]);
    struct stat scratchSt {};
    if (::lstat(scratch.constData(), &scratchSt) != 0 || !S_ISDIR(scratchSt.st_mode) ||
        scratchSt.st_uid != ::geteuid())
        ::_exit(2);
    if (::setenv("TMPDIR", scratch.constData(), 1) != 0 ||
        ::setenv("XDG_RUNTIME_DIR", scratch.constData(), 1) != 0)
        ::_exit(2);
    const QUrl base = QUrl::fromEncoded(fields[0].toUtf8());
    const int textWidth = fields[1].toInt();
    const int viewHeight = fields[2].toInt();
    QFont font;
    font.fromString(fields[3]);
    const bool shown = fields[4] == QLatin1String("1");
    const std::optional<QPageLayout> sheet = sheetFromArgument(fields[5]);
    const QString title = fields[6];
    if (!sheet || textWidth <= 0 || viewHeight <= 0) ::_exit(2);
    const QString html = QString::fromUtf8(readSized(readLine()));

    // Read as the viewer reads it.
    PageDocument document(askProgram);
    document.setBaseUrl(base);
    document.setDefaultFont(font);
    readHtmlPage(document, html);
    if (htmlPageOutOfScale(document)) sayAndEnd(kTrialOutOfScale);
    say(kTrialRead);

    // Shown: laid out at the viewer's width, its first screen painted.
    if (shown) {
        layOutHtmlPage(document, textWidth);
        PageView view;
        view.setFont(font);
        view.resize(view.viewWidthFor(textWidth), viewHeight);
        view.setPage(&document);
        view.show();
        (void)view.grab();
        say(kTrialShown);
    }

    // Printed on the printer's sheet, into the file the program delivers.
    platform::PrintJob job(*sheet, QDir(fields[7]).filePath(QLatin1String(kTrialPrintName)), title);
    if (!job.printDocument(document, kMaxPageSheets)) {
        job.abort();
        sayAndEnd(kTrialOverlong);
    }
    QString unwritten;
    if (!job.finish(&unwritten)) sayAndEnd((kTrialUnwritten + unwritten.simplified().toUtf8()).constData());
    const QByteArray finished = kTrialFinished + QByteArray::number(job.pageCount());
    sayAndEnd(finished.constData());
}

}  // namespace documentviewer
