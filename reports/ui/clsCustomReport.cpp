/*
 * Implements the report page object that layout scripts drive. SetParameter stores a layout's
 * geometry and chooses the surface: a print job, or a page of the preview window. InitializeVars
 * then resets the position and derives any zero sizes from the sheet. Scripts move through a grid
 * of modules (NextReportModule goes across the columns, then down, and starts a new sheet or
 * preview page when the next row of modules does not fit) and through the rows of each module's
 * rows area (NewReportRow, RowEnd). The shared drawing members draw at CurX/CurY through the
 * DrawingHost overrides, and the background is painted once per module. EndReports ends the job
 * and detaches the surface.
 */
#include "reports/ui/clsCustomReport.h"

#include "core/LanguageErrors.h"
#include "core/ObjectBinding.h"
#include "core/RaiseError.h"
#include "core/RunCheck.h"
#include "platform/ui/PageSurface.h"
#include "platform/ui/Printers.h"
#include "reports/ReportLayoutRecord.h"
#include "reports/ui/frmCustomReportPreview.h"
#include "startup/OSWinUtil.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace reports {

namespace {

// Splits a layout colour with red in the low byte, green in the next and blue in the third:
// 0x0000FF is pure red and 0xFF0000 pure blue. The top byte is ignored.
QColor colorOf(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// A 16-bit counter one up; beyond 32767 the language's overflow.
void countUp(std::int16_t& counter) {
    // Checked before the increment, so the counter never wraps: at 32767 it raises instead of
    // becoming -32768.
    if (counter == 32767)
        throw core::AppError(core::kErrOverflow, QStringLiteral("Zelt Order"), QStringLiteral("Overflow"));
    ++counter;
}

// The loaded background image as the scripts see a picture: Handle (the
// default member, not 0), Type 1 (a bitmap), Width and Height in hundredths
// of a millimetre.
class ScriptPicture : public core::Object {
  public:
    explicit ScriptPicture(const QImage& image) : image_(image) {}
    QString typeName() const override { return QStringLiteral("Picture"); }
    core::Variant invoke(const QString& name, core::CallKind kind,
                         std::span<core::Variant* const> args) override {
        using S = ScriptPicture;
        // Built once, on the first call, and shared by every ScriptPicture.
        static const core::MemberTable table = [] {
            auto b = core::MemberTable::of<S>();
            b.property("Handle", &S::handle);
            b.property("Type", [](S&, const core::CallArgs&) { return core::Variant(std::int16_t(1)); });
            b.property("Width", [](S& p, const core::CallArgs&) {
                // Pixels times hundredths of a millimetre per pixel. A 96-pixel-wide image with no
                // resolution gives 96 × 2540 / 96 = 2540, that is 25.4 mm.
                return core::Variant(std::int32_t(std::lround(p.image_.width() * p.himetricPerPixel(true))));
            });
            b.property("Height", [](S& p, const core::CallArgs&) {
                return core::Variant(
                    std::int32_t(std::lround(p.image_.height() * p.himetricPerPixel(false))));
            });
            b.defaultMember("Handle");
            return b.build();
        }();
        return table.invoke(*this, name, kind, args);
    }

  private:
    // Taken from the image's cache key, masked to 31 bits so it stays positive, with bit 0 set so
    // it is never 0.
    std::int32_t handle() const { return std::int32_t(image_.cacheKey() & 0x7FFFFFFF) | 1; }
    // The image's own resolution; 96 dots an inch when it gives none.
    double himetricPerPixel(bool across) const {
        const int dotsPerMetre = across ? image_.dotsPerMeterX() : image_.dotsPerMeterY();
        // A metre holds 100000 hundredths of a millimetre, so 3780 dots a metre gives about 26.46
        // per dot. Without a resolution, one inch (2540) is shared among 96 dots.
        return dotsPerMetre > 0 ? 100000.0 / dotsPerMetre : 2540.0 / 96.0;
    }
    QImage image_;
};

}  // namespace

clsCustomReport::clsCustomReport() = default;

// A report object that is destroyed while its print job is open still finishes that job.
clsCustomReport::~clsCustomReport() { EndReports(); }

// Every field set here feeds InitializeVars, which is called last; it derives the sizes left at 0
// and prepares the surface.
void clsCustomReport::SetParameter(const Device& device, float reportHeight, float reportWidth,
                                   float reportTop, float reportLeft, std::int16_t columns, float rowDim,
                                   float reportRowsTop, float reportRowsBottom, const QString& backImageFile,
                                   float bottomImageBorder, const QString& vbScript,
                                   bool horizontalOrientation, const QString& reportGroupName) {
    // Refused before anything changes: the printer stays the current one.
    if (!ReportLayoutRecord::rowDimUsable(rowDim))
        core::RaiseGenericError(*this, ReportLayoutRecord::rowDimRefusal(core::Variant(rowDim).toString()));
    // A print job becomes the surface at once. In preview the surface stays unset here, and
    // InitializeVars takes a fresh page from the window.
    if (device.printer) {
        printer_ = device.printer;
        surface_ = printer_.get();
        preview_ = nullptr;
        // The printer the layout names, when installed, is the program's
        // printer from now on (a job on a printer that is not installed
        // prints on the current one, which stays).
        platform::Printers::setCurrent(printer_->deviceName());
    } else {
        preview_ = device.preview;
        printer_.reset();
        surface_ = nullptr;
    }
    reportHeight_ = reportHeight;
    reportWidth_ = reportWidth;
    reportTop_ = reportTop;
    reportLeft_ = reportLeft;
    columns_ = columns;
    rowDim_ = rowDim;
    rowDimCur_ = rowDim;
    rowDimText_ = 0;
    reportRowsTop_ = reportRowsTop;
    reportRowsBottom_ = reportRowsBottom;
    backImageFile_ = backImageFile;
    bottomImageBorder_ = bottomImageBorder;
    vbScript_ = vbScript;
    horizontal_ = horizontalOrientation;
    reportGroupName_ = reportGroupName;

    // The previous layout's picture is dropped first, so a layout with no background file shows
    // none.
    backImage_ = QImage();
    if (!backImageFile_.isEmpty()) {
        const QString path = startup::GetAbsolutePath(backImageFile_);
        // A missing file is reported by the name the layout gives, not by the resolved path. A
        // file that exists but cannot be read raises readPicture's error instead.
        if (!startup::FileExists(path))
            throw core::AppError(core::kErrFileNotFound, QStringLiteral("Zelt Order"),
                                 QStringLiteral("File non trovato: ") + backImageFile_);
        backImage_ = readPicture(path, backImageFile_);
    }
    // A rows-area bottom of 0 means down to the sheet's end. It is read before InitializeVars sets
    // the job's orientation.
    if (reportRowsBottom_ == 0) {
        // With no printer installed there is no sheet size to take, so the layout is refused.
        if (platform::Printers::installed().isEmpty())
            core::RaiseGenericError(*this,
                                    QStringLiteral("Nessuna stampante configurata.\r\rImpossibile stabilire "
                                                   "le dimensioni predefinite del foglio..."));
        reportRowsBottom_ = float(printerPaperAsSet().height());
    }
    InitializeVars();
}

QSizeF clsCustomReport::printerPaperAsSet() const {
    if (printer_) return printer_->paperSizeMm();
    return platform::Printers::paperSizeMm(platform::Printers::current(), false);
}

QSizeF clsCustomReport::printerPaper() const {
    if (printer_) return platform::Printers::paperSizeMm(printer_->deviceName(), horizontal_);
    return platform::Printers::paperSizeMm(platform::Printers::current(), horizontal_);
}

// May receive a null job. The surface is then null, and InitializeVars takes the preview branch if
// a window is still attached. Position and counters restart in either case.
void clsCustomReport::ChangePrinter(std::shared_ptr<platform::PrintJob> printer) {
    printer_ = std::move(printer);
    surface_ = printer_.get();
    if (printer_) platform::Printers::setCurrent(printer_->deviceName());
    InitializeVars();
}

// Restarts at the first module of the first sheet. Position, counters, flags and colour (black)
// return to zero before the surface is prepared.
void clsCustomReport::InitializeVars() {
    moduleX_ = moduleY_ = rowOffset_ = 0;
    columnIndex_ = 0;
    moduleCount_ = 0;
    previewLimitReached_ = false;
    rowPrinting_ = moduleStarted_ = ignoreNextNewRow_ = false;
    color_ = 0;
    // A column count of 0 would divide the module width by zero here and in SizeOutputSurface, so
    // it is treated as one column.
    if (columns_ == 0) columns_ = 1;
    if (printer_) {
        surface_ = printer_.get();
        if (printer_->landscape() != horizontal_) printer_->setLandscape(horizontal_);
        const QSizeF paper = printer_->paperSizeMm();
        // Sizes left at 0 come from the sheet, with equal margins on both sides and the width
        // shared among the columns. A sheet 210 wide with reportLeft 10 and 2 columns gives
        // modules (210 - 20) / 2 = 95 wide.
        if (reportHeight_ == 0) reportHeight_ = float(paper.height() - 2.0 * reportTop_);
        if (reportWidth_ == 0) reportWidth_ = float((paper.width() - 2.0 * reportLeft_) / columns_);
        sheetWidth_ = paper.width();
        surface_->setScaleMillimetres();
    } else if (preview_) {
        // A preview run discards every page the window holds, including its files, and starts
        // drawing on a fresh page.
        preview_->PageClear();
        surface_ = &preview_->PageAdd();
        surface_->fontTransparent = true;
        surface_->clear();
        // Not fitted: the picture covers the module grid and the top and left margins only.
        // sheetWidth_ still takes the printer's whole sheet.
        SizeOutputSurface(surface_, nullptr, false);
        sheetWidth_ = printerPaper().width();
    }
    // Transparency and colour are applied to whichever surface came out above, the print job
    // included.
    if (surface_) {
        surface_->fontTransparent = true;
        setColor(color_);
    }
}

// Gives the surface, and the window if there is one, the page's proportions and a millimetre
// scale. This keeps drawing coordinates the same in preview and in print.
void clsCustomReport::SizeOutputSurface(platform::PageSurface* surface, QWidget* window, bool fit) {
    const QSizeF paper = printerPaper();
    QSizeF page;
    // Without fit, the page is the grid of modules after the left and top margins, with no right
    // or bottom margin. Zero sizes take the sheet in the layout's orientation.
    if (!fit) {
        if (reportHeight_ == 0) reportHeight_ = float(paper.height());
        if (reportWidth_ == 0) reportWidth_ = float(paper.width() / columns_);
        page = QSizeF(columns_ * reportWidth_ + reportLeft_, reportTop_ + reportHeight_);
    } else {
        // Fit overwrites the module sizes with the whole sheet, so the module geometry afterwards
        // is the sheet's.
        reportHeight_ = float(paper.height());
        reportWidth_ = float(paper.width());
        page = QSizeF(reportWidth_, reportHeight_);
    }
    if (window) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSize avail = screen ? screen->availableGeometry().size() : QSize(1280, 800);
        // A tall or square page takes 95% of the free screen height, and the width that keeps its
        // proportion. 210 × 297 on a 1000-pixel-high area gives 671 × 950. Wide pages are fitted
        // by width instead.
        if (page.height() >= page.width()) {
            const int h = int(avail.height() * 0.95);
            window->resize(int(h * page.width() / page.height()), h);
        } else {
            const int w = int(avail.width() * 0.95);
            window->resize(w, int(w * page.height() / page.width()));
        }
    }
    // Only a picture surface is resized. A print job keeps its paper and receives only the scale.
    if (auto* picture = dynamic_cast<platform::ImageSurface*>(surface)) picture->resize(page);
    if (surface) surface->setScale(columns_ * reportWidth_ + reportLeft_, reportTop_ + reportHeight_);
}

