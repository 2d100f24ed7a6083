// The order window through its real widgets: starting an order and its
// checks, every way an article enters, quantity keys, promotions and kits,
// confirming, cancelling, closing, editing a sent order, related orders.

#include "OrderWindowFixture.h"
#include "support/TestSupport.h"

#include "controls/DataGrid.h"
#include "controls/DataGridModel.h"
#include "controls/DataPanel.h"
#include "controls/GridSettingsMenu.h"
#include "controls/MubCommand.h"
#include "controls/ViewGridSettings.h"
#include "controls/ViewUtility.h"
#include "startup/ui/frmMessage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWindow>
#include <cstdio>

using namespace ordertest;
using orders::ui::frmOrder;

namespace ordertest {

// Drives the order window through its real widgets and checks what each action leaves in the
// database, in the transaction state and in the message boxes shown. Every test starts an order
// through startOrder, which scripts the customer pick list (or its cancellation) before
// frmOrder::NewOrder and Form_Activate, and returns null when the window has closed itself during
// start-up. The fixture's boxes queue answers for the message boxes in the order they are asked.
// The player scripts dialogs and quantity prompts, and data gives the database, the engine and the
// notice sink. Tests act through clicks and keys or the window's handlers and read rows back with
// rowCodes as space-separated "CODExQTY" items. An answer must be queued before the action that
// asks for it.
orders::ui::frmOrder* OrderWindowTest::startOrder(const char* customer) {
    // With a customer, the next pick list chooses that code in the Codice column; without one,
    // every dialog is rejected, as when the agent closes the customer choice.
    if (customer)
        pickNext(QStringLiteral("Codice"), QString::fromLatin1(customer));
    else
        player->dialog = [](QDialog&) { return false; };
    frmOrder* w = frmOrder::NewOrder(&owner);
    // The window can destroy itself inside Form_Activate when a start-up check refuses, so a
    // QPointer is kept to tell a live window from a dangling pointer.
    QPointer<frmOrder> guard(w);
    w->Form_Activate();
    // Processing events lets a close or delete posted during activation take effect before the
    // guard is read.
    QApplication::processEvents();
    // The diagnostics are printed only when a customer was given, since that is when a start was
    // expected.
    if (!guard && customer) {
        // Why the order did not start, for the test's output.
        for (const auto& shown : boxes->shown()) std::fprintf(stderr, "box: %s\n", qPrintable(shown.text));
        for (const QString& m : data->sink.messages) std::fprintf(stderr, "notice: %s\n", qPrintable(m));
    }
    // guard.data() is null once the window is gone, so callers get nullptr for any refused or
    // cancelled start.
    return guard.data();
}

}  // namespace ordertest

namespace {

// ---- Starting an order -------------------------------------------------------------

TEST_F(OrderWindowTest, AgentChecksRefuseAndLeaveNothing) {
    // An empty agent code is refused before any order row or transaction exists.
    startup::runContext().codeAgente.clear();
    EXPECT_EQ(startOrder(), nullptr);
    EXPECT_EQ(boxes->lastText(), QStringLiteral("Codice dell'Agente non impostato."));

    // A code that is set but unknown gets a different refusal, and it also leaves no window, row
    // or transaction behind.
    startup::runContext().codeAgente = QStringLiteral("ZZ99");
    EXPECT_EQ(startOrder(), nullptr);
    EXPECT_TRUE(boxes->lastText().startsWith(QStringLiteral("Codice dell'Agente impostato non è valido")));
    EXPECT_EQ(frmOrder::Instance(), nullptr);
    EXPECT_EQ(count("Ordini"), 0);
    EXPECT_FALSE(data->engine().InTransaction());
}

// Each case puts the database update date a number of days before the last access and checks the
// box shown and whether the order starts. The warning counts the days left to 15: 10 days gives 5
// and 14 gives 1. From 15 days on, the order is refused.
TEST_F(OrderWindowTest, DataAgeWarnsFromTheTenthDayAndRefusesFromTheFifteenth) {
    struct Case {
        int days;
        const char* message;  // nullptr: no box
        bool started;
    } cases[] = {
        {9, nullptr, true},
        {10, "Trascorsi ulteriori 5 giorni", true},
        {14, "Trascorsi ulteriori 1 giorni", true},
        {15, "Sono trascorsi più di 15 giorni", false},
        {40, "Sono trascorsi più di 15 giorni", false},
    };
    // The last access is today, so the age is exactly c.days.
    const core::Date last = core::Clock::today();
    data->db().SetSysParam(QStringLiteral("DataUltimoAccesso"), core::italian::formatDateOnly(last));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        boxes->clear();
        // Date serials are day counts, so subtracting c.days moves the update date back that many
        // days.
        data->db().SetSysParam(QStringLiteral("DataAggiornamentoDatabase"),
                               core::italian::formatDateOnly(core::Date(last.serial() - c.days)));
        frmOrder* w = startOrder();
        EXPECT_EQ(w != nullptr, c.started);
        if (c.message) {
            ASSERT_FALSE(boxes->shown().empty());
            EXPECT_TRUE(boxes->shown().front().text.contains(QString::fromUtf8(c.message)))
                << boxes->shown().front().text.toStdString();
        } else {
            EXPECT_TRUE(boxes->shown().empty());
        }
        // A started order always holds an open transaction, and a refused one never does.
        EXPECT_EQ(data->engine().InTransaction(), c.started);
        if (w) {
            EXPECT_EQ(count("Ordini"), 1);
            // With no rows, cancelling closes without a question and drops the order row, so the
            // next case starts clean.
            w->cmdCancel_Click();  // no rows: closes, nothing left
        }
        EXPECT_EQ(frmOrder::Instance(), nullptr);
        EXPECT_EQ(count("Ordini"), 0);
        EXPECT_FALSE(data->engine().InTransaction());
    }
}

TEST_F(OrderWindowTest, CancelledCustomerChoiceLeavesNoWindowRowOrTransaction) {
    // startOrder(nullptr) makes the customer choice return false, as if the agent had closed it.
    EXPECT_EQ(startOrder(nullptr), nullptr);
    EXPECT_EQ(frmOrder::Instance(), nullptr);
    EXPECT_EQ(count("Ordini"), 0);
    EXPECT_FALSE(data->engine().InTransaction());
    EXPECT_FALSE(startup::IsOrderOpen());
    // Neither a lingering order window nor a visible message window may be left behind.
    EXPECT_FALSE(startup::frmMessage::IsLoaded() && startup::frmMessage::instance()->isVisible());
}

