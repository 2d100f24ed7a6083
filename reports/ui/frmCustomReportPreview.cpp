/*
 * Holds and shows the pages of a preview run in a modal dialog. Every page is drawn on one shared
 * picture surface: PageAdd commits the previous page and hands the cleared surface back. Committed
 * pages up to kPagesInMemory stay in memory; later ones are written as BMP files in dir_ and read
 * back when shown, and a failed write stops the run for good. RefreshView commits any open page,
 * clamps the page number, loads the page and zooms it, and the scroll bars then move the image
 * label. Print either prints the shown page directly or records the chosen printer and closes, so
 * ShowPreview returns it.
 */
#include "reports/ui/frmCustomReportPreview.h"

#include "core/AppError.h"
#include "core/LanguageErrors.h"
#include "platform/SafeFile.h"
#include "platform/ui/GuardedApplication.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PageSurface.h"
#include "startup/RunContext.h"
#include "startup/ui/clsSubclassWnd.h"
#include "startup/ui/modZeltFormUtility.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

namespace reports {

namespace {

// Shows the wait cursor while it lives and restores it on scope exit, including when an error is
// thrown.
struct Hourglass {
    Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

frmCustomReportPreview::frmCustomReportPreview(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmCustomReportPreview"));
    setWindowTitle(QStringLiteral("Anteprima"));
    // One picture is reused for every page. It starts at 210 × 297 until the report object sizes
    // it.
    picPage_ = std::make_unique<platform::ImageSurface>(QSizeF(210, 297));
    w_ = BuildCustomReportPreviewWidgets(this);

    platform::connectGuarded(w_.vsImage, &QScrollBar::valueChanged, this, [this] { scrolled(); });
    platform::connectGuarded(w_.hsImage, &QScrollBar::valueChanged, this, [this] { scrolled(); });
    // Zoom is applied only for the option being switched on, so changing options applies it once,
    // not twice.
    for (QRadioButton* o : {w_.optStretchAuto, w_.optStretchArea, w_.optStretch300, w_.optStretch200})
        platform::connectGuarded(o, &QRadioButton::toggled, this, [this](bool on) {
            if (on) ApplyZoom();
        });
    platform::connectGuarded(w_.cmdFirst, &QPushButton::clicked, this, [this] { setPageIndex(1); });
    platform::connectGuarded(w_.cmdLast, &QPushButton::clicked, this, [this] { setPageIndex(pageCount_); });
    connect(w_.cmdEsci, &QPushButton::clicked, this, &QDialog::close);
    platform::connectGuarded(w_.chkStretch, &QCheckBox::toggled, this, [this] { stretchClicked(); });
    platform::connectGuarded(w_.chkPrintImage, &QPushButton::clicked, this, [this] { printClicked(); });
    platform::connectGuarded(w_.cmdClipBoardImage, &QPushButton::clicked, this, [this] { copyClicked(); });
    platform::connectGuarded(w_.txtPage, &QLineEdit::editingFinished, this, [this] { ShowTypedPage(); });
    w_.txtPage->installEventFilter(this);
    // The up-down control writes its value into the page box and shows it, the same path as a
    // typed number. A value equal to the page already shown does nothing.
    w_.udPageSeek->stepped = [this](int v) {
        if (v != pageIndex_) {
            w_.txtPage->setText(QString::number(v));
            ShowTypedPage();
        }
    };

    startup::SetFormFont(this, startup::runContext().fontName, startup::runContext().fontSizeDelta);
    // Saved size and position take precedence. Otherwise the window takes 90% of the free screen
    // area, centred.
    if (startup::HasFormSettings(this)) {
        startup::LoadFormSettings(this, false);
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        resize(int(avail.width() * 0.9), int(avail.height() * 0.9));
        move(avail.center() - rect().center());
    } else {
        resize(1000, 700);
    }
    // Enables the zoom options to match the check box and draws the view once.
    stretchClicked();

    // The mouse wheel scrolls the page.
    m_obSubClassImg = std::make_unique<startup::clsSubclassWnd>();
    m_obSubClassImg->OnWindowsMessage = [this](int, qint64 wParam, qint64, qint64&, bool&) {
        // The wheel's delta is in the upper part of wParam. A negative delta steps the vertical
        // bar down, a positive one steps it up.
        stepBar(w_.vsImage, wParam / 65536 < 0 ? 1 : -1);
    };
    m_obSubClassImg->Define(this, {startup::clsSubclassWnd::kMouseWheel});
}

frmCustomReportPreview::~frmCustomReportPreview() {
    // Subclassing ends before the members it calls are destroyed, and leftover page files are
    // removed.
    m_obSubClassImg->TerminateSubclassing();
    DeleteTempPages();
}

// Page 17 is stored as TmpPreview_17.bmp in dir_, numbered by its place in the run.
QString frmCustomReportPreview::GetTempPageFileName(int page) const {
    return QDir(dir_.path())
        .filePath(QStringLiteral("TmpPreview_") + QString::number(page) + QStringLiteral(".bmp"));
}

void frmCustomReportPreview::BeginAddingPage() {
    // Closes any open page first, so two PageAdd calls in a row keep the first page.
    CommitAddingPage();
    // After a page that could not be stored no further page is taken: the
    // pages would no longer follow one another.
    if (!storeError_.isEmpty())
        throw core::AppError(core::kErrFileAccess, QStringLiteral("Zelt Order"), storeError_);
    // The page being drawn gets the next number, but it counts only once CommitAddingPage keeps
    // it.
    addingPage_ = pageCount_ + 1;
    picPage_->clear();
}

// Returns an empty string on success, and otherwise the message to show.
QString frmCustomReportPreview::StorePageFile(const QImage& page, int number) const {
    const QString name = GetTempPageFileName(number);
    // The page is on the disk whole, or not at all, and the agent reads why.
    platform::FileWriter file(name);
    file.setTemporary(true);
    if (file.open() && page.save(&file, "BMP") && file.commit()) return QString();
    // Whatever is left under the page's name is removed. The writer's own reason is used when it
    // gives one.
    QFile::remove(name);
    const QString why =
        file.failure().isEmpty()
            ? QStringLiteral("Impossibile scrivere il file \"%1\"").arg(QDir::toNativeSeparators(name))
            : file.failure();
    return QStringLiteral("Impossibile salvare la pagina %1 dell'anteprima: l'anteprima è interrotta.\r\r%2.")
        .arg(number)
        .arg(why);
}

// Hands out the one shared picture, cleared, for the next page.
platform::ImageSurface& frmCustomReportPreview::PageAdd() {
    BeginAddingPage();
    return *picPage_;
}

void frmCustomReportPreview::CommitAddingPage() {
    // 0 means no page is open; both commit and cancel return to it.
    if (addingPage_ == 0) return;
    // Only the number right after the last kept page is stored. Any other open number is dropped
    // along with the picture.
    if (addingPage_ == pageCount_ + 1) {
        // Kept at three bytes a pixel, as the page files are.
        const QImage page = picPage_->image().convertToFormat(QImage::Format_RGB888);
        // Pages up to kPagesInMemory stay in memory; page kPagesInMemory + 1 and later go to
        // files. pageImage reads them back by the same rule.
        if (addingPage_ > kPagesInMemory) {
            const QString error = StorePageFile(page, addingPage_);
            if (!error.isEmpty()) {
                // Not counted: the run stops here with the reason.
                picPage_->clear();
                addingPage_ = 0;
                // Kept so that BeginAddingPage refuses every later page with the same message.
                storeError_ = error;
                throw core::AppError(core::kErrFileAccess, QStringLiteral("Zelt Order"), error);
            }
        } else {
            pages_.push_back(page);
        }
        ++pageCount_;
    }
    picPage_->clear();
    addingPage_ = 0;
}

// Drops the open page without counting it.
void frmCustomReportPreview::CancelAddingPage() {
    picPage_->clear();
    addingPage_ = 0;
}

// Removes every TmpPreview_ file in dir_, whatever its number or extension.
void frmCustomReportPreview::DeleteTempPages() {
    QDir dir(dir_.path());
    for (const QString& f : dir.entryList({QStringLiteral("TmpPreview_*.*")}, QDir::Files)) dir.remove(f);
}

// Returns the window to no pages and no store error, ready for a new run. A visible view redraws
// as empty.
void frmCustomReportPreview::PageClear() {
    DeleteTempPages();
    storeError_.clear();
    pages_.clear();
    picPage_->clear();
    addingPage_ = 0;
    pageCount_ = 0;
    if (isVisible()) RefreshView();
}

QImage frmCustomReportPreview::pageImage(int page) const {
    // Numbers outside 1 to pageCount_ give a null image.
    if (page < 1 || page > pageCount_) return QImage();
    // A page file that is missing or unreadable also gives a null image.
    if (page > kPagesInMemory) return QImage(GetTempPageFileName(page), "BMP");
    return pages_[size_t(page - 1)];
}

void frmCustomReportPreview::setPageIndex(int index) {
    pageIndex_ = index;
    RefreshView();
}

void frmCustomReportPreview::RefreshView() {
    try {
        // Commits any page still open, so the run's last page is counted before the number is
        // clamped.
        CommitAddingPage();
        Hourglass wait;
        if (pageCount_ > 0) {
            // Any requested number is brought into range: 0 becomes 1, and 99 with 12 pages
            // becomes 12.
            pageIndex_ = std::clamp(pageIndex_, 1, pageCount_);
            w_.imgView->clear();
            shown_ = pageImage(pageIndex_);
            if (shown_.isNull())
                throw core::AppError(
                    481, QStringLiteral("Zelt Order"),
                    QStringLiteral("Impossibile leggere la pagina ") + QString::number(pageIndex_));
            w_.imgView->setPixmap(QPixmap::fromImage(shown_));
            w_.pnlBottom->setEnabled(true);
            // The page box and up-down control need two pages; the first and last buttons need
            // three.
            w_.txtPage->setEnabled(pageCount_ >= 2);
            w_.udPageSeek->setEnabled(pageCount_ >= 2);
            w_.cmdFirst->setEnabled(pageCount_ >= 3);
            w_.cmdLast->setEnabled(pageCount_ >= 3);
        } else {
            w_.imgView->clear();
            shown_ = QImage();
            w_.pnlBottom->setEnabled(false);
        }
        ApplyZoom();
        UpdatePageLabel();
    } catch (const core::AppError& e) {
        // Errors, including a page file that cannot be written or read, become a message on this
        // window instead of reaching the caller.
        platform::messageBox(e.description(), platform::kInformation, QString(), this);
    }
}

void frmCustomReportPreview::UpdatePageLabel() {
    w_.lblTotPage->setText(QStringLiteral("di ") + QString::number(pageCount_));
    // The box is rewritten only when it shows another number or is empty, so a box already showing
    // the page keeps its text.
    if (w_.txtPage->text().toInt() != pageIndex_ || w_.txtPage->text().isEmpty())
        w_.txtPage->setText(QString::number(pageIndex_));
    // With no pages, the range stays at 1 to 1.
    w_.udPageSeek->setRange(1, std::max(1, pageCount_));
    w_.udPageSeek->setValue(std::max(1, pageIndex_));
}

void frmCustomReportPreview::ShowTypedPage() {
    bool ok = false;
    const double typed = w_.txtPage->text().toDouble(&ok);
    // Decimals are rounded, so 2.6 shows page 3. Text that is not a number leaves the page
    // unchanged, and RefreshView brings any result into range.
    if (ok && int(std::lround(typed)) != pageIndex_) pageIndex_ = int(std::lround(typed));
    RefreshView();
}

// Bar values are capped at 32767 here, and a longer distance is mapped through ratio. 50000 pixels
// give a maximum of 32767 and a ratio of about 1.526, so the bar's end still moves the image the
// full 50000.
void frmCustomReportPreview::SetScrollMax(QScrollBar* bar, double value, double& ratio) {
    if (value < 32768) {
        bar->setMaximum(int(value));
        ratio = 1;
    } else {
        bar->setMaximum(32767);
        ratio = value / 32767.0;
    }
}

// The zoom options are enabled only while stretching is on. Without it the page shows at its own
// size.
void frmCustomReportPreview::stretchClicked() {
    const bool on = w_.chkStretch->isChecked();
    for (QRadioButton* o : {w_.optStretchAuto, w_.optStretchArea, w_.optStretch300, w_.optStretch200})
        o->setEnabled(on);
    RefreshView();
}

void frmCustomReportPreview::ApplyZoom() {
    if (shown_.isNull()) {
        w_.vsImage->hide();
        w_.hsImage->hide();
        w_.imgView->hide();
        return;
    }
    w_.imgView->hide();
    {
        // Signals are blocked so that resetting the bars does not move the image with the old
        // ratios before it is placed again.
        const QSignalBlocker bv(w_.vsImage), bh(w_.hsImage);
        w_.vsImage->setValue(0);
        w_.hsImage->setValue(0);
    }
    QSize size = shown_.size();
    const int barW = w_.vsImage->sizeHint().width();
    const int barH = w_.hsImage->sizeHint().height();
    const QSize area = w_.pnlCenter->size();
    if (w_.chkStretch->isChecked()) {
        const double ratio = double(size.height()) / double(size.width());
        // Area fits the whole page: an 800 × 1000 page in a 1000 × 500 area takes min(1.25, 0.5)
        // and becomes 400 × 500.
        if (w_.optStretchArea->isChecked()) {
            const double scale =
                std::min(double(area.width()) / size.width(), double(area.height()) / size.height());
            size = QSize(int(size.width() * scale), int(size.height() * scale));
        } else if (w_.optStretchAuto->isChecked()) {
            // Auto fills the width left beside the vertical bar and keeps the page's proportion,
            // so a tall page scrolls vertically.
            const int w = area.width() - barW;
            size = QSize(w, int(w * ratio));
        } else if (w_.optStretch200->isChecked()) {
            size *= 2;
        } else if (w_.optStretch300->isChecked()) {
            size *= 3;
        }
    }
    if (w_.imgView->size() != size) w_.imgView->resize(size);
    // A bar is needed only when the page is larger than the whole area. The visible extent then
    // loses the other bar's thickness.
    const bool needH = size.width() > area.width();
    const bool needV = size.height() > area.height();
    const int visibleW = area.width() - (needV ? barW : 0);
    const int visibleH = area.height() - (needH ? barH : 0);
    w_.hsImage->setVisible(needH);
    w_.vsImage->setVisible(needV);
    if (needH) SetScrollMax(w_.hsImage, size.width() - visibleW, hRatio_);
    if (needV) SetScrollMax(w_.vsImage, size.height() - visibleH, vRatio_);
    // On an axis with no bar the page is centred. On an axis with a bar it starts at 0, and
    // scrolled() moves it.
    imageOffset_ = QPoint(needH ? 0 : (area.width() - size.width()) / 2,
                          needV ? 0 : (area.height() - size.height()) / 2);
    w_.vsImage->setGeometry(area.width() - barW, 0, barW, area.height() - (needH ? barH : 0));
    w_.hsImage->setGeometry(0, area.height() - barH, area.width() - (needV ? barW : 0), barH);
    w_.imgView->move(imageOffset_);
    w_.imgView->show();
    // The bars are raised so the image label, shown last, does not cover them.
    w_.vsImage->raise();
    w_.hsImage->raise();
}

void frmCustomReportPreview::scrolled() {
    // Scrolling moves the label left and up by the bar's value times its ratio. An axis with no
    // bar keeps its centring offset.
    const int left =
        w_.hsImage->isVisible() ? -int(std::lround(w_.hsImage->value() * hRatio_)) : imageOffset_.x();
    const int top =
        w_.vsImage->isVisible() ? -int(std::lround(w_.vsImage->value() * vRatio_)) : imageOffset_.y();
    w_.imgView->move(left, top);
}

void frmCustomReportPreview::stepBar(QScrollBar* bar, int direction) {
    // Keys and the wheel do nothing on a hidden bar, and new values are clamped to the bar's
    // range.
    if (!bar->isVisible()) return;
    bar->setValue(std::clamp(bar->value() + direction * bar->singleStep(), bar->minimum(), bar->maximum()));
}

void frmCustomReportPreview::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            close();
            return;
        case Qt::Key_PageUp:
            // Page Up and Page Down start from the number in the page box, not from pageIndex_.
            // RefreshView clamps, so Page Up on page 1 stays on page 1.
            pageIndex_ = w_.txtPage->text().toInt() - 1;
            RefreshView();
            return;
        case Qt::Key_PageDown:
            pageIndex_ = w_.txtPage->text().toInt() + 1;
            RefreshView();
            return;
        case Qt::Key_Up:
            stepBar(w_.vsImage, -1);
            return;
        case Qt::Key_Down:
            stepBar(w_.vsImage, 1);
            return;
        case Qt::Key_Left:
            stepBar(w_.hsImage, -1);
            return;
        case Qt::Key_Right:
            stepBar(w_.hsImage, 1);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Return in the page box shows that page; anywhere else it goes to the dialog's
            // default handling.
            if (w_.txtPage->hasFocus()) {
                ShowTypedPage();
                return;
            }
            break;
        default:
            break;
    }
    QDialog::keyPressEvent(event);
}

// The bottom panel keeps its preferred height at the foot, and the centre panel, holding the image
// and bars, takes the rest.
void frmCustomReportPreview::layoutControls() {
    const int barHeight = w_.pnlBottom->sizeHint().height();
    w_.pnlBottom->setGeometry(0, height() - barHeight, width(), barHeight);
    w_.pnlCenter->setGeometry(0, 0, width(), height() - barHeight);
}

void frmCustomReportPreview::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // A minimised window's size is not used for layout or zoom.
    if (isMinimized()) return;
    layoutControls();
    ApplyZoom();
}