float clsCustomReport::CurX() const { return reportLeft_ + moduleX_; }

float clsCustomReport::CurY() const {
    // Outside row printing, the position is the module's top-left corner. During row printing it
    // is the top of the current row.
    if (!rowPrinting_) return reportTop_ + moduleY_;
    const double y = double(reportTop_ + moduleY_ + reportRowsTop_ + rowOffset_);
    // Rounded to hundredths of a millimetre, so drift from summing float row heights does not
    // show: 35.000004 reads 35.
    return float(std::nearbyint(y * 100.0) / 100.0);
}

// While rows print, CurY already contains the row offset and RowY gives 0. Otherwise RowY gives
// the row's distance from the module's top.
float clsCustomReport::RowY() const { return rowPrinting_ ? 0.0f : reportRowsTop_ + rowOffset_; }

// True when the row after the current one would not fit in the rows area. With rows top 40, offset
// 200, current and default heights of 5 and bottom 250: 40 + 200 + 5 + 5 = 250 ≥ 250, so this is
// the last row.
bool clsCustomReport::LastRow() const {
    float end = reportRowsTop_ + rowOffset_ + rowDimCur_;
    // A pending ignore means the next NewReportRow will not move, so only the current row has to
    // fit.
    if (!ignoreNextNewRow_) end += rowDim_;
    return end >= reportRowsBottom_;
}

