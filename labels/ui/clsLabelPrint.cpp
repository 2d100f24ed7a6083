/*
 * Lays out equal labels in a grid, in millimetres, on a print job's pages or on a preview window's
 * picture. SetParameter takes the output and the geometry, fills any zero label size from the
 * printer's paper, and calls InitLabelPage. InitLabelPage resets the position, the counters and
 * the colour, and binds the drawing surface. Each NextLabel moves one column right, wraps to a new
 * row after the last column, and starts a new page when the next row would not fit. EndLabels,
 * which the destructor also runs, finishes the job only when endDocument was set. invoke exposes
 * the commands by name through a member table.
 */
#include "labels/ui/clsLabelPrint.h"

#include "core/ObjectBinding.h"
#include "core/RaiseError.h"
#include "labels/ui/frmLabelPreview.h"
#include "platform/ui/PageSurface.h"
#include "platform/ui/Printers.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace labels {

namespace {

// Red is in the low byte, green in the next and blue in the third; the top byte is ignored.
// Example: 0x00FF8000 gives red 0, green 128 and blue 255.
QColor colorOf(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

}  // namespace

clsLabelPrint::clsLabelPrint() = default;

// Running EndLabels here delivers a job that was set up with endDocument even when the caller
// never ends the labels itself.
clsLabelPrint::~clsLabelPrint() { EndLabels(); }

void clsLabelPrint::SetParameter(const Device& device, float labelHeight, float labelWidth, float topMargin,
                                 float leftMargin, std::int16_t columns, bool endDocument, bool horizontal) {
    printer_ = device.printer;
    // A print job wins over a preview: when both are given, preview_ stays null and InitLabelPage
    // binds the printer's surface.
    preview_ = printer_ ? nullptr : device.preview;
    // The printer the layout names, when installed, becomes the program's
    // printer (a job on one that is not installed prints on the current one).
    if (printer_) platform::Printers::setCurrent(printer_->deviceName());
    // Cleared so that InitLabelPage binds a surface only for the new device; with neither a
    // printer nor a preview it stays null.
    surface_ = nullptr;
    labelHeight_ = labelHeight;
    labelWidth_ = labelWidth;
    topMargin_ = topMargin;
    leftMargin_ = leftMargin;
    columns_ = columns;
    endDocument_ = endDocument;
    horizontal_ = horizontal;
    // A zero size means the label takes the paper's size, so the installed printers are checked
    // before printerPaper is asked for it.
    if (labelHeight_ == 0 || labelWidth_ == 0) {
        if (platform::Printers::installed().isEmpty())
            core::RaiseGenericError(*this,
                                    QStringLiteral("Nessuna stampante configurata.\r\rImpossibile stabilire "
                                                   "le dimensioni predefinite del foglio..."));
        const QSizeF paper = printerPaper();
        if (labelHeight_ == 0) labelHeight_ = float(paper.height());
        if (labelWidth_ == 0) labelWidth_ = float(paper.width());
    }
    InitLabelPage();
}

// The paper in millimetres, oriented by horizontal_, of the job's printer, or of the program's
// current printer when the output is a preview.
QSizeF clsLabelPrint::printerPaper() const {
    if (printer_) return platform::Printers::paperSizeMm(printer_->deviceName(), horizontal_);
    return platform::Printers::paperSizeMm(platform::Printers::current(), horizontal_);
}

// For a printer the page is the real paper. For a preview the page is the area that
// SizePreviewSurface computes: one row of labels plus the margins.
void clsLabelPrint::InitLabelPage() {
    curX_ = curY_ = 0;
    pageLabelCount_ = 0;
    columnIndex_ = 0;
    // A column count of zero or less becomes 1, so NextLabel wraps after at least one label.
    if (columns_ <= 0) columns_ = 1;
    color_ = 0;
    copyCount_ = 1;
    ignoreLabel_ = false;
    deliveryError_.clear();
    if (printer_) {
        surface_ = printer_.get();
        // The orientation is set before the paper is read, so the page height and width follow it.
        if (printer_->landscape() != horizontal_) printer_->setLandscape(horizontal_);
        const QSizeF paper = printer_->paperSizeMm();
        pageHeight_ = float(paper.height());
        pageWidth_ = float(paper.width());
        // sheetWidth_ holds the printer's paper width in both branches, while pageWidth_ on a
        // preview is only the width of the label row.
        sheetWidth_ = paper.width();
        if (labelHeight_ == 0) labelHeight_ = pageHeight_;
        if (labelWidth_ == 0) labelWidth_ = pageWidth_;
        // After this, drawing coordinates on the job are millimetres, the same unit as the label
        // sizes and margins.
        surface_->setScaleMillimetres();
    } else if (preview_) {
        surface_ = &preview_->surface();
        const QSizeF area = SizePreviewSurface(surface_, preview_, false);
        pageHeight_ = float(area.height());
        pageWidth_ = float(area.width());
        sheetWidth_ = printerPaper().width();
    }
    if (surface_) {
        surface_->fontTransparent = true;
        // Pushes the reset colour (0) as both the fill and the fore colour of the newly bound
        // surface.
        setColor(color_);
    }
}

// Example: 3 columns 60 wide, left margin 5, top margin 10 and label height 30 give an area of 185
// x 40. That is wider than high, so on a 1280-wide screen the window becomes 1216 wide and
// 1216*40/185 = 262 high.
QSizeF clsLabelPrint::SizePreviewSurface(platform::PageSurface* surface, QWidget* window, bool pageMode) {
    QSizeF area =
        pageMode ? printerPaper() : QSizeF(columns_ * labelWidth_ + leftMargin_, topMargin_ + labelHeight_);
    // A zero or negative area, such as one from unset label sizes, becomes 1 x 1, so the resize
    // divisions below never divide by zero.
    if (area.width() <= 0 || area.height() <= 0) area = QSizeF(1, 1);
    if (window) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSize avail = screen ? screen->availableGeometry().size() : QSize(1280, 800);
        if (area.height() > area.width()) {
            const int h = int(avail.height() * 0.95);
            window->resize(std::max(1, int(h * area.width() / area.height())), h);
        } else {
            const int w = int(avail.width() * 0.95);
            window->resize(w, std::max(1, int(w * area.height() / area.width())));
        }
    }
    // Only an ImageSurface is resized. Its size and its scale are both the area plus one in each
    // direction.
    if (auto* picture = dynamic_cast<platform::ImageSurface*>(surface)) {
        picture->resize(QSizeF(area.width() + 1, area.height() + 1));
        picture->setScale(area.width() + 1, area.height() + 1);
    }
    return area;
}