void frmCustomReportPreview::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    layoutControls();
    RefreshView();
}

void frmCustomReportPreview::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Every activation shows the current page again (the last page of a run
    // is stored there too), not only the first show.
    if (event->type() == QEvent::ActivationChange && isVisible() && isActiveWindow()) RefreshView();
}

bool frmCustomReportPreview::eventFilter(QObject* watched, QEvent* event) {
    // Entering the page box selects its number, so that typing replaces it;
    // after the mouse press has placed the cursor.
    if (watched == w_.txtPage && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, w_.txtPage, [box = w_.txtPage] { box->selectAll(); });
    return QDialog::eventFilter(watched, event);
}

void frmCustomReportPreview::closeEvent(QCloseEvent* event) {
    startup::SaveFormSettings(this);
    // Settings are saved and page files deleted on every close.
    DeleteTempPages();
    QDialog::closeEvent(event);
}

// Modal. Returns the printer chosen with Print for the whole preview; returns an empty string when
// the window is closed any other way or only the current page was printed.
QString frmCustomReportPreview::ShowPreview(QWidget* owner) {
    // Reparents while keeping the window flags, so the dialog stays a window of its own over the
    // owner.
    if (owner) setParent(owner, windowFlags());
    printerName_.clear();
    printChoice_.reset();
    exec();
    return printerName_;
}