// No surface counts as preview, so after EndReports Preview is true even for a printed report.
bool clsCustomReport::Preview() const { return !surface_ || !surface_->isPrinter(); }

bool clsCustomReport::SheetIsEmpty() const { return !surface_ || !surface_->pageStarted(); }

// Lines and fills take the same colour. The value is kept even without a surface.
void clsCustomReport::setColor(std::uint32_t color) {
    color_ = color;
    if (surface_) {
        surface_->setFillColor(colorOf(color));
        surface_->setForeColor(colorOf(color));
    }
}

void clsCustomReport::setRowDimCur(float value) {
    // A row may be made shorter than RowDim but never taller. A shorter height lasts only until
    // the next row or module resets it.
    if (value > rowDim_)
        core::RaiseGenericError(*this, QStringLiteral("La nuova dimensione della riga corrente (") +
                                           core::Variant(value).toString() +
                                           QStringLiteral(") non può superare quella predefinita (") +
                                           core::Variant(rowDim_).toString() + QStringLiteral(")"));
    rowDimCur_ = value;
}

void clsCustomReport::NewReportRow() {
    // A pending ignore, set by NextReportModule, swallows exactly one call. This keeps the first
    // row of a new module at offset 0.
    if (!ignoreNextNewRow_) {
        // NextReport zeroes the offset and sets the ignore flag. The flag is cleared again below,
        // so the next call after a module break moves normally.
        if (LastRow())
            NextReport();
        else
            rowOffset_ += rowDimCur_;
        rowDimText_ = 0;
        rowDimCur_ = rowDim_;
        // Lets the window handle pending events between rows, so a long run keeps the interface
        // responding.
        QCoreApplication::processEvents();
    }
    ignoreNextNewRow_ = false;
}