TEST_F(OrderWindowTest, NewOrderIsStampedNumberedAndCaptioned) {
    frmOrder* w = startOrder();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(startup::IsOrderOpen());
    auto& order = *w->Order();
    // The insertion stamp must survive the call that creates the new row.
    EXPECT_FALSE(order.ColEmpty(QStringLiteral("DataInserimento")));  // not erased by the new-row call
    EXPECT_FALSE(order.ColEmpty(QStringLiteral("Numero")));
    EXPECT_EQ(order.ColValueStr(QStringLiteral("Cliente")), QStringLiteral("C1"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral(" ORDINE  -  Agente: Mario Rossi  (A001)"));
    // A new order has no related orders, so their label stays hidden.
    EXPECT_TRUE(w->Widgets().lblRelate_Ordini->isHidden());

    // A further order in the same window: the caption is not appended to.
    w->AddElementByCode(QStringLiteral("ART1"));
    // Confirming with Yes to "another order" opens the customer choice again, which now picks C2.
    pickNext(QStringLiteral("Codice"), QStringLiteral("C2"));
    boxes->answer(core::kAnswerYes);  // "Inserire un altro ordine ?"
    w->cmdConfirm_Click();
    // The same window is reused for the next order instead of a new one being created.
    ASSERT_EQ(frmOrder::Instance(), w);
    EXPECT_EQ(w->Order()->ColValueStr(QStringLiteral("Cliente")), QStringLiteral("C2"));
    // The caption is the same as before, not a second agent suffix appended to it.
    EXPECT_EQ(w->windowTitle(), QStringLiteral(" ORDINE  -  Agente: Mario Rossi  (A001)"));
    EXPECT_EQ(count("Ordini"), 2);
}

// "Selezione Cliente" as the agent uses it: the real dialog, each key typed
// where the focus is. A code typed and Enter give that customer; a text
// that only begins codes moves to the first and waits for a second Enter;
// an unknown code is told and the list stays; Enter or OK on a row nobody
// reached choose nothing.
TEST_F(OrderWindowTest, TheCustomerTypedInTheChoiceIsTheOrdersCustomer) {
    // Types into whichever widget has focus, then Enter, as the agent's keyboard would.
    auto typeHere = [](const QString& text) {
        QTest::keyClicks(QApplication::focusWidget(), text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    };
    struct Case {
        const char* what;
        std::function<void(controls::PickListDialog&)> agent;
        const char* customer;  // nullptr: no order
        const char* told;      // the box shown, or nullptr
    } cases[] = {
        {"code and Enter", [&](controls::PickListDialog&) { typeHere(QStringLiteral("C2")); }, "C2", nullptr},
        {"lower case code", [&](controls::PickListDialog&) { typeHere(QStringLiteral("c2")); }, nullptr,
         nullptr},
        {"beginning, Enter twice",
         [&](controls::PickListDialog&) {
             // "C" only begins codes, so the first Enter moves to the first match (C1) and the
             // second Enter chooses it.
             typeHere(QStringLiteral("C"));
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
         },
         "C1", nullptr},
        {"unknown code", [&](controls::PickListDialog&) { typeHere(QStringLiteral("C9")); }, nullptr,
         "Nessun elemento trovato per \"C9\" nel campo Codice."},
        {"nothing reached",
         [&](controls::PickListDialog& d) {
             // Enter on the empty search box, then Enter on the grid and OK with no row reached:
             // none of them must pick a customer.
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
             d.grid()->setFocus();
             QTest::keyClick(d.grid(), Qt::Key_Return);
             for (QPushButton* b : d.findChildren<QPushButton*>())
                 if (b->text() == QStringLiteral("OK")) QTest::mouseClick(b, Qt::LeftButton);
         },
         nullptr, nullptr},
        {"typed in the grid",
         [&](controls::PickListDialog& d) {
             // Typing while the grid has focus must still reach the search and choose C2.
             d.grid()->setFocus();
             typeHere(QStringLiteral("C2"));
         },
         "C2", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes->clear();
        QString focusAtOpen;
        // The dialog hook runs the real pick list modally. The scripted agent runs from a zero
        // timer, so it executes inside exec's own event loop.
        player->dialog = [&](QDialog& d) {
            auto* pick = qobject_cast<controls::PickListDialog*>(&d);
            if (!pick) return false;
            QTimer::singleShot(0, pick, [&, pick] {
                // The agent waits until focus is inside the dialog; if that never happens the
                // dialog is rejected so exec returns.
                const bool focused = QTest::qWaitFor([pick] {
                    return QApplication::focusWidget() && pick->isAncestorOf(QApplication::focusWidget());
                });
                if (!focused) return pick->reject();
                // The focused widget's name at opening is kept to check where the cursor starts.
                focusAtOpen = QApplication::focusWidget()->objectName();
                c.agent(*pick);
                // If the script left the list open, it is rejected so exec cannot block the test.
                if (pick->isVisible()) pick->reject();
            });
            return pick->exec() == QDialog::Accepted;
        };
        frmOrder* w = frmOrder::NewOrder(&owner);
        QPointer<frmOrder> guard(w);
        w->Form_Activate();
        QApplication::processEvents();
        // Every case must open with the cursor in the search box.
        EXPECT_EQ(focusAtOpen, QStringLiteral("txtSearch"));
        if (c.told) {
            ASSERT_FALSE(boxes->shown().empty());
            EXPECT_EQ(boxes->shown().front().text, QString::fromUtf8(c.told));
        } else {
            EXPECT_TRUE(boxes->shown().empty()) << boxes->lastText().toStdString();
        }
        // Without a customer no window survives and no order row is written.
        if (!c.customer) {
            EXPECT_TRUE(guard.isNull());
            EXPECT_EQ(count("Ordini"), 0);
            continue;
        }
        ASSERT_FALSE(guard.isNull());
        EXPECT_EQ(w->Order()->ColValueStr(QStringLiteral("Cliente")), QString::fromLatin1(c.customer));
        // Closing the empty order and flushing events resets the state for the next case.
        w->cmdCancel_Click();  // no rows: closes, nothing left
        QApplication::processEvents();
    }
}

// ---- Article entry -------------------------------------------------------------------

TEST_F(OrderWindowTest, ScannerBurstAddsOnceAndEmptiesTheBox) {
    frmOrder* w = startOrder();
    ASSERT_NE(w, nullptr);
    activate(w);
    // A reader's code is added once its burst ends (see the scan tests).
    w->Widgets().chkRequest_Quantita->setChecked(false);
    auto* box = w->Widgets().txtCode_Articolo;
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("ABC"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->text(), QString());
    // Enter adds the article and empties the box.
    EXPECT_EQ(rowCodes(*w->Rows()), QStringLiteral("ABCx1"));

    // A line feed ends the code as well; the same article adds to its row.
    QTest::keyClicks(box, QStringLiteral("ABC"));
    // Ctrl is not held, so J is a plain letter; the box is cleared to type the code again.
    QTest::keyClick(box, Qt::Key_J, Qt::NoModifier);  // no line break yet
    box->clear();
    QTest::keyClicks(box, QStringLiteral("ABC"));
    // A raw key press with key code 0 and text "\n" stands for a reader's line feed.
    QKeyEvent lf(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("\n"));
    QApplication::sendEvent(box, &lf);
    EXPECT_EQ(box->text(), QString());
    // The addition after a line feed may be deferred, so the test waits for it. The same article
    // raises its existing row from 1 to 2.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowCodes(*w->Rows()) == QStringLiteral("ABCx2"); }))
        << rowCodes(*w->Rows()).toStdString();

    // "+" and "-" change the current row and never reach the text.
    QTest::keyClick(box, Qt::Key_Plus, Qt::NoModifier, -1);
    // One "+" from keyClick and one from keyClicks take the row from 2 to 4, and neither character
    // is typed into the box.
    QTest::keyClicks(box, QStringLiteral("+"));
    EXPECT_EQ(box->text(), QString());
    EXPECT_EQ(rowCodes(*w->Rows()), QStringLiteral("ABCx4"));
    // Three minus keys from 4 end at 1, and the box stays empty.
    QTest::keyClicks(box, QStringLiteral("---"));
    EXPECT_EQ(rowCodes(*w->Rows()), QStringLiteral("ABCx1"));  // 1 stays 1
    EXPECT_EQ(box->text(), QString());

    // Enter on the empty box confirms.
    boxes->answer(core::kAnswerNo);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(boxes->lastText().startsWith(QStringLiteral("ORDINE CONFERMATO.")));
    QApplication::processEvents();
    EXPECT_EQ(frmOrder::Instance(), nullptr);
    EXPECT_EQ(count("Ordini", QStringLiteral("Completato")), 1);
}

TEST_F(OrderWindowTest, LookUpByCodeAdditionalCodeAndDescriptionWithTheirRefusals) {
    frmOrder* w = startOrder();
    ASSERT_NE(w, nullptr);
    // The additional code 8002 finds ART2 and the description "Manico di ricambio" finds ART3, as
    // the row list at the end shows.
    EXPECT_FALSE(w->AddElementByCode(QStringLiteral("8002")).isEmptyOrNull());
    EXPECT_FALSE(w->AddElementByCode(QStringLiteral("Manico di ricambio")).isEmptyOrNull());
    // An apostrophe in the typed text is matched as a value, so the code L'ART is found.
    EXPECT_FALSE(w->AddElementByCode(QStringLiteral("L'ART")).isEmptyOrNull());  // apostrophe as a value
    EXPECT_EQ(rowCodes(*w->Rows()), QStringLiteral("ART2x1 ART3x1 L'ARTx1"));

    // Two articles share an additional code: the choice closed adds nothing, says nothing.
    player->dialog = [](QDialog&) { return false; };
    const auto shown = boxes->shown().size();
    const auto told = data->sink.messages.size();
    EXPECT_TRUE(w->AddElementByCode(QStringLiteral("DUPL")).isEmptyOrNull());
    EXPECT_EQ(boxes->shown().size(), shown);
    EXPECT_EQ(data->sink.messages.size(), told);
    // With the choice scripted to DUP2, the same code adds that article.
    pickNext(QStringLiteral("Codice"), QStringLiteral("DUP2"));
    EXPECT_FALSE(w->AddElementByCode(QStringLiteral("DUPL")).isEmptyOrNull());

    // An unknown code goes to the notice sink and names the three searches that were tried.
    EXPECT_TRUE(w->AddElementByCode(QStringLiteral("NOPE'1")).isEmptyOrNull());
    EXPECT_EQ(
        data->sink.messages.last(),
        QStringLiteral(
            "Articolo NOPE'1 non trovato\r\rRicerca effettuata per CODICE, CODICE AGGIUNTIVO e DESCRIZIONE"));
    // Longer than the articles' code column.
    EXPECT_TRUE(w->AddElementByCode(QString(33, QLatin1Char('X'))).isEmptyOrNull());
    EXPECT_EQ(data->sink.messages.last(), QStringLiteral("Il Codice non può essere più di 32 caratteri."));
    // 8009 is a disabled article and is refused with a box.
    EXPECT_TRUE(w->AddElementByCode(QStringLiteral("8009")).isEmptyOrNull());
    EXPECT_EQ(boxes->lastText(), QStringLiteral("L'articolo selezionato è disabilitato."));
    // None of the refusals added a row.
    EXPECT_EQ(rowCodes(*w->Rows()), QStringLiteral("ART2x1 ART3x1 L'ARTx1 DUP2x1"));
}

TEST_F(OrderWindowTest, QuantityPromptKeysAndFunctionKeys) {
    frmOrder* w = startOrder();
    ASSERT_NE(w, nullptr);
    activate(w);
    // Asked for every article unless the agent said otherwise; the choice is kept at once.
    ASSERT_TRUE(w->Widgets().chkRequest_Quantita->isChecked());
    w->Widgets().chkRequest_Quantita->click();
    EXPECT_EQ(platform::SettingsStore::get(platform::appName(), "Ordine", "ChiediQuantità"),
              QStringLiteral("False"));
    w->Widgets().chkRequest_Quantita->click();
    EXPECT_EQ(platform::SettingsStore::get(platform::appName(), "Ordine", "ChiediQuantità"),
              QStringLiteral("True"));
    // The player answers the next quantity prompt with 4; F2 adds the code in the box.
    player->quantities = {QStringLiteral("4")};
    w->Widgets().txtCode_Articolo->setText(QStringLiteral("ART1"));
    QTest::keyClick(w->Widgets().txtCode_Articolo, Qt::Key_F2);
    EXPECT_EQ(rowCodes(*w->Rows()), QStringLiteral("ART1x4"));
    // Again: the prompt shows the old quantity and the new one is added after it.
    player->quantities = {QStringLiteral("6")};
    w->Widgets().txtCode_Articolo->setText(QStringLiteral("ART1"));
    w->cmdAddRow_Click();
    // The second prompt is seeded with the row's existing 4, and the 6 entered is added to it: 4 +
    // 1 + 6... rather, the row ends at 7, shown next.
    EXPECT_EQ(player->promptInitialValues.last(), QStringLiteral("4"));
    EXPECT_EQ(rowCodes(*w->Rows()), QStringLiteral("ART1x7"));
    // This click turns the prompt off again for the keys that follow.
    w->Widgets().chkRequest_Quantita->click();

    // F5 on the row: a bad value is refused and the prompt stays; below 1 is refused.
    player->quantities = {QStringLiteral("1.5")};
    QTest::keyClick(w->Widgets().txtCode_Articolo, Qt::Key_F5);
    EXPECT_EQ(boxes->lastText(), QStringLiteral("Valore incorretto.\r\rInserire un valore numerico."));
    EXPECT_EQ(rowCodes(*w->Rows()), QStringLiteral("ART1x7"));
    // A negative quantity is refused with its own box.
    player->quantities = {QStringLiteral("-4")};
    QTest::keyClick(w->Widgets().txtCode_Articolo, Qt::Key_F5);
    EXPECT_EQ(boxes->lastText(),
              QStringLiteral("Il valore impostato non è valido\r\rImpostare quantità positive"));
    // "2,5" is accepted, and the row becomes 2: F5 replaces the quantity instead of adding to it.
    player->quantities = {QStringLiteral("2,5")};
    QTest::keyClick(w->Widgets().txtCode_Articolo, Qt::Key_F5);
    EXPECT_EQ(rowCodes(*w->Rows()), QStringLiteral("ART1x2"));

    // F10 deletes the current row.
    QTest::keyClick(w->Widgets().txtCode_Articolo, Qt::Key_F10);
    EXPECT_TRUE(w->Rows()->DataEmpty());
    // With no row left, "+" has nothing to change and the grid stays empty.
    QTest::keyClick(w->Widgets().txtCode_Articolo, Qt::Key_Plus,
                    Qt::NoModifier);  // no row: a beep, nothing else
    EXPECT_TRUE(w->Rows()->DataEmpty());
}

TEST_F(OrderWindowTest, QuickListFollowsTheTypingAndAClickFillsTheBox) {
    frmOrder* w = startOrder();
    ASSERT_NE(w, nullptr);
    activate(w);
    auto* box = w->Widgets().txtCode_Articolo;
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("Mazz"));
    // The list is filled only after its timer fires following the last key, so the test waits past
    // it.
    testsupport::waitForTimer(*w->Widgets().tmtHelp_ArticoliLib);  // a pause beyond the list's timer
    ASSERT_TRUE(w->Widgets().lstHelp_ArticoliLib->isVisible());
    ASSERT_EQ(w->Widgets().lstHelp_ArticoliLib->count(), 1);
    EXPECT_EQ(w->Widgets().lstHelp_ArticoliLib->item(0)->text(), QStringLiteral("Mazzetta"));
    // Nothing matches a description: the codes are listed.
    box->clear();
    QTest::keyClicks(box, QStringLiteral("DUP"));
    testsupport::waitForTimer(*w->Widgets().tmtHelp_ArticoliLib);
    ASSERT_EQ(w->Widgets().lstHelp_ArticoliLib->count(), 2);
    EXPECT_EQ(w->Widgets().lstHelp_ArticoliLib->item(0)->text(),
              QStringLiteral("DUP1 - Chiave inglese piccola"));
    QListWidgetItem* second = w->Widgets().lstHelp_ArticoliLib->item(1);
    // The item is made current before the click, so the click lands on the second entry.
    w->Widgets().lstHelp_ArticoliLib->setCurrentItem(second);
    QTest::mouseClick(w->Widgets().lstHelp_ArticoliLib->viewport(), Qt::LeftButton, {},
                      w->Widgets().lstHelp_ArticoliLib->visualItemRect(second).center());
    EXPECT_EQ(box->text(), QStringLiteral("DUP2"));
    // The box gets the full code DUP2, with only the part beyond the typed "DUP" selected.
    EXPECT_EQ(box->selectedText(), QStringLiteral("2"));
    // The prompt is on in this test, so Enter asks for a quantity, gets 1, and the list closes.
    player->quantities = {QStringLiteral("1")};
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(rowCodes(*w->Rows()), QStringLiteral("DUP2x1"));
    EXPECT_FALSE(w->Widgets().lstHelp_ArticoliLib->isVisible());
}

TEST_F(OrderWindowTest, CategoryGridFiltersAndPicks) {
    frmOrder* w = startOrder();
    ASSERT_NE(w, nullptr);
    // Joins the description of every category the filtered data source shows, in order.
    auto descriptions = [&] {
        QStringList out;
        auto& c = *w->Categories();
        for (c.RowFirst(); !c.Eof(); c.RowNext()) out << c.ColValueStr(QStringLiteral("Descrizione"));
        return out.join(QLatin1Char(','));
    };
    // With no filters both categories show; on failure the filter text is printed.
    EXPECT_EQ(descriptions(), QStringLiteral("Accessori,Martelli"))
        << w->Categories()->Filter().toStdString();
    // Only "Accessori" belongs to the COMPLEMENTI type.
    w->Widgets().cmbTipoCategoria->setCurrentText(QStringLiteral("COMPLEMENTI"));
    w->RefreshCategorie();
    EXPECT_EQ(descriptions(), QStringLiteral("Accessori"));
    w->Widgets().cmbTipoCategoria->setCurrentIndex(2);
    // The line filter "Vernici" still leaves "Accessori"; the line is then reset to "any".
    w->Widgets().cmbLinea->setCurrentText(QStringLiteral("Vernici"));
    w->RefreshCategorie();
    EXPECT_EQ(descriptions(), QStringLiteral("Accessori")) << w->Categories()->Filter().toStdString();
    w->Widgets().cmbLinea->setCurrentText(QStringLiteral("- QUALSIASI -"));
    w->RefreshCategorie();

    w->Categories()->RowLast();  // Martelli
    // The grid's current row is moved to follow the data source, so the pick uses Martelli.
    w->Widgets().dgCategorie->FollowDataSource();
    pickNext(QStringLiteral("Codice"), QStringLiteral("ART2"));
    w->PickCategoryArticle();
    EXPECT_EQ(rowCodes(*w->Rows()), QStringLiteral("ART2x1"));

    // A double click on a category and Enter in the grid: one pick list each.
    activate(w);
    // Two quantities are queued because two picks follow, each prompting once.
    player->quantities = {QStringLiteral("1"), QStringLiteral("1")};
    int lists = 0;
    // Every pick list opened is counted and answered with ART1.
    player->dialog = [&lists](QDialog& d) {
        ++lists;
        return ChooseIn(d, QStringLiteral("Codice"), QStringLiteral("ART1"));
    };
    controls::DataGrid* grid = w->Widgets().dgCategorie;
    const QPoint cell = grid->visualRect(grid->model()->index(1, 1)).center();
    // Click, double click and release on row 1 must open exactly one list, not one per click.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(lists, 1);
    // ART1 is appended as a new row after ART2.
    EXPECT_EQ(rowCodes(*w->Rows()), QStringLiteral("ART2x1 ART1x1"));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(lists, 2);
    // Enter in the grid opens a second list, and the same ART1 adds to its row, 1 to 2.
    EXPECT_EQ(rowCodes(*w->Rows()), QStringLiteral("ART2x1 ART1x2"));
}

TEST_F(OrderWindowTest, PromotionWithMultiplierAndKit) {
    frmOrder* w = startOrder();
    ASSERT_NE(w, nullptr);
    // Only the promotion valid today is offered.
    ASSERT_EQ(w->Widgets().cboSelPromoKit->count(), 1);
    EXPECT_EQ(w->Widgets().cboSelPromoKit->itemText(0), QStringLiteral("Promozione di primavera"));
    w->AddElementByCode(QStringLiteral("ART1"));  // an ordinary row of an article of the promotion

    // Yes accepts the promotion, and the prompt's 2 is its multiplier.
    boxes->answer(core::kAnswerYes);
    player->quantities = {QStringLiteral("2")};
    w->cmdAddPromoKit_Click();
    auto& rows = *w->Rows();
    // The promotion's articles go between an opening and a closing note row, separate from the
    // ordinary ART1 row added before.
    EXPECT_EQ(rowCodes(rows), QStringLiteral("ART1x1 ##NOTA## ART1x4 ART2x2 ART3x6 ##NOTA##"));
    QStringList links, notes;
    for (rows.RowFirst(); !rows.Eof(); rows.RowNext()) {
        links << rows.ColValueStr(QStringLiteral("Promozione"));
        notes << rows.ColValueStr(QStringLiteral("DescrizioneAggiuntiva"));
    }
    // Only the ordinary first row lacks the PRIM link; both notes and all articles carry it.
    EXPECT_EQ(links.join(QLatin1Char(',')), QStringLiteral(",PRIM,PRIM,PRIM,PRIM,PRIM"));
    EXPECT_EQ(notes[1], QStringLiteral(" * Promozione di primavera - PRIM"));
    EXPECT_EQ(notes[5], QStringLiteral(" * FINE PROMOZIONE"));
    rows.RowFirst();
    // The row reached after RowFirst and MoveTo(3) is checked for the promotion's selling price of
    // 15.
    rows.MoveTo(3);
    EXPECT_EQ(rows.ColValue(QStringLiteral("PrezzoVendita")).toCurrency(), core::Currency::fromDouble(15.0));

    // The same promotion again makes rows of its own; the prompt cancelled counts once.
    boxes->answer(core::kAnswerYes);
    // No quantity is queued, so the prompt is cancelled and counts as a multiplier of 1. It still
    // adds five rows of its own, two notes and three articles: 6 + 5 = 11.
    w->cmdAddPromoKit_Click();
    EXPECT_EQ(w->Rows()->RowCount(), 11);

    // A kit: its articles without link, at its prices, always new rows.
    w->Widgets().optKit->click();
    ASSERT_EQ(w->Widgets().cboSelPromoKit->count(), 1);
    boxes->answer(core::kAnswerYes);
    player->quantities = {QStringLiteral("3")};
    w->cmdAddPromoKit_Click();
    // The kit adds two rows, with no link and no notes: 11 + 2 = 13.
    EXPECT_EQ(w->Rows()->RowCount(), 13);
    // The kit row at price 2.5 has no promotion link, and multiplier 3 gives it quantity 6.
    auto kitRows = data->db().OpenDataSource(QStringLiteral("RigheOrdini"),
                                             QStringLiteral("NOT Promozione AND PrezzoVendita=2.5"));
    ASSERT_EQ(kitRows->RowCount(), 1);
    kitRows->RowFirst();
    EXPECT_EQ(kitRows->ColValueNum(QStringLiteral("QuantitàOrdine")), 6.0);

    // Answering No adds nothing.
    boxes->answer(core::kAnswerNo);
    // Answering No to the kit question leaves 13 rows.
    w->cmdAddPromoKit_Click();
    EXPECT_EQ(w->Rows()->RowCount(), 13);
}

TEST_F(OrderWindowTest, PromotionStopsAtADisabledElementButIsClosed) {
    {
        // The agent code is cleared while the article is written directly, then restored before
        // the window starts.
        const QString agent = startup::runContext().codeAgente;
        startup::runContext().codeAgente.clear();
        auto a = data->db().OpenDataSource(QStringLiteral("Articoli"), QStringLiteral("Codice='ART2'"));
        a->RowFirst();
        a->SetColValue(QStringLiteral("Disabilitato"), true);
        a->Save();
        startup::runContext().codeAgente = agent;
    }
    frmOrder* w = startOrder();
    ASSERT_NE(w, nullptr);
    boxes->answer(core::kAnswerYes);
    w->cmdAddPromoKit_Click();
    // The promotion stops at the disabled ART2, but the closing note is still written after the
    // rows added so far.
    EXPECT_EQ(rowCodes(*w->Rows()), QStringLiteral("##NOTA## ART1x2 ##NOTA##"));
    EXPECT_EQ(boxes->lastText(), QStringLiteral("L'articolo selezionato è disabilitato."));
}

// ---- Confirming, cancelling, closing ------------------------------------------------------

TEST_F(OrderWindowTest, ConfirmCommitsAndRemembersTheCustomer) {
    frmOrder* w = startOrder();
    ASSERT_NE(w, nullptr);
    // Confirming with no rows is refused and the window stays open.
    w->cmdConfirm_Click();  // no rows
    EXPECT_TRUE(boxes->lastText().startsWith(QStringLiteral("ORDINE INCOMPLETO.")));
    EXPECT_EQ(frmOrder::Instance(), w);
    w->AddElementByCode(QStringLiteral("ART1"), 3);
    w->AddElementByCode(QStringLiteral("ART2"));
    // No answers "another order?", so the window closes after committing.
    boxes->answer(core::kAnswerNo);
    w->cmdConfirm_Click();
    QApplication::processEvents();
    EXPECT_EQ(frmOrder::Instance(), nullptr);
    EXPECT_FALSE(data->engine().InTransaction());
    EXPECT_FALSE(startup::IsOrderOpen());
    auto order = data->db().OpenDataSource(QStringLiteral("Ordini"));
    ASSERT_EQ(order->RowCount(), 1);
    order->RowFirst();
    EXPECT_TRUE(order->ColValueBool(QStringLiteral("Completato")));
    // Two rows, one for each article added.
    EXPECT_EQ(count("RigheOrdini"), 2);
    auto customer = data->db().OpenDataSource(QStringLiteral("Clienti"), QStringLiteral("Codice='C1'"));
    customer->RowFirst();
    // The customer is remembered in settings by its OID, for the next order's default.
    EXPECT_EQ(platform::SettingsStore::get(platform::appName(), "Ordine", "ClienteDefault"),
              QString::number(customer->OID()));
}

TEST_F(OrderWindowTest, CancelAndTheCloseBoxAskBeforeDroppingTheOrder) {
    frmOrder* w = startOrder();
    ASSERT_NE(w, nullptr);
    w->AddElementByCode(QStringLiteral("ART1"));
    // The close box asks before dropping an order with rows; No keeps everything and close()
    // returns false.
    boxes->answer(core::kAnswerNo);  // the close box: keep it
    EXPECT_FALSE(w->close());
    EXPECT_EQ(boxes->lastText(), QStringLiteral("VUOI ANNULLARE L'INTERO ORDINE ?"));
    EXPECT_EQ(frmOrder::Instance(), w);
    EXPECT_EQ(count("RigheOrdini"), 1);

    // The cancel button asks the same question; No keeps the window.
    boxes->answer(core::kAnswerNo);  // the cancel button: keep it
    w->cmdCancel_Click();
    EXPECT_EQ(frmOrder::Instance(), w);
    // Yes drops the order and No declines a new one, answering the two boxes in that order.
    boxes->answer(core::kAnswerYes);
    boxes->answer(core::kAnswerNo);  // "Continuare con un nuovo ordine ?"
    w->cmdCancel_Click();
    QApplication::processEvents();
    EXPECT_EQ(frmOrder::Instance(), nullptr);
    EXPECT_EQ(count("Ordini"), 0);
    EXPECT_EQ(count("RigheOrdini"), 0);
    // Cancelling rolls back the transaction, so neither the order nor its row remains.
    EXPECT_FALSE(data->engine().InTransaction());

    // The close path of the options window asks the same.
    w = startOrder();
    ASSERT_NE(w, nullptr);
    w->AddElementByCode(QStringLiteral("ART1"));
    boxes->answer(core::kAnswerNo);
    // The close path of the options window returns false when the agent keeps the order and true
    // once it is dropped.
    EXPECT_FALSE(frmOrder::CloseOpenOrder());
    boxes->answer(core::kAnswerYes);
    EXPECT_TRUE(frmOrder::CloseOpenOrder());
    EXPECT_EQ(count("Ordini"), 0);
}

// ---- Existing orders ---------------------------------------------------------------------

// Writes and confirms an order of C1 with one row; returns its OID.
qint64 confirmedOrder(OrderWindowTest* t, frmOrder* w) {
    // The OID is read before confirming, because the window may close during confirmation.
    w->AddElementByCode(QStringLiteral("ART1"), 2);
    const qint64 oid = w->Order()->OID();
    w->cmdConfirm_Click();
    return oid;
}

// The order window belongs to the main window: the window manager keeps it
// above its owner, which stays usable (nothing modal); after a click on the
// main window, "Nuovo Ordine" and the edit of another order bring the open
// order to the front (the second with its refusal).
TEST_F(OrderWindowTest, TheOrderWindowIsOwnedByTheMainWindowAndComesToTheFront) {
    // The queued No answers "another order?" asked when confirmedOrder confirms.
    boxes->answer(core::kAnswerNo);
    frmOrder* w = startOrder();
    ASSERT_NE(w, nullptr);
    const qint64 confirmed = confirmedOrder(this, w);
    QApplication::processEvents();
    w = startOrder();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->windowHandle(), nullptr);
    // The window's native handle is transient for the owner's, and the window is a dialog type, so
    // it stays above the owner.
    EXPECT_EQ(w->windowHandle()->transientParent(), owner.windowHandle());
    EXPECT_EQ(w->windowType(), Qt::Dialog);
    // No modal widget is active and the owner stays enabled, so the main window remains usable.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(owner.isEnabled());

    auto view = data->db().OpenDataSource(QStringLiteral("Ordini"));
    // Keys are looked up as doubles, so the OID is converted first.
    ASSERT_TRUE(view->MoveToKey(core::Variant(double(confirmed))));
    // Both commands must return the open window itself; editing another order also shows the
    // "already open" refusal.
    const std::function<void()> commands[] = {
        [&] { EXPECT_EQ(frmOrder::NewOrder(&owner), w); },
        [&] {
            boxes->clear();
            EXPECT_EQ(frmOrder::Edit_Ordine(&owner, view), w);
            EXPECT_TRUE(boxes->lastText().startsWith(QStringLiteral("C'è già un ordine aperto")));
        },
    };
    for (const auto& command : commands) {
        // Activating the owner first proves that each command, not the previous state, brings the
        // order window to the front.
        activate(&owner);
        EXPECT_TRUE(w->isVisible());
        command();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        EXPECT_EQ(QApplication::activeWindow(), w);
    }
    w->cmdCancel_Click();
}

// A confirmed order opened for editing: Annulla and the close box put it
// back as it was confirmed, rows included, without a question (and keep what
// another window wrote meanwhile); Conferma keeps the change.
TEST_F(OrderWindowTest, EditingAConfirmedOrderUndoneByAnnullaKeptByConfermaAndASentOneIsReadOnly) {
    boxes->answer(core::kAnswerNo);
    frmOrder* w = startOrder();
    ASSERT_NE(w, nullptr);
    const qint64 oid = confirmedOrder(this, w);
    QApplication::processEvents();
    ASSERT_EQ(frmOrder::Instance(), nullptr);
    // Describes the stored order as "rows = formatted total reference" read afresh, to compare
    // before and after each edit.
    auto stored = [&] {
        auto o = data->db().OpenDataSource(QStringLiteral("Ordini"));
        o->MoveToKey(core::Variant(double(oid)));
        auto rows = o->GetReference(QStringLiteral("Righe"));
        return rowCodes(*rows) + QStringLiteral(" = ") +
               o->FormattedColValue(QStringLiteral("ImportoTotale")) + QStringLiteral(" ") +
               o->ColValueStr(QStringLiteral("Riferimento"));
    };
    const QString asConfirmed = stored();
    ASSERT_TRUE(asConfirmed.startsWith(QStringLiteral("ART1x2 = "))) << asConfirmed.toStdString();

    // The quantity prompt as the agent answers it: the keys typed where the focus is.
    controls::setSearchDialogHook([](QDialog& d) {
        auto* q = qobject_cast<orders::ui::frmSetQantity*>(&d);
        if (!q) return false;
        QTimer::singleShot(0, q, [q] {
            if (!QTest::qWaitFor([q] { return QApplication::focusWidget() == q->txtQuantity(); })) return;
            QTest::qWait(60);
            QTest::keyClicks(q->txtQuantity(), QStringLiteral("4"));
            QTest::qWait(60);
            QTest::keyClick(q->txtQuantity(), Qt::Key_Return);
        });
        return q->exec() == QDialog::Accepted;
    });
    // Each pass ends the same edit a different way: Annulla, the close box, or Conferma.
    enum End { Annulla, CloseBox, Conferma };
    for (End end : {Annulla, CloseBox, Conferma}) {
        SCOPED_TRACE(int(end));
        auto view = data->db().OpenDataSource(QStringLiteral("Ordini"));
        ASSERT_TRUE(view->MoveToKey(core::Variant(double(oid))));
        w = frmOrder::Edit_Ordine(&owner, view);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->windowTitle().startsWith(QStringLiteral(" ORDINE - MODIFICA   -  Agente: ")));
        EXPECT_TRUE(w->Widgets().txtCode_Articolo->isEnabled());
        // A second order is not opened while this one is.
        EXPECT_EQ(frmOrder::Edit_Ordine(&owner, view), w);
        // Editing runs inside one transaction, and only one level is open.
        EXPECT_EQ(data->engine().TransactionLevel(), 1);
        activate(w);
        // F5, 4, Enter on the row; a further article; a header field.
        controls::DataGrid* grid = w->Widgets().dgRighe;
        // Clicking row 0 makes it current, and F5 on the grid sets it to 4 through the hook.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(0, 1)).center());
        QTest::keyClick(grid, Qt::Key_F5);
        // The prompt is turned off so ART2 is added with 1 at its Enter, and turned back on after
        // because the setting is stored.
        w->Widgets().chkRequest_Quantita->setChecked(false);
        activate(w);
        w->Widgets().txtCode_Articolo->setFocus();
        // Typed by hand (keys 40 ms apart): added at its Enter.
        QTest::keyClicks(w->Widgets().txtCode_Articolo, QStringLiteral("ART2"), Qt::NoModifier, 40);
        QTest::keyClick(w->Widgets().txtCode_Articolo, Qt::Key_Return, Qt::NoModifier, 40);
        w->Widgets().chkRequest_Quantita->setChecked(true);
        auto* reference =
            qobject_cast<QLineEdit*>(w->Widgets().DataPanel->Editor(QStringLiteral("Riferimento")));
        ASSERT_NE(reference, nullptr);
        reference->setFocus();
        QTest::keyClicks(reference, QStringLiteral("Telefonata"));
        w->Widgets().txtCode_Articolo->setFocus();
        ASSERT_EQ(rowCodes(*w->Rows()), QStringLiteral("ART1x4 ART2x1"));
        // Meanwhile the main window changes a customer.
        auto customer = data->db().OpenDataSource(QStringLiteral("Clienti"), QStringLiteral("Codice='C2'"));
        customer->RowFirst();
        customer->SetColValue(QStringLiteral("RagioneSociale"), QStringLiteral("Orso %1").arg(int(end)));
        customer->Save();

        boxes->clear();
        // Annulla and the close box must restore the confirmed order without asking; Conferma
        // answers No to another order.
        if (end == Annulla) QTest::mouseClick(w->Widgets().cmdCancel, Qt::LeftButton);
        if (end == CloseBox) {
            EXPECT_TRUE(w->close());
        }
        if (end == Conferma) {
            boxes->answer(core::kAnswerNo);  // "Inserire un altro ordine ?"
            QTest::mouseClick(w->Widgets().cmdConfirm, Qt::LeftButton);
        }
        QApplication::processEvents();
        EXPECT_EQ(frmOrder::Instance(), nullptr);
        EXPECT_FALSE(data->engine().InTransaction());
        if (end == Conferma) {
            EXPECT_TRUE(stored().startsWith(QStringLiteral("ART1x4 ART2x1 = "))) << stored().toStdString();
            EXPECT_TRUE(stored().endsWith(QStringLiteral(" Telefonata"))) << stored().toStdString();
        } else {
            // Undoing shows no box and leaves the stored order exactly as first confirmed.
            EXPECT_TRUE(boxes->shown().empty()) << boxes->lastText().toStdString();
            EXPECT_EQ(stored(), asConfirmed);
        }
        // The customer is re-read from the database, and the name written meanwhile is still
        // there.
        customer->Requery();
        EXPECT_EQ(customer->ColValueStr(QStringLiteral("RagioneSociale")),
                  QStringLiteral("Orso %1").arg(int(end)));
    }
    // The hook is removed and the player replaced, so later dialogs use fresh scripting.
    controls::setSearchDialogHook({});
    player = std::make_unique<DialogPlayer>();

    // Sent to head office: looked at, not changed.
    {
        const QString agent = startup::runContext().codeAgente;
        startup::runContext().codeAgente.clear();
        auto o = data->db().OpenDataSource(QStringLiteral("Ordini"));
        o->MoveToKey(core::Variant(double(oid)));
        // The order is marked as sent to head office while the agent code is cleared, then the
        // code is restored.
        o->SetColValue(QStringLiteral("InviatoSede"), true);
        o->Save();
        startup::runContext().codeAgente = agent;
    }
    auto view = data->db().OpenDataSource(QStringLiteral("Ordini"));
    view->MoveToKey(core::Variant(double(oid)));
    w = frmOrder::Edit_Ordine(&owner, view);
    ASSERT_NE(w, nullptr);
    // A sent order opens read only: entry, row buttons and the prompt switch are disabled, and the
    // promotion button is hidden.
    EXPECT_FALSE(w->Widgets().txtCode_Articolo->isEnabled());
    EXPECT_FALSE(w->Widgets().cmdAddRow->isEnabled());
    EXPECT_FALSE(w->Widgets().cmdDeleteRow->isEnabled());
    EXPECT_FALSE(w->Widgets().cmdSetQuantity->isEnabled());
    EXPECT_FALSE(w->Widgets().chkRequest_Quantita->isEnabled());
    EXPECT_TRUE(w->Widgets().cmdAddPromoKit->isHidden());
    w->cmdCancel_Click();
    // Cancelling a read-only view leaves the two rows kept by the Conferma pass.
    EXPECT_EQ(count("RigheOrdini"), 2);
}

