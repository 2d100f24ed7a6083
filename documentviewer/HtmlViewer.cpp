#include "documentviewer/HtmlViewer.h"

#include "core/AppError.h"
#include "core/LanguageErrors.h"
#include "core/ObjectBinding.h"
#include "documentviewer/HtmlPage.h"
#include "documentviewer/HtmlPageTrial.h"
#include "documentviewer/frmObjectView.h"
#include "platform/ui/Printers.h"
#include "startup/LayoutFiles.h"
#include "startup/OSWinUtil.h"

#include <QApplication>
#include <QFileInfo>
#include <QUrl>

#include <memory>

namespace documentviewer {

namespace {

// What one page may bring in besides itself.
constexpr int kMaxResources = 256;
constexpr qint64 kMaxResourceBytes = platform::kMaxReadFileBytes;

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

// Why a page's trial refused it.
QString refusal(const QString& shownName, const TrialResult& tried) {
    QString why;
    switch (tried.outcome) {
        case TrialOutcome::OutOfScale:
            why = QStringLiteral("ha misure fuori scala (lunghezze o caratteri oltre un milione di pixel)");
            break;
        case TrialOutcome::TooSlow:
            why = QStringLiteral("è troppo complessa da impaginare nel tempo concesso alla stampa");
            break;
        case TrialOutcome::TooMuchMemory:
            why = QStringLiteral("impaginarla richiede troppa memoria");
            break;
        case TrialOutcome::Failed:
        case TrialOutcome::Finished:
            why = QStringLiteral("non è stato possibile impaginarla (") + tried.failure + QStringLiteral(")");
            break;
    }
    return QStringLiteral("La pagina ") + shownName + QStringLiteral(" non viene mostrata: ") + why;
}

bool isHtmlFile(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    return suffix.compare(QLatin1String("htm"), Qt::CaseInsensitive) == 0 ||
           suffix.compare(QLatin1String("html"), Qt::CaseInsensitive) == 0;
}

class HtmlViewer : public core::Object {
  public:
    explicit HtmlViewer(PageView* view) : view_(view) {}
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
        // Tried first in a process of its own, as it would be shown and
        // printed here; a page refused leaves the one shown.
        HtmlPageTrial page;
        page.html = QString::fromUtf8(*read.data);
        page.base = QUrl::fromLocalFile(QFileInfo(path).absolutePath() + QLatin1Char('/'));
        page.viewSize = view_ ? view_->size() : QSize(640, 480);
        page.font = view_ ? view_->font() : QApplication::font();
        page.printer = platform::Printers::current();
        PageResources resources;
        TrialResult tried = tryHtmlPage(page, [&](const QUrl& file) { return resources.read(file); });
        if (tried.outcome != TrialOutcome::Finished)
            throw core::AppError(core::kErrCannotPerform, source, refusal(target, tried));
        // Shown with the pictures its trial was given, and no others.
        auto given = std::make_shared<const std::map<QByteArray, std::optional<QByteArray>>>(
            std::move(tried.resources));
        auto document =
            std::make_unique<PageDocument>([given](const QUrl& file) -> std::optional<QByteArray> {
                const auto it = given->find(file.toEncoded());
                return it == given->end() ? std::nullopt : it->second;
            });
        document->setBaseUrl(page.base);
        document->setDefaultFont(page.font);
        readHtmlPage(*document, page.html);
        location_ = path;
        shownName_ = target;
        if (view_) view_->setDocument(document.get());
        document_ = std::move(document);
    }

    void print() {
        const auto job = platform::Printers::openJob(nullptr, platform::Printers::current(), QString(),
                                                     QFileInfo(location_).fileName());
        if (!job) return;
        if (!job->printDocument(*document_, kMaxPageSheets))
            throw core::AppError(core::kErrCannotPerform, QStringLiteral("Shell.Explorer"),
                                 QStringLiteral("La pagina %1 occupa più di %2 fogli: non viene stampata")
                                     .arg(shownName_)
                                     .arg(kMaxPageSheets));
        QString error;
        if (!job->finish(&error))
            throw core::AppError(core::kErrPrinter, QStringLiteral("Shell.Explorer"), error);
    }

    PageView* view_;
    std::unique_ptr<PageDocument> document_ = std::make_unique<PageDocument>(nullptr);
    QString location_;
    QString shownName_;  // as the layout named it
};

}  // namespace

void registerHtmlViewer() {
    frmObjectView::registerClass(QStringLiteral("Shell.Explorer"), [](QWidget* parent) {
        auto* view = new PageView(parent);
        return frmObjectView::Hosted{std::make_shared<HtmlViewer>(view), view};
    });
}

}  // namespace documentviewer
