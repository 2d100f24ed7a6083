#pragma once
// Opening the agent's database at start: finding or preparing the file,
// opening it through the data library with the program's definition under
// the splash or the message window; and the first archive of a new
// installation, copied from the installation folder or downloaded from head
// office.
//
// Whatever stands at the agent's name is whole: every database the start
// makes (a new one, the copy of the installation archive, the download) is
// built under a name of its own beside it ("<nome>.preparazione") and takes
// the agent's name by one rename once complete; what a start killed
// meanwhile left there is removed by the next start, never opened. Before
// it opens the agent's file, the start offers a rescue copy left beside it
// ("<nome>.recupero-<data>-<ora>"), or with no file at the name every whole
// file of the agent's; once it is open, the confirmed orders that lie only
// in the program's files beside it are brought in (FilesBesideAtStart.h).

#include "startup/modDatabase.h"

#include <QString>
#include <functional>

class QWidget;

namespace datalib {
class itfNotifyEvent;
}  // namespace datalib

namespace startup {

class frmSplashCustom;

// What a new installation is told in its first-run window.
struct FirstRunValues {
    QString agent;          // agent code
    int workstation = 0;    // 0 to 15
    QString installFolder;  // holds "ClientDBs"
    QString onLineServicesURL;
};

// What InitDatabase needs of the main window.
class DatabaseHost {
  public:
    virtual ~DatabaseHost() = default;
    // Parent of the message window and of the boxes.
    virtual QWidget* hostWindow() = 0;
    // Notification sink handed to the data library.
    virtual datalib::itfNotifyEvent* notifySink() = 0;
    // The main window's ReleaseDatabase: detaches its views, then the engine.
    virtual void releaseDatabase() = 0;
    // Shows the options window modally; true when the operator confirmed it.
    virtual bool showOptionsModal() = 0;
    // Asks the first-run values of a new installation; false when cancelled.
    virtual bool askFirstRunValues(FirstRunValues& values) = 0;
    // Ends the program (the archive could not be prepared).
    virtual void endProgram() = 0;
};

// Receives every table from head office into the open database (the
// exchange provides it). Once everything is received, and before the agent
// is told the download is complete, it calls `keep`, which puts what was
// received where the next start finds it (false, the agent told why, when
// it could not). True when both ended well. While none is set, a new
// installation can only copy its archive from the installation folder.
using ArchiveReceiver =
    std::function<bool(QWidget* parent, const QString& agent, const std::function<bool()>& keep)>;
void SetArchiveReceiver(ArchiveReceiver receiver);

// Told at the named steps of making a database (tests stop the process
// there): "creato" (the new file made, before its tables), "copiato" (the
// installation archive copied, before its check), "ricezione" (the new file
// open, before head office's data are received), "nominato" (the copy or
// the download at the agent's name, before the agent is configured),
// "configurato" (the agent and the workstation of the first run saved as
// the configuration, before the agent's file is opened).
void SetStartStepObserver(std::function<void(const QString& step)> observer);

// Opens the database file of strAgent (see the steps in the source). At start
// strAgent is the configured agent code itself: a new installation sets it. With a
// splash window the splash shows the branding and stays at least 3 seconds;
// without one the message window shows "Inizializzazione del database...".
// Unless bNoChecks, the database's agent and workstation are checked and the
// workstation registered. On failure the error is shown ("Inizializzazione
// database fallita: "), nothing stays open and the result is false.
bool InitDatabase(QString& strAgent, frmSplashCustom* objSplash, bool bNoChecks, DatabaseHost& host);

// Prepares the first archive of a new installation from the values of the
// first-run window: copies it from the installation folder when the agent's
// file is missing, or else downloads it from head office when the exchange
// offers it. Either is made under the name of its own and takes the agent's
// name only once complete (a failed one leaves nothing); a download is
// checked first as the start checks the agent's file (the agent's row, the
// workstation registered). Either holds the address typed (its login moved
// to the agent's settings) before it takes the agent's name. Once the file
// is at the agent's name, the agent and the workstation become the
// configuration (before the agent is told that the download is complete):
// a start after that point opens the file as any other, with the address
// typed. True when the agent's file exists at the end; *made (when given)
// tells whether this call made it, or found it at the agent's name (which
// takes the address typed when it is opened).
bool PrepareLocalArchive(QWidget* frmParent, const FirstRunValues& values, DatabaseHost& host,
                         bool* made = nullptr);

// Copies the installation archive of the agent to its database file in the
// work folder: to the name of its own first, checked (a database of ours,
// whole), given `onLineServicesURL` (when not empty) as its address of the
// online services, and closed, then renamed; removed on failure or stop.
// Progress and stop through the message window when shown. On failure
// returns false with the reason in *error.
bool CopyInstallationArchive(const QString& source, const QString& target, QString* error,
                             const QString& onLineServicesURL = {});

}  // namespace startup