TEST_F(OrderWindowTest, RelatedOrdersAreThoseWrittenTogether) {
    boxes->answer(core::kAnswerNo);
    frmOrder* w = startOrder();
    ASSERT_NE(w, nullptr);
    const qint64 first = confirmedOrder(this, w);
    QApplication::processEvents();
    // A second order of the same customer stamped at the same moment, as the
    // sending splits them.
    {
        auto o = data->db().OpenDataSource(QStringLiteral("Ordini"));
        o->MoveToKey(core::Variant(double(first)));
        // The copy gets the same insertion stamp and customer, which is what makes the two orders
        // related.
        const core::Variant stamp = o->ColValue(QStringLiteral("DataInserimento"));
        const QString agent = startup::runContext().codeAgente;
        startup::runContext().codeAgente.clear();
        auto copy = data->db().OpenDataSource(QStringLiteral("Ordini"));
        // The new order is inserted from column/value pairs, and the returned key is used to reach
        // it.
        const core::Variant key = copy->InsertFromPairs({V("Cliente"), V("C1"), V("Agente"), V("A001")});
        copy->MoveToKey(key);
        copy->SetColValue(QStringLiteral("DataInserimento"), stamp);
        copy->Save();
        startup::runContext().codeAgente = agent;
    }
    auto view = data->db().OpenDataSource(QStringLiteral("Ordini"));
    view->MoveToKey(core::Variant(double(first)));
    w = frmOrder::Edit_Ordine(&owner, view);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->Widgets().cboRelate_Ordini->isHidden());
    ASSERT_EQ(w->Widgets().cboRelate_Ordini->count(), 2);
    // The combo lists both numbers; the one that is not the open order's number is chosen.
    const QString other =
        w->Widgets().cboRelate_Ordini->itemText(1) == w->Order()->ColValueStr(QStringLiteral("Numero"))
            ? w->Widgets().cboRelate_Ordini->itemText(0)
            : w->Widgets().cboRelate_Ordini->itemText(1);
    w->Widgets().cboRelate_Ordini->setCurrentText(other);
    // setCurrentText does not emit activated, so the signal is emitted by hand to load the other
    // order.
    emit w->Widgets().cboRelate_Ordini->activated(w->Widgets().cboRelate_Ordini->currentIndex());
    EXPECT_EQ(w->Order()->ColValueStr(QStringLiteral("Numero")), other);
    w->cmdCancel_Click();
}

}  // namespace

