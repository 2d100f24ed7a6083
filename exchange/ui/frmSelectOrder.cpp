/*
 * Modal dialog that lists the orders to send, one line each: entry date, customer code and name,
 * and total, in columns aligned in a fixed-width font. SelectOrder fills the list from the data
 * source's current row onward, preselects every line, widens the dialog to fit and runs it.
 * Conferma stores the keys of the selected lines, as text, in m_selectedOrders and sets
 * m_blnConfirm; SelectOrder reports that flag through confirmed. The caller must place the data
 * source on its first row before calling SelectOrder.
 */
#include "exchange/ui/frmSelectOrder.h"

#include "datalib/DataSource.h"
#include "platform/ui/GuardedApplication.h"
#include "startup/RunContext.h"
#include "startup/ui/modZeltFormUtility.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace exchange {

frmSelectOrder::frmSelectOrder(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmSelectOrder"));
    setWindowTitle(QStringLiteral("Ordini da inviare alla sede"));
    auto* label =
        new QLabel(QStringLiteral("Selezionare gli ordini che dovranno essere inviati alla sede"), this);
    lstOrder_ = new QListWidget(this);
    lstOrder_->setObjectName(QStringLiteral("lstOrder"));
    // In MultiSelection mode each click toggles a line, with no modifier key needed.
    lstOrder_->setSelectionMode(QAbstractItemView::MultiSelection);
    cmdConfirm_ = new QPushButton(QStringLiteral("&Conferma"), this);
    cmdConfirm_->setObjectName(QStringLiteral("cmdConfirm"));
    cmdCancel_ = new QPushButton(QStringLiteral("&Annulla"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    platform::connectGuarded(cmdConfirm_, &QPushButton::clicked, this, [this] { confirm(); });
    connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(lstOrder_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdConfirm_);
    buttons->addWidget(cmdCancel_);
    layout->addLayout(buttons);
    // This is the starting size; SelectOrder can widen it but never narrows it.
    resize(640, 360);
    startup::SetFormFont(this, startup::runContext().fontName, startup::runContext().fontSizeDelta);
    // The columns line up in a fixed-width font: "Courier New", else the
    // system's fixed font, else the first family of fixed width the machine
    // has (the system's may be one with a few glyphs twice as wide, which the
    // font database does not count as fixed).
    QFont fixed(QStringLiteral("Courier New"));
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setFixedPitch(true);
    if (!QFontInfo(fixed).fixedPitch()) fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (!QFontInfo(fixed).fixedPitch()) {
        const QStringList families = QFontDatabase::families();
        const auto it = std::find_if(families.begin(), families.end(), [](const QString& family) {
            return QFontDatabase::isFixedPitch(family);
        });
        // If the machine has no fixed-width family, the font stays the system's fixed font.
        if (it != families.end()) fixed = QFont(*it);
    }
    // Takes the point size the list has after SetFormFont, so the fixed font keeps the form's
    // size.
    fixed.setPointSizeF(lstOrder_->font().pointSizeF());
    lstOrder_->setFont(fixed);
}

frmSelectOrder::Entry frmSelectOrder::EntryOf(datalib::DataSource& order) {
    Entry e;
    // With no customer, or a missing customer row, the customer text stays empty; the line still
    // shows the date and total.
    if (!order.RefEmpty(QStringLiteral("Cliente"))) {
        auto c = order.GetReference(QStringLiteral("Cliente"));
        if (c && !c->DataEmpty())
            e.customer = c->ColValueStr(QStringLiteral("Codice")) + QLatin1Char(' ') +
                         c->ColValueStr(QStringLiteral("RagioneSociale"));
    }
    e.date = order.FormattedColValue(QStringLiteral("DataInserimento"));
    e.total = order.FormattedColValue(QStringLiteral("ImportoTotale"));
    return e;
}

QStringList frmSelectOrder::EntryTexts(const std::vector<Entry>& entries) {
    // Every line pads each field to the longest of its kind. For example, customer texts of 9 and
    // 14 characters both become 14, so the " - " separators line up. A 25-character total widens
    // the total column from 20 to 25 for every line.
    qsizetype date = 0, customer = 0, total = 20;  // the totals' field: 20 characters at least
    for (const Entry& e : entries) {
        date = std::max(date, e.date.size());
        customer = std::max(customer, e.customer.size());
        total = std::max(total, e.total.size());
    }
    QStringList out;
    for (const Entry& e : entries)
        out << e.date.leftJustified(date) + QStringLiteral(" - ") + e.customer.leftJustified(customer) +
                   QStringLiteral(" - ") + e.total.rightJustified(total);
    return out;
}

void frmSelectOrder::SelectOrder(datalib::DataSource& orders, bool& confirmed) {
    std::vector<Entry> entries;
    QStringList keys;
    // Reading starts at the current row, not the first. Rows that are not valid are skipped in
    // both lists, so entries[i] and keys[i] stay the same order.
    for (; !orders.Eof(); orders.RowNext()) {
        if (!orders.RowValid()) continue;
        entries.push_back(EntryOf(orders));
        // Row keys are 64-bit: kept whole and compared as text.
        keys << QString::number(orders.OID());
    }
    const QStringList texts = EntryTexts(entries);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        auto* item = new QListWidgetItem(texts[i], lstOrder_);
        item->setData(Qt::UserRole, keys[i]);
        // Every order starts selected, so confirming without touching the list sends them all.
        item->setSelected(true);
    }
    // Wide enough for the longest entry, amount included (within the screen).
    const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
    // The width needed is the longest line plus the list's frame, the scroll bar, the layout
    // margins and 8 pixels of slack.
    const int wanted = lstOrder_->sizeHintForColumn(0) + 2 * lstOrder_->frameWidth() +
                       lstOrder_->verticalScrollBar()->sizeHint().width() + margins.left() + margins.right() +
                       8;
    const QScreen* screen = this->screen();
    // The dialog is capped at the screen's available width minus 40 pixels; with no screen there
    // is no cap.
    const int room = screen ? screen->availableGeometry().width() - 40 : wanted;
    if (wanted > width()) resize(qMin(wanted, room), height());
    // Blocks until Conferma accepts the dialog or Annulla rejects it.
    exec();
    confirmed = m_blnConfirm;
}

void frmSelectOrder::confirm() {
    m_blnConfirm = true;
    // Cleared first so that the stored keys are exactly the lines selected now, in list order.
    m_selectedOrders.clear();
    for (int i = 0; i < lstOrder_->count(); ++i)
        if (lstOrder_->item(i)->isSelected())
            m_selectedOrders << lstOrder_->item(i)->data(Qt::UserRole).toString();
    accept();
}

}  // namespace exchange
