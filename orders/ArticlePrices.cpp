/*
 * Works out the money values of an order row: its sale price, its agent's commission percentage,
 * an amount taken as a referenced percentage of a column, and the VAT on an amount at the default
 * code. The unnamed helpers are shared by these functions. They find a row's related order (only
 * when it stands on a valid row), open a table on its first matching row, and pass an amount to
 * the database's rounding as a currency value. The functions read their lookups through the row's
 * own database.
 */
#include "orders/ArticlePrices.h"

#include "core/Currency.h"
#include "core/Prompt.h"
#include "datalib/DataSet.h"
#include "datalib/DataSource.h"
#include "datalib/Database.h"
#include "startup/RunContext.h"

namespace orders {

using datalib::DataSource;

namespace {

// The database's rounding of an amount, taken to a currency value first.
core::Currency rounded(const datalib::Database& db, double amount, float step) {
    return db.Round(core::Currency::fromDouble(amount), 0, step);
}

// The order the row belongs to, standing on its row; nullptr when none.
std::shared_ptr<DataSource> orderOf(DataSource& row) {
    auto order = row.RelatedDataSource(QStringLiteral("Ordini"));
    // An empty or unpositioned order counts as no order, so callers fall back to the price or
    // percentage they already hold.
    if (!order || order->DataEmpty() || !order->RowValid()) return nullptr;
    return order;
}

// The first row of a table that meets the condition, or nullptr.
std::shared_ptr<DataSource> firstRow(datalib::Database& db, const QString& table, const QString& condition) {
    auto rows = db.Tables(table)->OpenDataSource(condition);
    if (rows->DataEmpty()) return nullptr;
    // The source is returned already on its first row, so callers read columns from it directly.
    rows->RowFirst();
    return rows;
}

}  // namespace

// The promotion element comes first, then the order's price list, then PrezzoBase. A promotion
// that yields a price returns at once, so the price list is never consulted for it.
double GetArticleSalePrice(DataSource& row) {
    double price = row.ColValueNum(QStringLiteral("PrezzoBase"));
    if (!row.RefEmpty(QStringLiteral("Promozione"))) {
        auto promotion = row.GetReference(QStringLiteral("Promozione"));
        if (!promotion->DataEmpty()) {
            promotion->RowFirst();
            auto elements = promotion->GetReference(
                QStringLiteral("Elementi"),
                QStringLiteral("Articoli.Codice=") + row.ColQueryString(QStringLiteral("Codice")));
            if (!elements->DataEmpty()) {
                elements->RowFirst();
                const double discount = elements->ColValueNum(QStringLiteral("PercentualeSconto"));
                const double elementPrice = elements->ColValueNum(QStringLiteral("PrezzoVendita"));
                // Written even when both values are zero, so the row's discount is reset to 0 in
                // that case.
                row.SetColValue(QStringLiteral("PercentualeSconto"), discount);
                // An element with a percentage is the base price less it: a price
                // it carries as well (received so from head office, or typed
                // after the percentage) would be discounted again.
                if (discount == 0 && elementPrice != 0) price = elementPrice;
                // Discount 10 with price 0 returns PrezzoBase. Discount 0 with price 8.5 returns
                // 8.5. Both at 0 shows the message and falls through to the price list.
                if (discount != 0 || elementPrice != 0) return price;
                core::messageBox(QStringLiteral("La promozione non è valida perchè l'articolo <") +
                                     row.ColValueStr(QStringLiteral("Codice")) + QStringLiteral(" - ") +
                                     row.ColValueStr(QStringLiteral("Descrizione")) +
                                     QStringLiteral("> non è configurato correttamente"),
                                 core::kOkOnly);
            }
        }
    }
    auto order = orderOf(row);
    // Without an order or a price list, the price is PrezzoBase.
    if (!order || order->RefEmpty(QStringLiteral("Listino"))) return price;
    datalib::Database& db = *row.Database();
    auto prices = db.Tables(QStringLiteral("ListiniArticoli"));
    const QString condition =
        prices->BuildFieldCondition(QStringLiteral("Listino"), order->RefKey(QStringLiteral("Listino")), 0) +
        QStringLiteral(" AND ") + prices->BuildFieldCondition(QStringLiteral("Articolo"), row.BaseKey(), 0);
    // With no ListiniArticoli row for this list and article, the price found so far is kept.
    if (auto found = firstRow(db, QStringLiteral("ListiniArticoli"), condition))
        price = found->ColValueNum(QStringLiteral("PrezzoVendita"));
    return price;
}

// Returns 0 when there is no order, no agent on it, or no matching rate.
double GetAgentCommissionPercent(DataSource& row) {
    auto order = orderOf(row);
    if (!order || order->RefEmpty(QStringLiteral("Agente"))) return 0;
    datalib::Database& db = *row.Database();
    auto rates = db.Tables(QStringLiteral("ProvvigioniAgenti"));
    // An article without commission type matches only the rates whose type is
    // equally empty.
    const QString condition =
        rates->BuildFieldCondition(QStringLiteral("Agente"), order->RefKey(QStringLiteral("Agente")), 0) +
        QStringLiteral(" AND ") +
        rates->BuildFieldCondition(QStringLiteral("Tipo"), row.RefKey(QStringLiteral("TipoProvvigione")), 0) +
        QStringLiteral(" AND Not Tipo.Inattivo");
    auto found = firstRow(db, QStringLiteral("ProvvigioniAgenti"), condition);
    return found ? found->ColValueNum(QStringLiteral("PercentualeProvvigione")) : 0.0;
}

void ApplyReferencedPercentage(DataSource& row, const QString& baseColumn, const QString& targetColumn,
                               const QString& referenceName) {
    double percentage = 0;
    // The percentage stays 0 when the reference is empty or points to no row.
    if (!row.RefEmpty(referenceName)) {
        auto referenced = row.GetReference(referenceName);
        if (!referenced->DataEmpty()) {
            referenced->RowFirst();
            percentage = referenced->ColValueNum(QStringLiteral("Percentuale"));
        }
    }
    const double base = row.ColValueNum(baseColumn);
    // The target column is always written, so a missing percentage sets it to the rounding of
    // zero. With Percentuale 4 and a base of 250, 10 is passed to the rounding.
    row.SetColValue(targetColumn, rounded(*row.Database(), percentage / 100 * base, 0.1f));
}

double GetDefaultVatAmount(datalib::Database& db, double amount) {
    // The VAT code comes from the run context, so it can only be changed through the general
    // parameters.
    const QString code = startup::runContext().defaultCodiceIva;
    auto vat =
        firstRow(db, QStringLiteral("CodiciIva"), QStringLiteral("Codice=") + db.FormatStringForQuery(code));
    if (!vat) {
        core::messageBox(QStringLiteral("E' necessario impostare l'IVA predefinita nei parametri generali"),
                         core::kCritical);
        return 0;
    }
    // With Percentuale 22 and an amount of 100, 22 is passed to the rounding. A missing code
    // returns 0 only after the critical message.
    return rounded(db, vat->ColValueNum(QStringLiteral("Percentuale")) / 100 * amount, 0.1f).toDouble();
}

}  // namespace orders
