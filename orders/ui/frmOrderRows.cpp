/*
 * Keeps the open order's rows: a source over RigheOrdini tied to the order is bound to the grid,
 * and articles are added to it by typed code, by pick list or by bursts from a reader, with
 * quantities asked, stepped, edited or deleted. Refresh_Articoli is where the commands meet: after
 * changing a row they call it with that row's key, so the source is opened again and the grid is
 * bound again on that row, and it always ends by clearing the code box. Scanned codes wait in
 * scanQueue_ while scanTimer_ runs, and processScannedCodes adds them. During a burst, NotFound
 * gathers the codes that were not found so that one message names them all.
 */
#include "orders/ui/frmOrder.h"

#include "orders/ui/frmOrderShared.h"

#include "controls/DataGrid.h"
#include "controls/DataGridModel.h"
#include "controls/DataPanel.h"
#include "controls/MubCommand.h"
#include "controls/ViewGridSettings.h"
#include "controls/ViewUtility.h"
#include "core/AppError.h"
#include "datalib/DataSource.h"
#include "orders/BarcodeReader.h"
#include "orders/ui/KeyClock.h"
#include "orders/ui/frmSetQantity.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QScopedValueRollback>
#include <QTimer>
#include <utility>

namespace orders::ui {

using namespace detail;

// ---- The rows -------------------------------------------------------------------------------

void frmOrder::Refresh_Articoli(const core::Variant& key) {
    WaitCursor wait;
    try {
        // The handler on the old source is cut before a new source replaces it, and -1 marks that
        // none is connected.
        if (m_objRigheOrdine && m_objEvents_RigheOrdine >= 0)
            m_objRigheOrdine->disconnectRefresh(m_objEvents_RigheOrdine);
        m_objEvents_RigheOrdine = -1;
        // With no open order the rows source is dropped and the grid is unbound, but the panels
        // are still refreshed.
        if (!HasOpenOrder()) {
            m_objRigheOrdine.reset();
            w_.dgRighe->Bind(nullptr, nullptr);
        } else {
            datalib::Database& db = database();
            const datalib::ReferenceDef* righe =
                m_objOrdine->tableDef().findReference(QStringLiteral("Righe"));
            // A new source is opened on every call, tied to the order through its Righe reference.
            m_objRigheOrdine = datalib::DataSource::open(
                m_objOrdine->Database(), *db.tableDef(QStringLiteral("RigheOrdini")), {},
                QStringLiteral("PosizioneRiga"), m_strRowColumns, m_objOrdine, righe);
            // Each refresh of the rows source applies the grid layout again, and that also hides
            // the key columns again.
            m_objEvents_RigheOrdine =
                m_objRigheOrdine->connectRefresh([this](datalib::DataSource&) { ApplyRowsLayout(); });
            // Positioned first: the row stood on counts for the widths the
            // grid takes from its cells.
            if (!key.isEmptyOrNull())
                m_objRigheOrdine->MoveToKey(key);
            else if (!m_objRigheOrdine->DataEmpty())
                m_objRigheOrdine->RowLast();
            w_.dgRighe->Bind(m_objRigheOrdine, m_objGridSettings.get());
            hideRowsKeyColumns();
        }
        w_.DataPanel->Refresh();
        w_.DataPanelTotal->Refresh();
    } catch (const core::AppError& e) {
        // A failure is shown in a plain box, and the code entry below is still reset.
        box(e.description(), platform::kOkOnly, this);
    }
    ResetCodeEntry();
}

void frmOrder::ApplyRowsLayout() {
    // When no source is bound (no open order) there is nothing to lay out.
    if (!w_.dgRighe->gridModel()) return;
    w_.dgRighe->ApplyLayout(m_objGridSettings.get());
    hideRowsKeyColumns();
}

void frmOrder::hideRowsKeyColumns() {
    auto* model = w_.dgRighe->gridModel();
    if (!model) return;
    // Columns on OID or Data, in any letter case, are hidden. Every other column is shown, so a
    // column hidden earlier comes back.
    for (int c = 0; c < model->columnCount(); ++c) {
        const QString field = model->fieldOf(c);
        const bool hidden = field.compare(QStringLiteral("OID"), Qt::CaseInsensitive) == 0 ||
                            field.compare(QStringLiteral("Data"), Qt::CaseInsensitive) == 0;
        w_.dgRighe->setColumnHidden(c, hidden);
    }
}

bool frmOrder::rowsOnGridRow(bool beep) {
    // A bookmark of 0 means the grid stands on no row. It beeps only when the caller asks for it.
    const qint64 bookmark = w_.dgRighe->Bookmark();
    if (!m_objRigheOrdine || bookmark == 0) {
        if (beep) QApplication::beep();
        return false;
    }
    // The bookmark is used as the row key, and RowValid tells whether a row with that key was
    // found.
    m_objRigheOrdine->MoveToKey(core::Variant(double(bookmark)));
    return m_objRigheOrdine->RowValid();
}

void frmOrder::ResetCodeEntry() {
    // A hidden or disabled code box is left as it is, together with its list and timer.
    if (w_.txtCode_Articolo->isHidden() || !w_.txtCode_Articolo->isEnabled()) return;
    {
        // Signals are blocked so that the box's text-change handlers do not run on the clearing.
        const QSignalBlocker block(w_.txtCode_Articolo);
        w_.txtCode_Articolo->clear();
    }
    w_.tmtHelp_ArticoliLib->stop();
    w_.lstHelp_ArticoliLib->clear();
    w_.lstHelp_ArticoliLib->hide();
    w_.txtCode_Articolo->setFocus();
}

// ---- Article entry --------------------------------------------------------------------------

core::Variant frmOrder::AddElementByCode(const QString& code, double quantity, core::Currency price,
                                         const core::Variant& promotion, bool noPrompt) {
    // Without a rows source nothing is added, and an empty Variant comes back.
    if (!m_objRigheOrdine) return {};
    platform::BoxOwner boxes(this);
    const core::Variant key =
        orders::AddElementByCode(*m_objRigheOrdine, code, quantity, price, promotion, noPrompt, *this);
    // Only the totals are refreshed here; the grid is left for the caller to refresh.
    w_.DataPanelTotal->Refresh();
    return key;
}

core::Variant frmOrder::PickArticle(const std::shared_ptr<datalib::DataSource>& articles) {
    return controls::ViewUtility::View(articles, this).PickList(QString());
}

bool frmOrder::AskQuantityEachArticle() const { return w_.chkRequest_Quantita->isChecked(); }

void frmOrder::AskRowQuantity() {
    // The grid catches up first, so the agent sees the row whose quantity is about to be asked.
    showRowsUpToCurrent();
    askQuantityOfCurrentRow();
}

void frmOrder::showRowsUpToCurrent() {
    controls::DataGridModel* model = w_.dgRighe->gridModel();
    if (!model || !m_objRigheOrdine || model->dataSource() != m_objRigheOrdine ||
        !m_objRigheOrdine->RowValid())
        return;
    // The rows added while the grid was not told (a burst's codes, added one
    // after another) are told to it as rows added at its end: no reset, so
    // the columns keep the layout measured when the rows were bound (measured
    // again at each prompt, it cost more than the look-up of the code). The
    // cells in sight are painted again: a quantity may have grown among them.
    w_.dgRighe->FollowDataSource();
    w_.dgRighe->viewport()->update();
    // Current and marked as such, whether or not following the data source
    // already put the current cell there; the totals count it too.
    if (const QModelIndex current = w_.dgRighe->currentIndex(); current.isValid()) {
        w_.dgRighe->selectionModel()->select(current,
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        w_.dgRighe->scrollTo(current);
    }
    w_.DataPanelTotal->Refresh();
}

void frmOrder::askQuantityOfCurrentRow() {
    const double current = m_objRigheOrdine->ColValueNum(QStringLiteral("QuantitàOrdine"));
    // The prompt opens showing the row's current quantity.
    const std::int32_t q = frmSetQantity::SetQuantity(this, QString::number(current));
    // Keys typed while the prompt was open are handled as input from the reader.
    takeTypedAhead(frmSetQantity::TakeTypedAhead());
    // 0 leaves the row as it is and a negative value is refused. With a current value of 1, typing
    // 3 saves 3, while typing 1 saves nothing.
    if (q == 0) return;
    if (q < 1) {
        box(QStringLiteral("Il valore impostato non è valido\r\rImpostare quantità positive"),
            platform::kOkOnly | platform::kInformation, this);
        return;
    }
    if (double(q) != current) {
        m_objRigheOrdine->SetColValue(QStringLiteral("QuantitàOrdine"), double(q));
        m_objRigheOrdine->Save();
    }
}

void frmOrder::queueScannedCode(const QString& code) {
    scanQueue_ << code;
    {
        const QSignalBlocker block(w_.txtCode_Articolo);
        w_.txtCode_Articolo->clear();
    }
    w_.tmtHelp_ArticoliLib->stop();
    w_.lstHelp_ArticoliLib->hide();
    // Starting the timer again pushes the handling back by the quiet time each time a new code
    // arrives.
    scanTimer_->start(KeyClock::kQuietMs);
}

void frmOrder::takeTypedAhead(const QString& text) {
    if (text.isEmpty()) return;
    // For "AB1\nCD2\nEF" the parts are AB1, CD2 and EF: the first two are cleaned with a \r added
    // and queued, and EF is kept in scanRest_. Text that ends with a break leaves scanRest_ empty.
    QString rest = text;
    rest.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    const QStringList parts = rest.split(QLatin1Char('\r'));
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        if (const QString code = orders::CleanBarcodeInput(parts[i] + QLatin1Char('\r')); !code.isEmpty())
            scanQueue_ << code;
    scanRest_ = parts.last();
    // The keys have stopped already: what came back is handled next.
    scanTimer_->start(0);
}

void frmOrder::processScannedCodes() {
    // Codes that came back while the codes before them are being added wait
    // for them.
    // Codes a reader typed while a box was open wait for it to close.
    if (processingScans_ || unloaded_ || QApplication::activeModalWidget()) {
        // The timer is started again with its last interval, unless the window is unloaded.
        if (!unloaded_) scanTimer_->start();
        return;
    }
    // With no rows source or a disabled code box, the queued codes and the rest are thrown away.
    if (!m_objRigheOrdine || !w_.txtCode_Articolo->isEnabled()) {
        scanQueue_.clear();
        scanRest_.clear();
        return;
    }
    // processingScans_ stays true for the whole burst and is restored on every return; NotFound
    // depends on it.
    const QScopedValueRollback<bool> busy(processingScans_, true);
    // The queue is taken whole, so codes that arrive meanwhile go into a new queue for the next
    // run.
    const QStringList codes = std::exchange(scanQueue_, QStringList());
    platform::BoxOwner boxes(this);
    notFound_.clear();
    notFoundMessage_.clear();
    core::Variant last;
    for (qsizetype i = 0; i < codes.size(); ++i) {
        try {
            // The quantity is asked for the last code of the burst; the others
            // keep the default. A code not found does not stop the burst.
            const core::Variant key = AddElementByCode(codes[i], 0, {}, {}, i + 1 < codes.size());
            // The last key found is kept, so the grid ends on the last row that was added.
            if (!key.isEmptyOrNull()) last = key;
        } catch (const core::AppError& e) {
            showFailure(e, e.description());
        }
        // If the rows source is gone after an add, the burst stops and the codes not found go
        // unreported.
        if (!m_objRigheOrdine) {
            notFound_.clear();
            return;
        }
    }
    Refresh_Articoli(last);
    // The text after the last break goes back into the code box, with settingCode_ raised around
    // the setText.
    if (!scanRest_.isEmpty()) {
        settingCode_ = true;
        w_.txtCode_Articolo->setText(std::exchange(scanRest_, QString()));
        settingCode_ = false;
    }
    // One message names every code of the burst that was not found.
    const QStringList missing = std::exchange(notFound_, QStringList());
    if (missing.isEmpty()) return;
    // A single miss shows the message given for it, and several misses list their codes one per
    // line.
    const QString message =
        missing.size() == 1 ? notFoundMessage_
                            : QStringLiteral("Articoli non trovati:\r\r") + missing.join(QLatin1Char('\r')) +
                                  QStringLiteral(
                                      "\r\rRicerca effettuata per CODICE, CODICE AGGIUNTIVO e "
                                      "DESCRIZIONE");
    m_objRigheOrdine->Message(message);
}

bool frmOrder::NotFound(const QString& code, const QString& message) {
    // Outside a burst it returns false and leaves the miss to the caller. In a burst the first
    // message is kept for the case of a single miss.
    if (!processingScans_) return false;
    if (notFound_.isEmpty()) notFoundMessage_ = message;
    notFound_ << code;
    return true;
}

void frmOrder::cmdAddRow_Click() {
    if (w_.cmdAddRow->isHidden() || !w_.cmdAddRow->isEnabled() || !m_objRigheOrdine) return;
    platform::BoxOwner boxes(this);
    try {
        QString code = w_.txtCode_Articolo->text();
        // An empty code box opens a pick list of articles not disabled, sorted by description.
        // Leaving the pick without a choice only resets the entry.
        if (code.isEmpty()) {
            datalib::Database& db = database();
            auto articles =
                db.OpenDataSource(QStringLiteral("Articoli"), QStringLiteral("NOT Disabilitato"),
                                  QStringLiteral("Articoli.Descrizione"), QStringLiteral("*,PrezzoBase"));
            const core::Variant chosen =
                controls::ViewUtility::View(articles, this)
                    .PickList(QString(), QStringLiteral("Descrizione"), QStringLiteral("Codice"));
            if (chosen.isEmptyOrNull()) {
                ResetCodeEntry();
                return;
            }
            code = articles->ColValueStr(QStringLiteral("Codice"));
        }
        {
            const QSignalBlocker block(w_.txtCode_Articolo);
            w_.txtCode_Articolo->clear();
        }
        w_.tmtHelp_ArticoliLib->stop();
        w_.lstHelp_ArticoliLib->hide();
        const core::Variant key = AddElementByCode(code);
        // An empty key (nothing added) only resets the entry; otherwise the grid is bound again on
        // the new row.
        if (key.isEmptyOrNull())
            ResetCodeEntry();
        else
            Refresh_Articoli(key);
    } catch (const core::AppError& e) {
        showFailure(e, e.description());
        // After a failure the grid is bound again with no key, so it stands on the last row.
        Refresh_Articoli();
    }
}

void frmOrder::cmdSpecialCode_Click() {
    // The prefix is selected, so the next key typed replaces it unless the cursor is moved.
    w_.txtCode_Articolo->setText(QString::fromLatin1(orders::kSpecialCodePrefix));
    w_.txtCode_Articolo->setFocus();
    w_.txtCode_Articolo->selectAll();
}

void frmOrder::cmdSetQuantity_Click() {
    platform::BoxOwner boxes(this);
    try {
        if (!rowsOnGridRow(true)) return;
        const core::Variant key = m_objRigheOrdine->RowKey();
        const double before = m_objRigheOrdine->ColValueNum(QStringLiteral("QuantitàOrdine"));
        askQuantityOfCurrentRow();
        // The grid is refreshed only when the quantity actually changed.
        if (m_objRigheOrdine->ColValueNum(QStringLiteral("QuantitàOrdine")) != before) Refresh_Articoli(key);
    } catch (const core::AppError& e) {
        showFailure(e, e.description());
        Refresh_Articoli();
    }
}

void frmOrder::cmdEditRow_Click() {
    platform::BoxOwner boxes(this);
    try {
        if (!rowsOnGridRow(true)) return;
        // A key that comes back means the edit was saved, and the grid lands on that row.
        const core::Variant key = controls::ViewUtility::View(m_objRigheOrdine, nullptr).EditCurrent();
        if (!key.isEmptyOrNull()) Refresh_Articoli(key);
    } catch (const core::AppError& e) {
        showFailure(e, e.description());
        Refresh_Articoli();
    }
}

void frmOrder::cmdDeleteRow_Click() {
    if (!w_.cmdDeleteRow->isEnabled()) return;
    platform::BoxOwner boxes(this);
    try {
        // With no row the grid is refreshed and the entry reset after the beep, so rowsOnGridRow
        // is asked not to beep again.
        if (!m_objRigheOrdine || w_.dgRighe->Bookmark() == 0) {
            QApplication::beep();
            Refresh_Articoli();
            ResetCodeEntry();
            return;
        }
        if (!rowsOnGridRow(false)) return;
        m_objRigheOrdine->DeleteRow();
        Refresh_Articoli();
        ResetCodeEntry();
    } catch (const core::AppError& e) {
        showFailure(e, e.description());
        Refresh_Articoli();
    }
}

void frmOrder::IncreaseRowQuantity() { changeRowQuantity(+1); }
void frmOrder::DecreaseRowQuantity() { changeRowQuantity(-1); }

void frmOrder::changeRowQuantity(int delta) {
    if (!w_.txtCode_Articolo->isEnabled()) return;
    platform::BoxOwner boxes(this);
    try {
        // The grid's current row is the row the keys act on.
        if (!m_objRigheOrdine || w_.dgRighe->Bookmark() == 0) {
            QApplication::beep();
            return;
        }
        if (!rowsOnGridRow(false)) return;
        double q = m_objRigheOrdine->ColValueNum(QStringLiteral("QuantitàOrdine"));
        if (delta > 0) {
            // Going up from -1 jumps straight to 1 with a beep, while 4 becomes 5. Going down from
            // 1 beeps and keeps 1, and that same value is still saved.
            if (q == -1) {
                q = 1;
                QApplication::beep();
            } else {
                q += 1;
            }
        } else if (q == 1) {
            QApplication::beep();
        } else {
            q -= 1;
        }
        // The key is taken before the save, so the grid lands back on this row.
        const core::Variant key = m_objRigheOrdine->RowKey();
        m_objRigheOrdine->SetColValue(QStringLiteral("QuantitàOrdine"), q);
        m_objRigheOrdine->Save();
        Refresh_Articoli(key);
    } catch (const core::AppError&) {
        // A refusal was shown by the library; the row stays as it was.
        Refresh_Articoli();
    }
}

}  // namespace orders::ui
