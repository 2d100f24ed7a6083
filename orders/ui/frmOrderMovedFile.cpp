// The order window when the database file was removed, renamed or replaced
// while an order was open: nothing more goes into the file, and the agent
// chooses to confirm the order into a copy of everything or to keep it open.

#include "orders/ui/frmOrder.h"
#include "orders/ui/frmOrderShared.h"

#include "core/AppError.h"
#include "datalib/Connection.h"
#include "datalib/MovedFile.h"
#include "platform/ui/MessageBox.h"

namespace orders::ui {

using namespace detail;

bool frmOrder::confirmIntoCopy() {
    datalib::Connection& conn = database().conn();
    if (!conn.fileMoved()) return true;
    return box(conn.movedText() +
                   QStringLiteral(
                       "\r\rQuesto ordine e tutti gli altri dati possono essere copiati in un nuovo "
                       "file nella stessa cartella.\r\rConfermare l'ordine nella copia ?\r(No: "
                       "l'ordine resta aperto e non viene salvato.)"),
               platform::kYesNo | platform::kExclamation, this) == platform::kAnswerYes;
}

QString frmOrder::copyOfMovedFile() {
    datalib::Connection& conn = database().conn();
    if (conn.transLevel() > 0 || !conn.fileMoved()) return {};
    return conn.rescueMoved();
}

bool frmOrder::orderIntoCopy(const TypedOrder& typed, QString& copy) {
    datalib::Connection& conn = database().conn();
    if (!conn.fileMoved()) return true;
    // Nothing is committed into the file that moved, where no start would
    // find it: the order leaves its transaction there, everything is copied
    // first, and the order comes back from its images, as it stood, into the
    // copy, where Conferma commits it. A copy that cannot be made puts it
    // back into the window the same way, unconfirmed.
    endTransaction(false);
    try {
        copy = conn.rescueMoved();
    } catch (const core::AppError& e) {
        putOrderBack(typed);
        if (!HasOpenOrder()) {
            unloadWindow();
            return false;
        }
        showFailure(e, QStringLiteral("Non è stato possibile copiare i dati in un nuovo file: \r\r") +
                           e.description() +
                           QStringLiteral("\r\rL'ordine resta aperto e non è stato confermato, così come è "
                                          "stato scritto: eliminata la causa (per esempio liberando spazio "
                                          "sul disco), premere di nuovo Conferma."));
        return false;
    }
    putOrderBack(typed);
    if (HasOpenOrder()) return true;
    unloadWindow();
    return false;
}

bool frmOrder::tellMovedFile() {
    try {
        datalib::Connection& conn = database().conn();
        const QString told = conn.fileMoved() ? conn.movedText() : QString();
        const QString copy = copyOfMovedFile();
        if (copy.isEmpty()) return true;
        platform::BoxOwner boxes(this);
        box(told + QStringLiteral("\r\r") + datalib::movedfile::copiedText(copy),
            platform::kOkOnly | platform::kExclamation, this);
        return true;
    } catch (const core::AppError& e) {
        showFailure(e, QString());
        return false;
    }
}

}  // namespace orders::ui
