#include "documentviewer/HtmlViewer.h"

#include "core/AppError.h"
#include "core/LanguageErrors.h"
#include "core/ObjectBinding.h"
#include "core/Prompt.h"
#include "core/RunCheck.h"
#include "documentviewer/HtmlPage.h"
#include "documentviewer/HtmlPageReading.h"
#include "documentviewer/HtmlPageTrial.h"
#include "documentviewer/LeavableWork.h"
#include "documentviewer/frmObjectView.h"
#include "platform/ui/Printers.h"
#include "startup/LayoutFiles.h"
#include "startup/OSWinUtil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <mutex>

namespace documentviewer {

namespace {

// What one page may bring in besides itself.
constexpr int kMaxResources = 256;
constexpr qint64 kMaxResourceBytes = platform::kMaxReadFileBytes;

// The time of a page's call when no script runs it (the tests' and the
// benchmark's own calls): a layout's call.
constexpr qint64 kCallMs = 30000;
// How long the print system may take to tell the printer's sheet: a
// scheduler on this machine answers in milliseconds, one on the network in
// a second or two.
constexpr qint64 kSheetAnswerMs = 3000;
// What the call keeps, after the page's work, for the rest of it: the
// window shown, the print delivered (a copy of the file, or the file handed
// to the print system). At most a quarter of what it has left.
constexpr qint64 kRestOfTheCallMs = 2000;
// Of the time left to a page shown, the share of its trial: the program's
// own reading and layout have the rest. The layout is done while the trial
// prints, but a page whose time goes into its reading (a style sheet of
// tens of thousands of selectors) is read by the program after the trial
// has read it, and takes as long again: measured with every core of the
// machine busy, up to 1.2 times the trial's time after the trial's end.
// 35 % leaves the program 1.9 times the trial's.
constexpr qint64 kShownTrialPercent = 35;
// Before the run's time-out, what a print that has not been delivered yet
// leaves to tell so itself.
constexpr qint64 kPrintTellMs = 100;

std::mutex printHookMutex;
std::function<void()>& printHook() {
    static std::function<void()> hook;
    return hook;
}

// The time the call has left: the running script's, or a layout call's
// from the call's start.
class CallTime {
  public:
    CallTime() { clock_.start(); }
    qint64 left() const {
        const std::optional<qint64> run = core::runTimeLeftMs();
        return std::max<qint64>(0, run ? *run : kCallMs - clock_.elapsed());
    }

  private:
    QElapsedTimer clock_;
};

// A page's pictures, read by the program for its trial: files beside the
// page (or named by their full paths), through the layout's reader, within
// what the page may still bring in.
class PageResources {
  public:
    std::optional<QByteArray> read(const QUrl& file) {
        if (!file.isLocalFile() || count_ >= kMaxResources) return std::nullopt;
        ++count_;
        platform::ReadResult read = startup::readLayoutFile(file.toLocalFile());
        if (!read.data || read.data->size() > kMaxResourceBytes - bytes_) return std::nullopt;
        bytes_ += read.data->size();
        return std::move(read.data);
    }