// Fills the rest of the rows area with empty rows and stops at the last one, so RowEnd itself
// never changes module.
void clsCustomReport::RowEnd() {
    // Cleared first, so the first step moves and LastRow counts the following row.
    ignoreNextNewRow_ = false;
    // Every row after the first one moves by RowDim. A rows area so far down
    // the module that the row height is lost in the sum leaves the row where
    // it was: that ends the call, as the stop and the time-out do.
    while (!LastRow()) {
        core::checkRun();
        const float before = reportRowsTop_ + rowOffset_;
        // Only full steps are checked. A current row shortened to 0 does not move, and the step
        // after it is full again.
        const bool fullStep = rowDimCur_ == rowDim_;
        NewReportRow();
        // Example: with the rows area at 16777216 mm and rows of 1 mm, the float sum stays at
        // 16777216 and this error is raised.
        if (fullStep && !(reportRowsTop_ + rowOffset_ > before))
            core::RaiseGenericError(
                *this, QStringLiteral("prn.RowEnd: la riga corrente non avanza: righe di ") +
                           core::Variant(rowDim_).toString() + QStringLiteral(" mm a ") +
                           core::Variant(before).toString() + QStringLiteral(" mm dall'inizio del modulo"));
    }
}

void clsCustomReport::NextReportModule() {
    // One call of a layout that begins module after module (a loop of
    // NextReportModule) stops here, before its pages fill the memory; the
    // runner then shows the preview limit's message and the pages made.
    if (preview_ && Preview() && moduleCount_ >= kPreviewLimit) {
        // PreviewLimitReached reports this afterwards. The check needs both a preview window and a
        // non-printer surface, so a print run has no limit.
        previewLimitReached_ = true;
        throw core::AppError(core::kGenericErrorNumber, QStringLiteral("Zelt Order"),
                             QStringLiteral("Anteprima di stampa interrotta..."), true);
    }
    // A module left before anything was drawn still receives its background, painted at its own
    // position before the position moves.
    EnsureBackImage();
    platform::PageSurface& s = drawingSurface();
    // Outlines the module in red and its rows area in green, about half a millimetre inside the
    // edges. The colour and fill mode are restored afterwards.
    if (markOutputAreas_) {
        const QColor before = s.foreColor();
        const bool fill = s.fillSolid;
        s.fillSolid = false;
        const double x = reportLeft_ + moduleX_;
        const double y = reportTop_ + moduleY_;
        s.setForeColor(QColor(255, 0, 0));
        s.box(QPointF(x + 0.5, y + 1), QPointF(x + reportWidth_ - 0.5, y + reportHeight_ - 0.5));
        s.setForeColor(QColor(0, 255, 0));
        s.box(QPointF(x + 0.5, y + reportRowsTop_ + 0.5),
              QPointF(x + reportWidth_ - 0.5, y + reportRowsBottom_ - 0.5));
        s.setForeColor(before);
        s.fillSolid = fill;
    }
    // Columns fill from left to right. After the last column, the grid drops one module height and
    // returns to the first column.
    countUp(columnIndex_);
    if (columnIndex_ < columns_) {
        moduleX_ += reportWidth_;
    } else {
        columnIndex_ = 0;
        moduleX_ = 0;
        moduleY_ += reportHeight_;
        // A new sheet starts when the next row of modules would pass the surface's scale height.
        // With 297 and modules 140 high, the second row starts at 140 (280 < 297) on the same
        // sheet, and the next at 280 (420 ≥ 297) goes to a new sheet.
        if (moduleY_ + reportHeight_ >= s.scaleHeight()) {
            // The print job gets a new sheet only while it is the current surface. Otherwise the
            // preview page is committed and a fresh one taken.
            if (printer_ && surface_ == printer_.get())
                printer_->newPage();
            else
                AddPreviewPage();
            moduleY_ = 0;
        }
    }
    countUp(moduleCount_);
    // The new module starts with no row moved and the default row height. Its background is
    // painted at its first drawing, and its first NewReportRow is ignored.
    rowDimCur_ = rowDim_;
    rowDimText_ = 0;
    rowOffset_ = 0;
    moduleStarted_ = false;
    ignoreNextNewRow_ = true;
}

