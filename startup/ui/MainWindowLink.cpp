/*
 * Answers each call the startup windows make of the main window through the one MainWindowLink:
 * when the main window has set the matching callback it is used, otherwise a default from the run
 * context or the configuration module answers. Without custom close or end callbacks, windows are
 * closed by walking the visible top-level widgets backwards, skipping popups, tool tips, splash
 * screens, the desktop and the message window, with the main window closed last.
 */
#include "startup/ui/MainWindowLink.h"

#include "datalib/Database.h"
#include "datalib/Engine.h"
#include "startup/RunContext.h"
#include "startup/modDatabase.h"
#include "startup/modGlobal.h"
#include "startup/ui/frmMessage.h"

#include <QApplication>
#include <QCoreApplication>

namespace startup {

MainWindowLink& mainWindowLink() {
    // Function-local static, built on the first call, so every caller shares one link for the
    // whole run.
    static MainWindowLink link;
    return link;
}

std::shared_ptr<datalib::Database> OpenDatabase() {
    const MainWindowLink& link = mainWindowLink();
    auto db = link.database ? link.database() : runContext().database;
    // A database that exists but is not in the open state counts as none, so callers only ever get
    // an open one.
    if (!db || db->State() != datalib::Database::StateOpen) return nullptr;
    return db;
}

datalib::Engine* CurrentEngine() {
    const MainWindowLink& link = mainWindowLink();
    return link.engine ? link.engine() : runContext().engine.get();
}

QString StartupDatabasePassword() {
    const MainWindowLink& link = mainWindowLink();
    return link.databasePassword ? link.databasePassword() : DatabasePassword();
}

void SaveConfigurationOfRun() {
    const MainWindowLink& link = mainWindowLink();
    if (link.saveConfiguration)
        link.saveConfiguration();
    else
        SaveConfiguration();
}

int CurrentAccessLevel() {
    if (auto db = OpenDatabase()) return db->AccessLevel();
    // With no open database, the level is that of the last signed-in operator, or 0 when none has
    // signed in.
    return signedOperator().accessLevel.value_or(0);
}

namespace {

// The windows that the program itself has open, last created first: visible
// top-level windows other than popups, tool tips and the message window.
QList<QWidget*> programWindows() {
    QList<QWidget*> result;
    const QWidgetList all = QApplication::topLevelWidgets();
    // Walks the list from its end, so the windows QApplication lists last come first.
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        QWidget* w = *it;
        if (!w->isVisible()) continue;
        const Qt::WindowType type = w->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop)
            continue;
        if (frmMessage::IsLoaded() && w == frmMessage::instance()) continue;
        result.append(w);
    }
    return result;
}

bool closeWindows(QWidget* except, bool mainToo) {
    QWidget* main = mainWindowLink().window;
    for (QWidget* w : programWindows()) {
        if (w == except || w == main) continue;
        // Windows that are children of `except` are kept along with it.
        if (except && except->isAncestorOf(w)) continue;
        // Stops at the first window that refuses to close; windows already closed stay closed.
        if (!w->close()) return false;
    }
    // The main window is closed only when asked and still visible, after all the others.
    if (mainToo && main && main->isVisible() && !main->close()) return false;
    return true;
}

}  // namespace

bool CloseOtherWindows(QWidget* except) {
    const MainWindowLink& link = mainWindowLink();
    if (link.closeOtherWindows) return link.closeOtherWindows(except);
    return closeWindows(except, false);
}

bool ReleaseDatabaseOfMainWindow() {
    const MainWindowLink& link = mainWindowLink();
    return link.releaseDatabase ? link.releaseDatabase() : ReleaseEngine();
}

bool ReadyToReleaseDatabase() {
    datalib::Engine* engine = CurrentEngine();
    // With no engine there is nothing to wait for, so the release may go ahead.
    return !engine || engine->ReadyToClose();
}

void EndProgram() {
    const MainWindowLink& link = mainWindowLink();
    if (link.endProgram) {
        link.endProgram();
        return;
    }
    // The event loop is quit only when every window, the main one included, accepted closing.
    if (closeWindows(nullptr, true)) QCoreApplication::quit();
}

}  // namespace startup
