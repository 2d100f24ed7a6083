/*
 * Hosts one external viewer at a time in a single, reused window that prints it through a method
 * named in a text. Registered factories, keyed by lowercased class id, are looked up by SetObject,
 * which drops the previous viewer, applies the common font and builds the new one. showModal then
 * runs the dialog. Once the window is shown, activated either leaves it open for the user or
 * prints at once and closes. A run stop caught in Print is kept and rethrown by showModal only
 * after exec has returned, so it never escapes from inside the event loop.
 */
#include "documentviewer/frmObjectView.h"

#include "documentviewer/HtmlViewer.h"
#include "startup/RunContext.h"
#include "startup/ui/modZeltFormUtility.h"

#include "controls/MubCommand.h"
#include "core/LanguageErrors.h"
#include "core/Prompt.h"
#include "core/RaiseError.h"
#include "core/RunCheck.h"
#include "platform/ui/GuardedApplication.h"
#include "platform/ui/MessageBox.h"

#include <QTimer>

namespace documentviewer {

namespace {

// Both registerClass and SetObject lowercase the id, so class names match regardless of case.
std::map<QString, frmObjectView::Factory>& registry() {
    static std::map<QString, frmObjectView::Factory> classes;
    return classes;
}

}  // namespace

void frmObjectView::registerClass(const QString& classId, Factory factory) {
    registry()[classId.toLower()] = std::move(factory);
}

frmObjectView& frmObjectView::instance() {
    // The static initializer runs registerHtmlViewer exactly once, so "Shell.Explorer" is
    // registered before the first SetObject made through this window.
    static const bool explorer = [] {
        registerHtmlViewer();
        return true;
    }();
    (void)explorer;
    static frmObjectView* window = new frmObjectView();
    return *window;
}

frmObjectView::frmObjectView(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Anteprima documenti/immagini esterne"));
    cmdExit_ = new controls::MubCommand(this);
    cmdExit_->setText(QStringLiteral("&Chiudi"));
    cmdPrint_ = new controls::MubCommand(this);
    cmdPrint_->setText(QStringLiteral("&Stampa"));
    connect(cmdExit_, &QPushButton::clicked, this, &QDialog::close);
    platform::connectGuarded(cmdPrint_, &QPushButton::clicked, this, &frmObjectView::Print);
    resize(640, 480);
    // Captured before any common font is applied, so takeCommonFont can restart from it on every
    // use of the kept window.
    ownFont_ = font();
}

void frmObjectView::removeHosted() {
    if (hosted_.widget) {
        // Out of the window at once: the object it shows (a page's document)
        // may go before the widget does, and nothing of the window (its
        // font, its layout) may reach it meanwhile.
        hosted_.widget->hide();
        hosted_.widget->setParent(nullptr);
        hosted_.widget->deleteLater();
    }
    hosted_.widget = nullptr;
}

std::shared_ptr<core::Object> frmObjectView::SetObject(const QString& classId, const QString& controlName,
                                                       const QString& printMethod, bool show,
                                                       const QString& context) {
    // The old viewer and its object are dropped before the lookup, so an unregistered class leaves
    // the window empty, and a later show only warns and closes.
    removeHosted();
    hosted_.object.reset();
    const auto it = registry().find(classId.toLower());
    if (it == registry().end())
        core::RaiseGenericError(context, QStringLiteral("Classe di oggetto non disponibile: ") + classId);
    controlName_ = controlName;
    printMethod_ = printMethod;
    show_ = show;
    // The common font before the viewer is made: a page is measured in the
    // font it will be shown in.
    takeCommonFont();
    // Tells the next showEvent that the font is already taken; showEvent clears it again.
    fontTaken_ = true;
    hosted_ = it->second(this, show);
    if (hosted_.widget) hosted_.widget->setObjectName(controlName);
    AdjustObjectSize();
    return hosted_.object;
}

// The widget fills everything above the button row. For example, at 640x480 with 30-pixel buttons
// the widget is 640x450, and the buttons sit at y=450, each 320 wide when there is a print method,
// or Exit alone 640 wide.
void frmObjectView::AdjustObjectSize() {
    const int w = width();
    const int buttonHeight = cmdExit_->sizeHint().height();
    if (hosted_.widget) hosted_.widget->setGeometry(0, 0, w, height() - buttonHeight);
    const int top = height() - buttonHeight;
    const bool printable = !printMethod_.trimmed().isEmpty();
    const int buttonWidth = printable ? w / 2 : w;
    cmdExit_->setGeometry(0, top, buttonWidth, buttonHeight);
    cmdPrint_->setGeometry(buttonWidth, top, buttonWidth, buttonHeight);
    cmdPrint_->setVisible(printable);
}

// The name ends at the first space, or at the first '(' when there is none. "ExecWB 6, 1" gives
// "ExecWB" with the numbers 6 and 1. "Print(\"a\")" gives "Print" with the text "\"a\"", quotes
// kept. "navigate" gives a name and no arguments.
PrintMethodCall ParsePrintMethod(const QString& stored) {
    PrintMethodCall call;
    const QString text = stored.trimmed();
    qsizetype p = text.indexOf(QLatin1Char(' '));
    if (p < 0) p = text.indexOf(QLatin1Char('('));
    if (p < 0) {
        call.name = text;
        return call;
    }
    call.name = text.left(p);
    QString rest = text.mid(p + 1);
    if (rest.endsWith(QLatin1Char(')'))) rest.chop(1);
    rest = rest.trimmed();
    if (rest.isEmpty()) return call;
    for (QString item : rest.split(QLatin1Char(','))) {
        item = item.trimmed();
        bool number = false;
        const double value = item.toDouble(&number);
        call.args.push_back(number ? core::Variant(value) : core::Variant(item));
    }
    return call;
}

void frmObjectView::Print() {
    try {
        const PrintMethodCall call = ParsePrintMethod(printMethod_);
        if (!hosted_.object)
            throw core::AppError(core::kErrObjectNotSet, QStringLiteral("frmObjectView"),
                                 QStringLiteral("Nessun oggetto da stampare"));
        // Up to five arguments are passed.
        if (call.args.size() >= 6)
            throw core::AppError(core::kErrWrongArguments, QStringLiteral("frmObjectView"),
                                 QStringLiteral("Troppi argomenti per il metodo di stampa"));
        if (call.name.isEmpty())
            throw core::AppError(core::kErrMemberNotFound, QStringLiteral("frmObjectView"),
                                 QStringLiteral("Metodo di stampa non indicato"));
        // The arguments are copied so that invoke can write through the pointers. args is not
        // resized afterwards, so every pointer in refs stays valid.
        std::vector<core::Variant> args = call.args;
        std::vector<core::Variant*> refs;
        for (auto& a : args) refs.push_back(&a);
        hosted_.object->invoke(call.name, core::CallKind::Method, refs);
    } catch (const core::AppError& e) {
        // The layout's run was stopped (the user's Stop, its time-out) while
        // the page printed: no printing failure to tell, the run ends.
        if (e.number() == core::kErrRunStopped) {
            // Kept rather than thrown, because Print runs inside exec's event loop; closing ends
            // exec, and showModal raises it.
            runStopped_ = e;
            close();
            return;
        }
        platform::messageBox(QStringLiteral("Stampa fallita, l'errore è: ") + e.description() +
                                 QStringLiteral("\r\rMetodo: ") + printMethod_,
                             platform::kExclamation, QString(), this);
    }
}

void frmObjectView::showModal() {
    runStopped_.reset();
    {
        // The agent reads a page shown for preview: the layout's time-out
        // does not run meanwhile.
        std::optional<core::UserWaitScope> reading;
        // Only a shown window stops the time-out; printing at once still runs under it.
        if (show_) reading.emplace();
        exec();
    }
    if (runStopped_) {
        const core::AppError stopped = *runStopped_;
        // Cleared so the window's next use starts without a stop; the copy is what gets thrown.
        runStopped_.reset();
        throw stopped;
    }
}

void frmObjectView::activated() {
    if (!hosted_.object) {
        platform::messageBox(
            QStringLiteral("Devi usare il metodo <SetObject> per impostare la visualizzazione dell'oggetto"),
            platform::kExclamation, QString(), this);
        close();
        return;
    }
    if (hosted_.widget && !hosted_.widget->isVisible()) hosted_.widget->show();
    // Without the show flag the page prints at once and the window closes.
    if (!show_) {
        Print();
        close();
    }
}

void frmObjectView::takeCommonFont() {
    // The window is kept between uses: the font of the moment, from its own.
    setFont(ownFont_);
    startup::SetFormFont(this, startup::runContext().fontName, startup::runContext().fontSizeDelta);
}

void frmObjectView::showEvent(QShowEvent* event) {
    // The common font, as every window takes it at its load (SetObject, or
    // this show when there was none), the hosted object's included.
    if (!fontTaken_) takeCommonFont();
    // Cleared so that a later show without SetObject takes the font again.
    fontTaken_ = false;
    QDialog::showEvent(event);
    // Deferred to the event loop so that activated runs after the window is fully shown, inside
    // exec.
    QTimer::singleShot(0, this, [this] { activated(); });
}

void frmObjectView::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (hosted_.widget) AdjustObjectSize();
}

void frmObjectView::closeEvent(QCloseEvent* event) {
    // Only the widget goes here; the object stays until the next SetObject.
    removeHosted();
    QDialog::closeEvent(event);
}

}  // namespace documentviewer
