// The order window's confirming and cancelling: Conferma stores the order
// whole (or, after a failed commit, puts it back in the window as the agent
// typed it), Annulla drops an order never confirmed, and the close box asks
// as Annulla does.

#include "orders/ui/frmOrder.h"
#include "orders/ui/frmOrderShared.h"

#include "controls/MubCommand.h"
#include "core/AppError.h"
#include "datalib/Connection.h"
#include "datalib/DataSource.h"
#include "datalib/MovedFile.h"
#include "orders/OrderRules.h"
#include "platform/SettingsStore.h"
#include "startup/ui/frmMessage.h"
#include "startup/ui/modZeltFormUtility.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <optional>

namespace orders::ui {

using namespace detail;

void frmOrder::cmdConfirm_Click() {
    if (!m_objRigheOrdine || !HasOpenOrder()) return;
    platform::BoxOwner boxes(this);
    if (m_objRigheOrdine->DataEmpty()) {
        box(QStringLiteral("ORDINE INCOMPLETO.\r\rDevi inserire almeno un elemento..."),
            platform::kOkOnly | platform::kExclamation, this);
        ResetCodeEntry();
        return;
    }
    try {
        QString copy;  // the file moved: everything went into this copy first
        {
            WaitCursor wait;
            w_.cmdConfirm->setEnabled(false);
            w_.cmdCancel->setEnabled(false);
            if (!startup::CommitEditingControls(this)) {
                // A field whose text does not convert: the order stays open
                // and unconfirmed, the field has the focus and its text.
                w_.cmdConfirm->setEnabled(true);
                w_.cmdCancel->setEnabled(true);
                return;
            }
            if (!confirmIntoCopy()) {
                w_.cmdConfirm->setEnabled(true);
                w_.cmdCancel->setEnabled(true);
                return;
            }
            // The header as the agent typed it is saved first: the order
            // as it stands, unconfirmed, is what comes back when the commit fails.
            if (m_objOrdine->IsChanged()) m_objOrdine->Save();
            const TypedOrder typed = typedOrder();
            if (!orderIntoCopy(typed, copy)) {
                w_.cmdConfirm->setEnabled(true);
                w_.cmdCancel->setEnabled(true);
                return;
            }
            m_objOrdine->SetColValue(QStringLiteral("Completato"), true);
            m_objOrdine->Save();
            step("completato");
            auto customer = m_objOrdine->GetReference(QStringLiteral("Cliente"));
            if (customer && customer->RowValid())
                platform::SettingsStore::save(platform::appName(), QString::fromLatin1(kOrderSection),
                                              QStringLiteral("ClienteDefault"),
                                              QString::number(customer->OID()));
            step("commit");
            commitOrder(typed);
            step("confermato");
            asConfirmed_.clear();
            m_objOrdine.reset();
            if (m_objRigheOrdine && m_objEvents_RigheOrdine >= 0)
                m_objRigheOrdine->disconnectRefresh(m_objEvents_RigheOrdine);
            m_objEvents_RigheOrdine = -1;
            w_.cmdConfirm->setEnabled(true);
            w_.cmdCancel->setEnabled(true);
        }
        QApplication::beep();
        if (box(QStringLiteral("ORDINE CONFERMATO.\r\r") +
                    (copy.isEmpty() ? QString()
                                    : datalib::movedfile::copiedText(copy) + QStringLiteral("\r\r")) +
                    QStringLiteral("Inserire un altro ordine ?"),
                platform::kYesNo | platform::kInformation, this) != platform::kAnswerYes) {
            unloadWindow();
            return;
        }
        editing_ = false;
        if (!Add_Order()) unloadWindow();
    } catch (const core::AppError& e) {
        startup::frmMessage::Unload();
        unmarkConfirmed();
        showFailure(e, QStringLiteral("Errore in conferma dati: \r\r") + e.description());
        w_.cmdConfirm->setEnabled(true);
        w_.cmdCancel->setEnabled(true);
    }
}

void frmOrder::unmarkConfirmed() {
    // The order is not confirmed: a mark left pending by a save that failed
    // goes, so that no later save of the header stores it.
    if (!HasOpenOrder() || !m_objOrdine->IsChanged()) return;
    try {
        const bool stored = storedConfirmed();
        if (m_objOrdine->ColValueBool(QStringLiteral("Completato")) != stored)
            m_objOrdine->SetColValue(QStringLiteral("Completato"), stored);
    } catch (const core::AppError&) {
        // The cancel and the close decide on what is stored all the same.
    }
}

void frmOrder::cmdCancel_Click() {
    if (w_.lstHelp_ArticoliLib->isVisible()) {
        w_.lstHelp_ArticoliLib->hide();
        w_.txtCode_Articolo->setFocus();
        return;
    }
    platform::BoxOwner boxes(this);
    try {
        if (HasOpenOrder() && m_objRigheOrdine && !m_objRigheOrdine->DataEmpty() && !storedConfirmed()) {
            if (box(QStringLiteral("VUOI ANNULLARE L'INTERO ORDINE ?"),
                    platform::kYesNo | platform::kQuestion | platform::kDefaultButton2,
                    this) != platform::kAnswerYes)
                return;
            const qint64 oid = m_objOrdine->OID();
            const bool wasStored = editing_;
            if (!CancelOrder()) {
                // The failure was shown; the order stays open, where it is still there.
                if (!HasOpenOrder()) unloadWindow();
                return;
            }
            if (wasStored && orderInFile(oid)) {
                // Its deletion could not be stored, and the agent closed it as it is.
                box(QStringLiteral("L'ordine non è stato eliminato: resta in archivio com'era."),
                    platform::kOkOnly | platform::kInformation, this);
                unloadWindow();
                return;
            }
            if (box(QStringLiteral("ORDINE ANNULLATO.\r\rContinuare con un nuovo ordine ?"),
                    platform::kYesNo | platform::kQuestion, this) == platform::kAnswerYes) {
                editing_ = false;
                if (Add_Order()) return;
            }
            unloadWindow();
            return;
        }
        // No rows, or an order already confirmed: closing cancels it.
        if (CancelOrder()) unloadWindow();
    } catch (const core::AppError& e) {
        showFailure(e, QStringLiteral("Errore in annullamento dati: \r\r") + e.description());
        unloadWindow();
    }
}

bool frmOrder::orderInFile(qint64 oid) const {
    return !std::holds_alternative<std::monostate>(
        database().conn().scalar(QStringLiteral("SELECT 1 FROM \"Ordini\" WHERE \"OID\" = ?1"), {oid}));
}

bool frmOrder::CancelOrder() {
    WaitCursor wait;
    try {
        const bool hadOrder = m_objOrdine && m_objOrdine->RowValid();
        // Everything the window's transaction holds, the order as it stands
        // with it: what comes back when what Annulla leaves cannot be stored.
        std::optional<Cancelled> cancelled;
        if (hadOrder && ownTransaction_) {
            keepTypedHeader();
            cancelled =
                Cancelled{{database().conn().recordedChanges(), {datalib::RowImage::Of(*m_objOrdine)}},
                          {},
                          m_objOrdine,
                          editing_ && !storedConfirmed()};
        }
        if (hadOrder) {
            if (storedConfirmed()) {
                // A confirmed order opened for editing is put back as it was
                // confirmed, its rows included: whatever was changed since
                // the window opened it is undone (and nothing else of the
                // transaction, which other windows may have written to).
                m_objOrdine->CancelUpdate();
                for (const datalib::RowImage& image : asConfirmed_) image.Restore(database());
            } else {
                auto* msg = startup::frmMessage::instance();
                msg->ShowMsg(QStringLiteral("Annullamento in corso..."), this, -1, -1);
                {
                    // The rows go one by one on the progress window's bar; a
                    // stop leaves the order whole and open.
                    datalib::NamedLock lock(*m_objOrdine, QString::fromLatin1(orders::kLockPromo));
                    m_objOrdine->CancelUpdate();
                    m_objOrdine->DeleteRow(msg);
                }
                startup::frmMessage::Unload();
            }
        }
        // What the transaction leaves once the order is gone (or back as it
        // was confirmed): what other windows saved meanwhile.
        if (cancelled) cancelled->left = database().conn().recordedChanges();
        dropOrder();
        if (hadOrder) step("chiusura");
        // Told of the copy the saves went into when the file moved.
        QString copied;
        if (!storeCancel(cancelled ? &*cancelled : nullptr, copied)) return false;
        asConfirmed_.clear();
        if (hadOrder) step("chiuso");
        if (copied.isEmpty()) {
            tellMovedFile();
        } else {
            platform::BoxOwner boxes(this);
            box(copied, platform::kOkOnly | platform::kExclamation, this);
        }
        return true;
    } catch (const core::AppError& e) {
        startup::frmMessage::Unload();
        showFailure(e, QString());
        return false;
    }
}

bool frmOrder::Form_QueryUnload(bool fromCloseBox) {
    // The close box asks as the cancel button does: an order being written is
    // never dropped by one click.
    if (fromCloseBox && HasOpenOrder() && m_objRigheOrdine && !m_objRigheOrdine->DataEmpty() &&
        !storedConfirmed()) {
        platform::BoxOwner boxes(this);
        if (box(QStringLiteral("VUOI ANNULLARE L'INTERO ORDINE ?"),
                platform::kYesNo | platform::kQuestion | platform::kDefaultButton2,
                this) != platform::kAnswerYes)
            return false;
    }
    return CancelOrder();
}

void frmOrder::closeEvent(QCloseEvent* e) {
    if (unloaded_) {
        e->accept();
        return;
    }
    if (!Form_QueryUnload(!unloading_)) {
        unloading_ = false;
        e->ignore();
        return;
    }
    Form_Unload();
    e->accept();
}

}  // namespace orders::ui