  private:
    int count_ = 0;
    qint64 bytes_ = 0;
};

QString refused(const QString& shownName, const QString& why) {
    return QStringLiteral("La pagina ") + shownName + QStringLiteral(" non viene mostrata: ") + why;
}

const QString& tooSlow() {
    static const QString why =
        QStringLiteral("è troppo complessa da impaginare nel tempo concesso alla stampa");
    return why;
}

// Why a page's trial refused it.
QString refusal(const QString& shownName, const TrialResult& tried) {
    switch (tried.outcome) {
        case TrialOutcome::OutOfScale:
            return refused(
                shownName,
                QStringLiteral("ha misure fuori scala (lunghezze o caratteri oltre un milione di pixel)"));
        case TrialOutcome::TooSlow:
            return refused(shownName, tooSlow());
        case TrialOutcome::TooMuchMemory:
            return refused(shownName, QStringLiteral("impaginarla richiede troppa memoria"));
        case TrialOutcome::Failed:
        case TrialOutcome::Finished:
            break;
    }
    return refused(shownName, QStringLiteral("non è stato possibile impaginarla (") + tried.failure +
                                  QStringLiteral(")"));
}

bool isHtmlFile(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    return suffix.compare(QLatin1String("htm"), Qt::CaseInsensitive) == 0 ||
           suffix.compare(QLatin1String("html"), Qt::CaseInsensitive) == 0;
}

// The printer and its sheet, asked of the print system in a thread of its
// own within kSheetAnswerMs: a print system that does not answer then gets
// the default sheet, and the agent is told.
struct AskedPrinter {
    platform::PrinterPage page;
    bool told = false;  // else page.printer is the program's choice, not yet asked
};

AskedPrinter askPrinter(const QString& shownName, qint64 left) {
    const QString chosen = platform::Printers::chosen();
    const qint64 wait = std::min(kSheetAnswerMs, left / 4);
    if (auto answer = runLeavable<platform::PrinterPage>(
            [chosen](const std::atomic<bool>&) { return platform::Printers::pageOf(chosen); }, wait))
        return {*answer, true};
    core::messageBox(
        QStringLiteral("Il servizio di stampa non ha indicato entro %1 secondi il foglio della stampante: la "
                       "pagina %2 viene impaginata su un foglio A4.")
            .arg(QLocale(QLocale::Italian).toString(double(wait) / 1000, 'g', 2), shownName),
        core::kExclamation);
    return {{chosen, platform::Printers::defaultSheet()}, false};
}

class HtmlViewer : public core::Object {
  public:
    HtmlViewer(PageView* view, bool shown) : view_(view), shown_(shown) {}
    QString typeName() const override { return QStringLiteral("WebBrowser"); }

    core::Variant invoke(const QString& name, core::CallKind kind,
                         std::span<core::Variant* const> args) override {
        using core::CallArgs;
        using core::Variant;
        static const auto table =
            core::MemberTable::of<HtmlViewer>()
                .method("Navigate", 1, 5,
                        [](HtmlViewer& v, const CallArgs& a) {
                            v.navigate(a.string(0));
                            return Variant();
                        })
                .method("ExecWB", 1, 4,
                        [](HtmlViewer& v, const CallArgs& a) {
                            // 6: print; the other commands have nothing to do here.
                            if (a.whole(0) == 6) v.print();
                            return Variant();
                        })
                .property("LocationURL", [](HtmlViewer& v, const CallArgs&) { return Variant(v.location_); })
                .build();
        return table.invoke(*this, name, kind, args);
    }

  private:
    void navigate(const QString& target) {
        const CallTime call;
        const QString source = QStringLiteral("Shell.Explorer");
        const QString path = target.startsWith(QLatin1String("file:")) ? QUrl(target).toLocalFile()
                                                                       : startup::GetAbsolutePath(target);
        if (!isHtmlFile(path))
            throw core::AppError(
                core::kErrInvalidCall, source,
                QStringLiteral("Il visualizzatore mostra solo pagine HTML (.htm, .html): ") + target);
        const platform::ReadResult read = startup::readLayoutFile(path);
        if (!read.data)
            throw core::AppError(startup::layoutReadError(read.refusal), source, read.reason(target));

        // The printer's sheet first, outside the trial's time.
        const AskedPrinter printer = askPrinter(target, call.left());

        // Tried in a process of its own, as it is shown and printed here; a
        // page refused leaves the one shown.
        HtmlPageTrial page;
        page.html = QString::fromUtf8(*read.data);
        page.base = QUrl::fromLocalFile(QFileInfo(path).absolutePath() + QLatin1Char('/'));
        page.shown = shown_;
        page.textWidth = view_ ? view_->pageWidth() : 640;
        page.viewSize = view_ ? view_->size() : QSize(640, 480);
        page.font = view_ ? view_->font() : QApplication::font();
        page.sheet = printer.page.sheet;
        page.title = QFileInfo(path).fileName();
        const qint64 rest = std::min(kRestOfTheCallMs, call.left() / 4);
        const qint64 work = std::max<qint64>(0, call.left() - rest);
        // A page shown is read and laid out by the program too, with the
        // pictures its trial was given and no others, each step once the
        // trial has made it.
        auto given = std::make_shared<PageResourceStore>();
        std::optional<HtmlPageReading> reading;
        TrialSteps steps;
        if (shown_) {
            reading.emplace(page.html, page.base, page.font, page.textWidth,
                            [given](const QUrl& file) { return given->find(file.toEncoded()); });
            steps.read = [&reading] { reading->readProved(); };
            steps.shown = [&reading] { reading->layoutProved(); };
        }
        PageResources resources;
        TrialResult tried = tryHtmlPage(
            page, [&](const QUrl& file) { return resources.read(file); }, *given,
            shown_ ? work * kShownTrialPercent / 100 : work, steps);
        if (tried.outcome != TrialOutcome::Finished)
            throw core::AppError(core::kErrCannotPerform, source, refusal(target, tried));
        std::unique_ptr<PageDocument> shownPage;
        if (reading) {
            HtmlPageReading::Taken taken = reading->take(std::max<qint64>(0, call.left() - rest));
            if (!taken.inTime)
                throw core::AppError(core::kErrCannotPerform, source, refused(target, tooSlow()));
            if (!taken.page)
                throw core::AppError(core::kErrCannotPerform, source,
                                     refused(target, QStringLiteral("la memoria del programma non basta")));
            shownPage = std::move(taken.page);
        }
        location_ = path;
        shownName_ = target;
        printer_ = printer.page.printer;
        printerTold_ = printer.told;
        title_ = page.title;
        print_ = std::move(tried);
        if (view_) view_->setPage(shownPage.get());
        page_ = std::move(shownPage);
    }