namespace {

TEST_F(OrderWindowTest, GridMenuShowsAllFieldsWithoutForgettingTheSequence) {
    frmOrder* w = startOrder();
    ASSERT_NE(w, nullptr);
    w->AddElementByCode(QStringLiteral("ART1"));
    auto* settings = w->GridSettings();
    // A sequence of two fields limits the rows grid to two columns once refreshed.
    settings->SetFieldSequence(QStringLiteral("Codice,QuantitàOrdine"));
    w->Refresh_Articoli();
    EXPECT_EQ(w->Widgets().dgRighe->gridModel()->columnCount(), 2);
    // "All fields" shows more columns without overwriting the stored sequence.
    w->Widgets().mnuGridSetting->mnuGridFldAll()->trigger();
    EXPECT_GT(w->Widgets().dgRighe->gridModel()->columnCount(), 2);
    EXPECT_EQ(settings->FieldSequence(), QStringLiteral("Codice,QuantitàOrdine"));
    // Cancelling with No keeps the sequence; with Yes it is cleared and the menu's sequence item
    // is unchecked.
    boxes->answer(core::kAnswerNo);
    w->Widgets().mnuGridSetting->mnuGridCancel()->trigger();
    EXPECT_EQ(settings->FieldSequence(), QStringLiteral("Codice,QuantitàOrdine"));
    boxes->answer(core::kAnswerYes);
    w->Widgets().mnuGridSetting->mnuGridCancel()->trigger();
    EXPECT_EQ(settings->FieldSequence(), QString());
    EXPECT_FALSE(w->Widgets().mnuGridSetting->mnuGridFldSequence()->isChecked());
}

}  // namespace