// Commits the page drawn so far, which may raise the preview's file error, then points the surface
// at the cleared page picture.
void clsCustomReport::AddPreviewPage() {
    if (!preview_) return;
    preview_->CommitAddingPage();
    surface_ = &preview_->PageAdd();
}

// Paints regardless of moduleStarted_, so a script calling it paints again. The picture is
// stretched over the module, less bottomImageBorder_ at its foot.
void clsCustomReport::LoadBackImage() {
    if (backImage_.isNull()) return;
    drawingSurface().paintPicture(backImage_, QRectF(reportLeft_ + moduleX_, reportTop_ + moduleY_,
                                                     reportWidth_, reportHeight_ - bottomImageBorder_));
}

// The once-per-module guard behind backgroundStep: the first drawing in a module paints the
// background beneath it.
void clsCustomReport::EnsureBackImage() {
    if (!moduleStarted_) {
        LoadBackImage();
        moduleStarted_ = true;
    }
}

void clsCustomReport::EndReports() {
    // A job that has already ended is not finished again, so the destructor's call after an
    // explicit EndReports leaves the job alone. printer_ is kept, so printJob() still returns it.
    if (printer_ && !printer_->ended()) printer_->finish();
    // With no surface, every drawing member now raises object-not-set through drawingSurface.
    preview_ = nullptr;
    surface_ = nullptr;
    moduleX_ = moduleY_ = 0;
    columnIndex_ = 0;
}