    // Delivers the trial's print on the printer it was made for.
    void print() {
        if (!print_) return;  // no page: nothing to print
        const CallTime call;
        const QString source = QStringLiteral("Shell.Explorer");
        if (print_->sheets == 0)
            throw core::AppError(core::kErrCannotPerform, source,
                                 QStringLiteral("La pagina %1 occupa più di %2 fogli: non viene stampata")
                                     .arg(shownName_)
                                     .arg(kMaxPageSheets));
        const auto late = [&] {
            return core::AppError(
                core::kErrCannotPerform, source,
                QStringLiteral("La pagina %1 non è stata stampata: il servizio di stampa non "
                               "ha risposto in tempo")
                    .arg(shownName_));
        };
        QString printer = printer_;
        if (!printerTold_ && !platform::Printers::isPdfPrinter(printer)) {
            // Asked now: the print system did not tell it before.
            const QString chosen = printer;
            const auto current = runLeavable<QString>(
                [chosen](const std::atomic<bool>&) { return platform::Printers::pageOf(chosen).printer; },
                std::max<qint64>(0, call.left() - kPrintTellMs));
            if (!current) throw late();
            printer = *current;
        }
        QString pdfFile;
        if (platform::Printers::isPdfPrinter(printer)) {
            const std::optional<QString> file = platform::Printers::askPdfFile(nullptr);
            if (!file) return;
            pdfFile = *file;
        }
        // In a thread of its own: the print system may take its time.
        const QByteArray document = print_->print;
        const QString title = title_;
        const auto failure = runLeavable<QString>(
            [=](const std::atomic<bool>& left) {
                std::function<void()> hook;
                {
                    const std::lock_guard lock(printHookMutex);
                    hook = printHook();
                }
                if (hook) hook();
                // A call that left before the print was handed on (the
                // run's Stop, its time) prints nothing.
                if (left) return QString();
                return platform::Printers::deliverDocument(printer, pdfFile, title, document);
            },
            std::max<qint64>(0, call.left() - kPrintTellMs));
        if (!failure) throw late();
        if (!failure->isEmpty()) throw core::AppError(core::kErrPrinter, source, *failure);
    }

    QPointer<PageView> view_;
    const bool shown_;
    std::unique_ptr<PageDocument> page_;
    std::optional<TrialResult> print_;
    QString location_;
    QString shownName_;  // as the layout named it
    QString printer_;
    bool printerTold_ = false;
    QString title_;
};

}  // namespace

void registerHtmlViewer() {
    frmObjectView::registerClass(QStringLiteral("Shell.Explorer"), [](QWidget* parent, bool shown) {
        auto* view = new PageView(parent);
        return frmObjectView::Hosted{std::make_shared<HtmlViewer>(view, shown), view};
    });
}

void setHtmlPagePrintHook(std::function<void()> hook) {
    const std::lock_guard lock(printHookMutex);
    printHook() = std::move(hook);
}

}  // namespace documentviewer
