/*
 * Builds a menu of three commands over a grid, a data source and grid settings, each fetched
 * through the Target callbacks only when a command runs. Every handler fetches what it needs and
 * returns early when any of it is null; the sequence and cancel commands also return early when
 * the grid is hidden. Otherwise the handler changes the settings, binds the grid again through
 * ViewUtility and, for the sequence and cancel commands, writes the settings file through store. A
 * scope guard in each handler, and the menu's aboutToShow, sets the sequence check mark again from
 * the stored settings. An AppError thrown on the way is shown in a message box.
 */
#include "controls/GridSettingsMenu.h"

#include "controls/DataGrid.h"
#include "controls/ViewGridSettings.h"
#include "controls/ViewUtility.h"
#include "core/AppError.h"
#include "platform/ui/GuardedApplication.h"
#include "platform/ui/MessageBox.h"

#include <QScopeGuard>

namespace controls {

GridSettingsMenu::GridSettingsMenu(const QString& caption, Target target, QWidget* parent)
    : QMenu(caption, parent), target_(std::move(target)) {
    setObjectName(QStringLiteral("mnuGridSetting"));
    all_ = addAction(QStringLiteral("Visualizza &tutti i campi"));
    all_->setObjectName(QStringLiteral("mnuGridFldAll"));
    addSeparator()->setObjectName(QStringLiteral("mnuGridBar1"));
    sequence_ = addAction(QStringLiteral("Imposta &sequenza campi..."));
    sequence_->setObjectName(QStringLiteral("mnuGridFldSequence"));
    sequence_->setCheckable(true);
    cancel_ = addAction(QStringLiteral("Annulla sequenza campi e dimensioni"));
    cancel_->setObjectName(QStringLiteral("mnuGridCancel"));
    platform::connectGuarded(all_, &QAction::triggered, this, &GridSettingsMenu::mnuGridFldAll_Click);
    platform::connectGuarded(sequence_, &QAction::triggered, this,
                             &GridSettingsMenu::mnuGridFldSequence_Click);
    platform::connectGuarded(cancel_, &QAction::triggered, this, &GridSettingsMenu::mnuGridCancel_Click);
    platform::connectGuarded(this, &QMenu::aboutToShow, this, &GridSettingsMenu::ShowStoredSequence);
}

void GridSettingsMenu::ShowStoredSequence() {
    // An unset callback counts as null, so with no settings the mark is cleared.
    ViewGridSettings* settings = target_.settings ? target_.settings() : nullptr;
    sequence_->setChecked(settings && !settings->FieldSequence().isEmpty());
}

void GridSettingsMenu::rebind(DataGrid* grid, const std::shared_ptr<datalib::DataSource>& ds,
                              ViewGridSettings* settings) {
    // The window's rebound hook runs only if GridView returns normally; an AppError thrown by
    // GridView skips the hook and reaches the caller's catch.
    ViewUtility::View(ds, parentWidget()).GridView(grid, settings);
    if (target_.rebound) target_.rebound();
}

void GridSettingsMenu::store(ViewGridSettings& settings) {
    // The agent's choice is stored as soon as he made it; one that cannot be
    // (a full disk) is told, and the view keeps it until it can.
    QString error;
    // WriteFile returns true at once when nothing changed, so this shows a message only when a
    // real write failed.
    if (!settings.WriteFile(&error))
        platform::messageBox(QStringLiteral("La disposizione della griglia non è stata salvata.\r\r") + error,
                             platform::kOkOnly | platform::kExclamation, QString(), parentWidget());
}

void GridSettingsMenu::mnuGridFldAll_Click() {
    // The guard runs on every way out, including the early return and the catch.
    const auto mark = qScopeGuard([this] { ShowStoredSequence(); });
    ViewGridSettings* settings = target_.settings ? target_.settings() : nullptr;
    const auto ds = target_.dataSource ? target_.dataSource() : nullptr;
    DataGrid* grid = target_.grid ? target_.grid() : nullptr;
    if (!settings || !ds || !grid) return;
    // The stored sequence is blanked only while the grid is bound, then put back even after a
    // caught AppError. There is no store call here, so this command never writes the file.
    const QString kept = settings->FieldSequence();
    try {
        settings->SetFieldSequence(QString());
        rebind(grid, ds, settings);
    } catch (const core::AppError& e) {
        platform::messageBox(e.description(), platform::kOkOnly, QString(), parentWidget());
    }
    settings->SetFieldSequence(kept);
}

void GridSettingsMenu::mnuGridFldSequence_Click() {
    // The click ticked or cleared the mark by itself: it is set again from
    // what is stored.
    const auto mark = qScopeGuard([this] { ShowStoredSequence(); });
    DataGrid* grid = target_.grid ? target_.grid() : nullptr;
    const auto ds = target_.dataSource ? target_.dataSource() : nullptr;
    ViewGridSettings* settings = target_.settings ? target_.settings() : nullptr;
    // When the grid is hidden, nothing is edited, but the guard still resets the mark that the
    // click toggled.
    if (!grid || grid->isHidden() || !ds || !settings) return;
    try {
        // A false result skips both the new binding and the write.
        if (!ViewUtility::View(ds, parentWidget())
                 .EditFieldSequence(*settings, QStringLiteral("Sequenza di Visualizzazione Campi"),
                                    grid->DefaultColumns()))
            return;
        // The grid is bound before the write, so a failed write still leaves the new layout on
        // screen. The settings stay marked as changed, so a later write tries again.
        rebind(grid, ds, settings);
        store(*settings);
    } catch (const core::AppError& e) {
        platform::messageBox(e.description(), platform::kOkOnly | platform::kExclamation, QString(),
                             parentWidget());
    }
}

void GridSettingsMenu::mnuGridCancel_Click() {
    const auto mark = qScopeGuard([this] { ShowStoredSequence(); });
    DataGrid* grid = target_.grid ? target_.grid() : nullptr;
    const auto ds = target_.dataSource ? target_.dataSource() : nullptr;
    ViewGridSettings* settings = target_.settings ? target_.settings() : nullptr;
    if (!grid || grid->isHidden() || !ds || !settings) return;
    // Any answer other than yes leaves settings and grid untouched.
    if (platform::messageBox(
            QStringLiteral("Vuoi ripristinare le impostazioni predefinite per la griglia corrente?"),
            platform::kYesNo | platform::kQuestion, QString(), parentWidget()) != platform::kAnswerYes)
        return;
    try {
        // Reset clears the widths and the sequence but keeps the default sort. The grid also drops
        // its own content widths before it is bound again.
        settings->Reset();
        grid->ForgetContentWidths();
        rebind(grid, ds, settings);
        store(*settings);
    } catch (const core::AppError& e) {
        platform::messageBox(e.description(), platform::kOkOnly | platform::kExclamation, QString(),
                             parentWidget());
    }
}

}  // namespace controls