// Every drawing member reaches the surface through here. Without one, the language's
// object-not-set error is raised rather than anything being drawn.
platform::PageSurface& clsCustomReport::drawingSurface() {
    if (!surface_)
        throw core::AppError(core::kErrObjectNotSet, QStringLiteral("Zelt Order"),
                             QStringLiteral("Variabile oggetto o variabile del blocco With non impostata"));
    return *surface_;
}

// Pictures are placed from the module's corner, never from the current row as drawingOrigin is.
QPointF clsCustomReport::imageOrigin() const {
    return QPointF(reportLeft_ + moduleX_, reportTop_ + moduleY_);
}

// Keeps the deepest text of the current row. With CurY at 50 and a line ending at 58.2 it becomes
// 8.2, and a later, shallower line leaves it unchanged.
void clsCustomReport::textLinePrinted(double currentY) {
    const float used = float(currentY - CurY());
    if (used > rowDimText_) rowDimText_ = used;
}

// Sizes the host to the whole sheet, which also sets the module sizes to the sheet's.
void clsCustomReport::sizeObjectHost(QWidget& window) { SizeOutputSurface(nullptr, &window, true); }

core::Variant clsCustomReport::invoke(const QString& name, core::CallKind kind,
                                      std::span<core::Variant* const> args) {
    using core::CallArgs;
    using core::Variant;
    using S = clsCustomReport;
    static const core::MemberTable table = [] {
        auto b = core::MemberTable::of<S>();
        addPageMembers(b);
        b.action("InitializeVars", &S::InitializeVars);
        b.action("LoadBackImage", &S::LoadBackImage);
        b.action("NextReportModule", &S::NextReportModule);
        b.action("NextReport", &S::NextReport);
        b.action("NewReportRow", &S::NewReportRow);
        b.action("NewRow", &S::NewRow);
        b.action("EndReports", &S::EndReports);
        b.action("RowEnd", &S::RowEnd);
        b.property("RowPrinting", &S::RowPrinting, &S::setRowPrinting);
        b.property("CurX", &S::CurX);
        b.property("CurY", &S::CurY);
        b.property("RowY", &S::RowY);
        b.property("LastRow", &S::LastRow);
        b.property("BackImageFile", &S::BackImageFile);
        // The loaded background, Nothing when the layout has none.
        b.property("BackImage", [](S& s, const CallArgs&) {
            // Each read wraps the background in a new picture object. The result is Nothing when
            // no image is loaded.
            return s.backImage_.isNull() ? Variant::nothing()
                                         : Variant(std::make_shared<ScriptPicture>(s.backImage_));
        });
        b.property("ReportModuleCount", &S::ReportModuleCount);
        // ReportCount and ReportModuleCount read the same counter.
        b.property("ReportCount", &S::ReportCount);
        b.property("ReportModuleIsEmpty", &S::ReportModuleIsEmpty);
        b.property("VBScript", &S::VBScript);
        b.property("IgnoreNextNewRow", &S::IgnoreNextNewRow, &S::setIgnoreNextNewRow);
        b.property("RowDim", &S::RowDim);
        b.property("RowDimCur", &S::RowDimCur, &S::setRowDimCur);
        b.property("RowDimText", &S::RowDimText);
        b.property("DataReferenceName", &S::DataReferenceName);
        b.method("SetDataReferenceName", 1, 1, [](S& s, const CallArgs& a) {
            s.SetDataReferenceName(a.string(0));
            return Variant();
        });
        b.property("ReportGroupName", &S::ReportGroupName, &S::setReportGroupName);
        b.property("MarkOutputAreas", &S::MarkOutputAreas, &S::setMarkOutputAreas);
        return b.build();
    }();
    return table.invoke(*this, name, kind, args);
}

}  // namespace reports
