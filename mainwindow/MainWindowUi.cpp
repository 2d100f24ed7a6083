/*
 * Builds the main window's browser and its command object, then fills the command object's
 * function slots with lambdas that call the exchange, label, report-setting and print modules.
 * BuildMainWindowUi creates the browser with a status-text callback into frmMain, creates
 * MainCommands over the window and browser, and wires each group of commands. Only after that does
 * it call UpdateWiredCommands. Wiring the exchange commands also installs the checks for an open
 * order window.
 */
#include "mainwindow/MainWindowUi.h"

#include "datalib/DataSourceParts.h"
#include "exchange/Exchange.h"
#include "exchange/ui/ExchangeCommands.h"
#include "labels/ui/modLabelPrint.h"
#include "mainwindow/MainBrowser.h"
#include "mainwindow/MainCommands.h"
#include "mainwindow/PredefinedReports.h"
#include "mainwindow/frmMain.h"
#include "orders/ui/frmOrder.h"
#include "reports/ui/frmCustomReportSetting.h"
#include "startup/RunContext.h"
#include "startup/ui/MainWindowLink.h"

namespace mainwindow {

void WireLabelCommand(MainCommands& commands) {
    // The selected rows' labels: skip asked, the document ended.
    commands.printLabels = [](QWidget* owner, const std::shared_ptr<datalib::DataSource>& ds,
                              const std::vector<qint64>& bookmarks) {
        std::vector<core::Variant> selection;
        // Each stored bookmark becomes a whole-number Variant, and the list is handed to
        // LabelSelection.
        for (const qint64 mark : bookmarks) selection.push_back(datalib::wholeNumber(mark));
        auto rows = ds;
        labels::PrintLabels(owner, rows, labels::LabelSelection(std::move(selection)), true, QString(), -1,
                            true);
    };
}

void WireReportSettingCommand(MainCommands& commands) {
    // The four print-settings commands open the report-layout editor.
    commands.editReportSetting = [](QWidget* owner, const QString& table, bool notes, const QString& groups) {
        // The database and engine are read from the run context each time the command runs, not
        // when it is wired.
        const startup::RunContext& context = startup::runContext();
        reports::frmCustomReportSetting::EditSetting(owner, context.database, context.engine, table, false,
                                                     notes, groups);
    };
}

void WireExchangeCommands(MainCommands& commands, QWidget* window) {
    // Each exchange lambda captures the window pointer by value and passes it to the exchange
    // call.
    commands.receiveUpdates = [window] { exchange::mnuUpdate(window); };
    commands.sendOrders = [window] { exchange::mnuSendOrder(window); };
    commands.receiveAll = [window] { exchange::mnuUploadAll(window); };
    commands.importArchive = [window](const std::shared_ptr<datalib::DataSource>& view,
                                      const std::function<void()>& refresh) {
        exchange::mnuImport(window, view, refresh);
    };
    commands.saveView = [window](const std::shared_ptr<datalib::DataSource>& view) {
        exchange::mnuSave(window, view);
    };
    InstallOrderOpenTest();
}

void InstallOrderOpenTest() {
    // The exchange module asks whether an order window exists through frmOrder::Instance.
    exchange::SetOrderOpenTest([] { return orders::ui::frmOrder::Instance() != nullptr; });
    startup::mainWindowLink().showOpenOrder = []() -> QWidget* {
        // The open order window is returned only when BringToFront succeeds; otherwise the result
        // is nullptr.
        return orders::ui::frmOrder::BringToFront() ? orders::ui::frmOrder::Instance() : nullptr;
    };
}

MainBrowser* BuildMainWindowUi(frmMain& window) {
    // The window is captured by reference, so the browser's status text goes to
    // frmMain::SetStatusMsg while the window lives.
    auto* browser = new MainBrowser(&window, [&window](const QString& text) { window.SetStatusMsg(text); });
    auto* commands = new MainCommands(&window, browser);
    WireExchangeCommands(*commands, &window);
    WireLabelCommand(*commands);
    WireReportSettingCommand(*commands);
    WirePrintCommands(*commands);
    // This runs after every slot has been assigned above.
    commands->UpdateWiredCommands();
    return browser;
}

}  // namespace mainwindow