void frmCustomReportPreview::printClicked() {
    const auto choice = platform::Printers::choosePrinter(this, QStringLiteral("Selezione Stampante"), 1);
    if (!choice) return;  // cancelled: nothing else
    try {
        // Printing the current page uses a job of its own, and the dialog stays open afterwards.
        if (w_.chkPrintCurrent->isChecked()) {
            Hourglass wait;
            if (shown_.isNull()) return;
            platform::PrintJob job(choice->printer, choice->pdfFile, windowTitle());
            const double scaleW = job.scaleWidth();
            const double scaleH = job.scaleHeight();
            // Pixels are taken at 96 to the inch: 794 × 1123 pixels is about 210.1 × 297.1 mm.
            const QSizeF own(shown_.width() * 25.4 / 96.0, shown_.height() * 25.4 / 96.0);
            // Fitted to the rounded printable width, or to the height if that makes it too tall; a
            // page smaller than the result keeps its own size. With a scale of 200 × 287: w = 200
            // and h = round(297.1 × 200 / 210.1) = 283, and since the page is wider than 200 it
            // prints at 200 × 283.
            double w = std::round(scaleW);
            double h = std::round(own.height() * w / own.width());
            if (h > scaleH) {
                h = scaleH;
                w = own.width() * h / own.height();
            } else if (own.width() <= w && own.height() <= h) {
                w = own.width();
                h = own.height();
            }
            job.paintPicture(shown_, QRectF(0, 0, w, h));
            QString error;
            if (!job.finish(&error))
                throw core::AppError(core::kErrPrinter, QStringLiteral("Zelt Order"), error);
            return;
        }
        // Otherwise the choice is kept and the window closes, so ShowPreview returns the printer
        // to its caller.
        printerName_ = choice->printer;
        printChoice_ = choice;
        close();
    } catch (const core::AppError& e) {
        platform::messageBox(e.description(), platform::kInformation, QString(), this);
    }
}

void frmCustomReportPreview::copyClicked() {
    // Nothing is copied when there is no page. What is copied is the page at its own size, not the
    // zoomed view.
    if (shown_.isNull()) return;
    QGuiApplication::clipboard()->setImage(shown_);
    platform::messageBox(QStringLiteral("La pagina è stata copia negli appunti."), platform::kInformation,
                         QString(), this);
}

}  // namespace reports