// With a null surface only the window is sized, here to the printer's whole sheet.
void clsLabelPrint::sizeObjectHost(QWidget& window) { SizePreviewSurface(nullptr, &window, true); }

platform::PageSurface& clsLabelPrint::drawingSurface() {
    if (!surface_)
        core::RaiseGenericError(*this, QStringLiteral("Nessuna superficie di stampa delle etichette."));
    return *surface_;
}

// Also true while no surface is bound yet.
bool clsLabelPrint::Preview() const { return !surface_ || !surface_->isPrinter(); }

// With a job, this follows the job's own ended state; without one, it is true only when there is
// no preview either.
bool clsLabelPrint::DocumentEnded() const {
    if (printer_) return printer_->ended();
    return !preview_;
}

void clsLabelPrint::setColor(std::uint32_t color) {
    color_ = color;
    if (surface_) {
        surface_->setFillColor(colorOf(color));
        surface_->setForeColor(colorOf(color));
    }
}

void clsLabelPrint::NextCopy() {
    // Capped at 32767, the largest int16, so the count never wraps negative; the page count in
    // NextLabel is capped the same way.
    if (copyCount_ < 32767) ++copyCount_;
}

void clsLabelPrint::NextLabel() {
    // A label marked to be ignored does not advance: the flag is used up and the position stays
    // for the next label.
    if (ignoreLabel_) {
        ignoreLabel_ = false;
        return;
    }
    // On a preview, each finished label gets a red outline at its place, and then the previous
    // fore colour comes back; a printed label gets no outline.
    if (surface_ && !surface_->isPrinter()) {
        const QColor fore = surface_->foreColor();
        surface_->setForeColor(QColor(255, 0, 0));
        const QPointF from(leftMargin_ + curX_, topMargin_ + curY_);
        surface_->box(from, from + QPointF(labelWidth_, labelHeight_));
        surface_->setForeColor(fore);
    }
    ++columnIndex_;
    if (pageLabelCount_ < 32767) ++pageLabelCount_;
    // With 3 columns of width 60, curX_ goes 0, 60, 120; the third call sets it back to 0 and
    // moves curY_ down one label height.
    if (columnIndex_ < columns_) {
        curX_ += labelWidth_;
        return;
    }
    columnIndex_ = 0;
    curX_ = 0;
    curY_ += labelHeight_;
    // The test checks the next row's bottom, without the top margin. With page height 297 and
    // label height 70, rows start at 0, 70, 140 and 210; then 280+70 >= 297 starts a new page.
    if (curY_ + labelHeight_ >= pageHeight_) {
        // The new page begins only when something is drawn on it.
        if (surface_ && surface_->isPrinter()) surface_->newPage();
        curY_ = 0;
        pageLabelCount_ = 0;
    }
}

void clsLabelPrint::ForceEndDocument() {
    // Without a job, or once the job has ended, this returns at once, so a second call does
    // nothing.
    if (!printer_ || printer_->ended()) return;
    QString error;
    // A delivery failure is kept in deliveryError_ rather than raised.
    if (!printer_->finish(&error)) deliveryError_ = error;
}

void clsLabelPrint::EndLabels() {
    // Without endDocument the job stays open for a further run, and only the position and the
    // column are reset.
    if (endDocument_) ForceEndDocument();
    curX_ = curY_ = 0;
    columnIndex_ = 0;
}

core::Variant clsLabelPrint::invoke(const QString& name, core::CallKind kind,
                                    std::span<core::Variant* const> args) {
    using S = clsLabelPrint;
    // Built once, on the first call, from the page drawing members plus the label commands and
    // properties listed below.
    static const core::MemberTable table = [] {
        auto b = core::MemberTable::of<S>();
        reports::addPageMembers(b);
        b.action("NextLabel", &S::NextLabel);
        b.action("ForceEndDocument", &S::ForceEndDocument);
        b.property("PageLabelCount", &S::PageLabelCount);
        b.action("EndLabels", &S::EndLabels);
        b.property("IgnoreLabel", &S::IgnoreLabel, &S::setIgnoreLabel);
        b.property("CopyCount", &S::CopyCount, &S::setCopyCount);
        b.action("NextCopy", &S::NextCopy);
        return b.build();
    }();
    return table.invoke(*this, name, kind, args);
}

}  // namespace labels
