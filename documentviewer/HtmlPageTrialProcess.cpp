// The trial's side of a page's trial (HtmlPageTrial.h): reads the page the
// program gives, as the viewer reads it, lays it out and paints it in the
// viewer's widget, prints it on the program's printer into a file thrown
// away, and says so. It is ended from outside when it takes too long, so
// it writes nothing but into the folder the program made for it and
// removes once it has ended.

#include "documentviewer/HtmlPage.h"
#include "documentviewer/HtmlPageTrial.h"
#include "documentviewer/HtmlPageTrialTalk.h"

#include "platform/SafeFile.h"
#include "platform/ui/Printers.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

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
    if (answers < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0 || argc != 7) ::_exit(2);
    // The folder of the trial's own: its print, and whatever Qt or the print
    // put in the temporary folder or the runtime folder, go there.
    const char* scratch = argv[6];
    struct stat scratchSt {};
    if (::lstat(scratch, &scratchSt) != 0 || !S_ISDIR(scratchSt.st_mode) || scratchSt.st_uid != ::geteuid())
        ::_exit(2);
    if (::setenv("TMPDIR", scratch, 1) != 0 || ::setenv("XDG_RUNTIME_DIR", scratch, 1) != 0) ::_exit(2);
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
    const QUrl base = QUrl::fromEncoded(argv[1]);
    const QSize viewSize(std::atoi(argv[2]), std::atoi(argv[3]));
    QFont font;
    font.fromString(QString::fromUtf8(argv[4]));
    const QString printer = QString::fromUtf8(argv[5]);
    const QString html = QString::fromUtf8(readSized(readLine()));

    // Read as the viewer reads it.
    PageDocument document(askProgram);
    document.setBaseUrl(base);
    document.setDefaultFont(font);
    readHtmlPage(document, html);
    if (htmlPageOutOfScale(document)) sayAndEnd(kTrialOutOfScale);

    // Shown: laid out at the viewer's width, its first screen painted.
    PageView view;
    view.setFont(font);
    view.resize(viewSize);
    view.setDocument(&document);
    view.show();
    (void)document.documentLayout()->documentSize();
    (void)view.grab();

    // Printed as the viewer prints it, into a file thrown away.
    {
        platform::PrintJob job(printer,
                               QDir(QFile::decodeName(scratch)).filePath(QStringLiteral("prova.pdf")));
        job.printDocument(document, kMaxPageSheets);
        job.abort();
    }
    sayAndEnd(kTrialFinished);
}

}  // namespace documentviewer
