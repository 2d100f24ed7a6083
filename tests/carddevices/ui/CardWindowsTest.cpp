// The card window and the options window through their widgets, the card
// window on the device simulator.

#include "../CardDeviceSimulator.h"

#include "carddevices/MagneticDevParam.h"
#include "carddevices/modMagneticDev.h"
#include "carddevices/ui/frmMagneticDev.h"
#include "carddevices/ui/frmMagneticOptions.h"
#include "controls/MubCommand.h"
#include "core/Prompt.h"
#include "platform/SettingsStore.h"
#include "startup/ui/MainWindowLink.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace carddevices;
using cardsim::bytes;
using cardsim::CardDeviceSimulator;
using platform::SettingsStore;

namespace {

// Drives the magnetic card window frmMagneticDev and the options window frmMagneticOptions through
// their widgets. Each card-window test points the stored COM2 entry at the simulator's slave port
// and fills the shared magneticDevParams(), then calls ReadCode or WriteCode, which hold the
// window modal. whileOpen queues the scripted operator actions so that they run inside that modal
// loop. The simulator logs every command it receives, so the tests compare sim_.commands() with
// sequences built from kReset, kRead and kFailure. Messages the window would show are checked
// through the boxes_ recorder, and the options tests read back what OK wrote to SettingsStore.
const QByteArray kReset = bytes({0x1B, 'a'});
const QByteArray kRead = bytes({0x1B, 'r'});
const QByteArray kFailure = bytes({0x1B, 0x85});

// Fixture for the card window; every test builds its own window on the stack, so each window is
// destroyed before sim_, dir_ and boxes_ are.
class CardWindowTest : public ::testing::Test {
  protected:
    // The settings root must move to the temporary directory before the save, so that the COM2
    // entry lands there; PortThatCannotOpenFailsTheStart shows that the window opens its device
    // through this entry, for port number 2.
    void SetUp() override {
        SettingsStore::setRootDir(dir_.path());
        SettingsStore::save("Zelt Order", "MagneticDevParam", "COM2", sim_.slaveName());
        magneticDevParams() = {kDeviceMsr106, 2, "9600,n,8,1"};
    }
    // CreateMagneticDevice(true) is called while the parameters are still set; magneticDevParams()
    // is process-wide, so without the reset one test's model would carry into the next.
    void TearDown() override {
        CreateMagneticDevice(true);
        magneticDevParams() = {};
        SettingsStore::setRootDir(QString());
    }

    // Runs the script once the window is up, while ReadCode or WriteCode
    // holds it modal; the script ends by closing the window (or waits for it
    // to close itself).
    void whileOpen(frmMagneticDev& w, std::function<void()> script) {
        // A zero-delay shot fires only when an event loop runs, here the modal loop that ReadCode
        // or WriteCode enters after whileOpen returns; with &w as context the shot is dropped if w
        // is destroyed first.
        QTimer::singleShot(0, &w, [&w, script] {
            EXPECT_TRUE(QTest::qWaitFor([&] { return w.isVisible(); }));
            QTest::qWait(50);  // the window starts its operation
            script();
            // If the script leaves the window open, reject() ends the modal loop after 5 s, so the
            // test fails instead of hanging.
            if (!QTest::qWaitFor([&] { return !w.isVisible(); }, 5000)) {
                ADD_FAILURE() << "the card window did not close";
                w.reject();
            }
        });
    }
    // The log is cumulative, so callers use clearLog() before expecting only new commands; the
    // extra EXPECT_EQ after the wait turns a time-out into a failure that prints the actual log.
    bool commandsArrive(QList<QByteArray> expected, int ms = 3000) {
        const bool ok = QTest::qWaitFor([&] { return sim_.commands() == expected; }, ms);
        EXPECT_EQ(sim_.commands(), expected);
        return ok;
    }

    // Root of the settings store for the test; it is removed with the fixture.
    QTemporaryDir dir_;
    CardDeviceSimulator sim_;
    // Records each message box the window would show, so tests can require shown() to be empty
    // when no error is expected.
    core::ScriptedBoxes boxes_;
};

// Card AB1234 read with prefix AB gives 1234; the held read lets the script check the window's
// first state while the device waits, and closing adds one more kReset and leaves no current
// device.
TEST_F(CardWindowTest, ReadsTheCodeAfterThePrefix) {
    sim_.setHoldReads(true);
    sim_.setCard("AB1234");
    frmMagneticDev w;
    whileOpen(w, [&] {
        EXPECT_EQ(w.windowTitle(), "Carta Magnetica");
        EXPECT_EQ(w.lblMsg->text(), "Lettura del Codice dalla Carta...\nPrefisso: AB");
        EXPECT_FALSE(w.txtKeyCode->isVisible());
        EXPECT_FALSE(w.lblTryAgain->isVisible());
        // Waits until the read command has reached the simulator, so the swipe cannot come before
        // the read.
        ASSERT_TRUE(sim_.waitForHeldRead());
        sim_.swipe();
    });
    EXPECT_EQ(w.ReadCode(nullptr, "AB", false), "1234");
    EXPECT_EQ(sim_.commands(), QList<QByteArray>({kReset, kRead, kReset}));  // the close resets
    EXPECT_EQ(CurrentMagneticDevice(), nullptr);
    EXPECT_TRUE(boxes_.shown().empty());
}

// A card without the prefix, and a read the device fails, both ask for
// another swipe: beep, "Riprovare...", reset and a new read.
TEST_F(CardWindowTest, BadCardAndFailedReadAreRetried) {
    sim_.setHoldReads(true);
    sim_.setCard("XY1234");
    frmMagneticDev w;
    whileOpen(w, [&] {
        ASSERT_TRUE(sim_.waitForHeldRead());
        sim_.swipe();
        // XY1234 lacks prefix AB, so the window resets and reads again: the log grows to reset,
        // read, reset, read.
        commandsArrive({kReset, kRead, kReset, kRead});
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.lblTryAgain->isVisible(); }));
        EXPECT_EQ(w.lblTryAgain->text(), "Riprovare...");

        // Clears the log, so the next comparison starts from the coming failure.
        sim_.clearLog();
        sim_.setCard("AB5678");
        // The queued status makes the next read fail: the log gets kFailure, then the window
        // resets and reads again and stays open.
        sim_.pushStatus('r', '3');
        ASSERT_TRUE(sim_.waitForHeldRead());
        sim_.swipe();
        commandsArrive({kFailure, kReset, kRead});
        EXPECT_TRUE(w.isVisible());

        ASSERT_TRUE(sim_.waitForHeldRead());
        sim_.swipe();
    });
    // The prefix is passed in lower case and AB5678 still matches, giving 5678.
    EXPECT_EQ(w.ReadCode(nullptr, "ab", false), "5678");
}

// Annulla after a read the device failed: the read gives "", never the
// failed read's text.
TEST_F(CardWindowTest, CancelAfterAFailedReadGivesNoCode) {
    sim_.setHoldReads(true);
    sim_.setCard("AB5678");
    // Queued before the window opens, so the very first swipe fails.
    sim_.pushStatus('r', '3');
    frmMagneticDev w;
    whileOpen(w, [&] {
        ASSERT_TRUE(sim_.waitForHeldRead());
        sim_.swipe();
        commandsArrive({kReset, kRead, kFailure, kReset, kRead});
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.lblTryAgain->isVisible(); }));
        QTest::mouseClick(w.cmdCancel, Qt::LeftButton);
    });
    // Cancel after the failure gives an empty QString and no message box.
    EXPECT_EQ(w.ReadCode(nullptr, "AB", false), QString());
    EXPECT_TRUE(boxes_.shown().empty());
}

// The queued status makes the first write fail; the window shows the retry label and writes again
// on its own, so the script only waits. The card ends up as prefix, code, a space and the second
// field: AB1234 X. Each write follows a reset, and the close adds a last one.
TEST_F(CardWindowTest, WritesPrefixCodeAndSecondFieldAndRewritesAFailure) {
    sim_.pushStatus('w', '1');
    frmMagneticDev w;
    whileOpen(w, [&] {
        // The message shows only the code between the angle brackets, without prefix or second
        // field.
        EXPECT_EQ(w.lblMsg->text(), "Scrittura del Codice nella Carta...\n\nCODICE: < 1234 >");
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.lblTryAgain->isVisible(); }, 3000));
    });
    EXPECT_TRUE(w.WriteCode(nullptr, "1234", "AB", "X", false, 0));
    EXPECT_EQ(sim_.card(), "AB1234 X");
    // The write command must match byte for byte: the card text between fixed byte sequences.
    const QByteArray write = bytes({0x1B, 'w', 0x1B, 's', 0x1B, 0x01}) + "AB1234 X" +
                             bytes({0x1B, 0x02, '1', 0x1B, 0x03, '1', '?', 0x1C});
    EXPECT_EQ(sim_.commands(), QList<QByteArray>({kReset, write, kFailure, kReset, write, kReset}));
}

// The 206 HL sets the device up before the operation and codes track 1 itself.
TEST_F(CardWindowTest, Msr206WritesThenReadsTheCode) {
    // Setting the model before the window is built makes it send three set-up commands after the
    // first reset; the fourth command is checked only by its first two bytes.
    magneticDevParams().type = kDeviceMsr206LowCoercivity;
    frmMagneticDev writer;
    // Empty script: the write completes and the window closes by itself.
    whileOpen(writer, [] {});
    EXPECT_TRUE(writer.WriteCode(nullptr, "1234", "AB", "X", false, 0));
    ASSERT_GE(sim_.commands().size(), 4);
    EXPECT_EQ(sim_.commands()[1], bytes({0x1B, 'y'}));
    EXPECT_EQ(sim_.commands()[2], bytes({0x1B, 'o', 8, 8, 8}));
    EXPECT_EQ(sim_.commands()[3].left(2), bytes({0x1B, 'n'}));

    sim_.setHoldReads(true);
    // A second window reads back the card the writer left in the simulator.
    frmMagneticDev reader;
    whileOpen(reader, [&] {
        ASSERT_TRUE(sim_.waitForHeldRead());
        sim_.swipe();
    });
    EXPECT_EQ(reader.ReadCode(nullptr, "AB", false), "1234");
    EXPECT_TRUE(boxes_.shown().empty());
}

// Both refusals return false before any port is opened.
TEST_F(CardWindowTest, WriteRefusals) {
    // An operator below the level asked for (no database: level 0).
    frmMagneticDev w;
    EXPECT_FALSE(w.WriteCode(nullptr, "1234", "", "", false, startup::kAdministratorLevel));
    ASSERT_EQ(boxes_.shown().size(), 1u);
    EXPECT_EQ(boxes_.shown()[0].text, "Utente non abilitato.");
    EXPECT_EQ(boxes_.shown()[0].style, core::kInformation);
    EXPECT_FALSE(w.isVisible());

    // Keyboard emulation cannot write even at level 0, and received() is empty after both
    // refusals, so neither reached the simulator.
    magneticDevParams().type = kDeviceKeyboardEmulation;
    frmMagneticDev k;
    EXPECT_FALSE(k.WriteCode(nullptr, "1234", "", "", false, 0));
    EXPECT_EQ(boxes_.lastText(),
              "La scrittura delle carte con dispositivo Emulazione Tastiera non è supportata.");
    EXPECT_TRUE(sim_.received().isEmpty());
}

// In keyboard emulation no port is read: keys land in txtKeyCode, Return submits them, and
// ReadCode removes the percent and question marks and the prefix. With reverse set, %4321BA? gives
// the same 1234 that %AB1234? gives without it, and an empty entry gives an empty code.
TEST_F(CardWindowTest, KeyboardEmulation) {
    magneticDevParams().type = kDeviceKeyboardEmulation;
    const struct {
        const char* typed;
        const char* prefix;
        bool reverse;
        const char* code;
    } cases[] = {
        {"1234", "", false, "1234"},
        {"%AB1234?", "AB", false, "1234"},
        {"%4321BA?", "AB", true, "1234"},
        {"", "", false, ""},
    };
    for (const auto& c : cases) {
        // A new window for each case, so nothing typed carries over into the next case.
        frmMagneticDev w;
        whileOpen(w, [&] {
            EXPECT_TRUE(w.txtKeyCode->isVisible());
            // The reader types wherever the focus is: into the code box.
            w.cmdCancel->setFocus();
            QTest::keyClicks(w.cmdCancel, c.typed);
            EXPECT_EQ(w.txtKeyCode->text(), c.typed);
            QTest::keyClick(w.txtKeyCode, Qt::Key_Return);
        });
        // The typed input is printed with a failure, to name the case.
        EXPECT_EQ(w.ReadCode(nullptr, c.prefix, c.reverse), c.code) << c.typed;
    }

    // A code without the prefix: the box is emptied for another try.
    frmMagneticDev w;
    whileOpen(w, [&] {
        QTest::keyClicks(w.txtKeyCode, "XY99");
        QTest::keyClick(w.txtKeyCode, Qt::Key_Return);
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(w.lblTryAgain->isVisible());
        EXPECT_EQ(w.txtKeyCode->text(), "");
        QTest::keyClicks(w.txtKeyCode, "AB77");
        QTest::keyClick(&w, Qt::Key_Enter);  // Enter seen by the window
    });
    // Only the second entry, AB77, is returned, as 77.
    EXPECT_EQ(w.ReadCode(nullptr, "AB", false), "77");
    // Nothing reaches the serial simulator in keyboard mode.
    EXPECT_TRUE(sim_.received().isEmpty());
}

// With a serial device the code box is hidden and Return does not end the read: after 600 ms the
// window is still open, and only Cancel ends it.
TEST_F(CardWindowTest, WithADeviceEnterOnAnEmptyWindowDoesNothing) {
    sim_.setHoldReads(true);
    frmMagneticDev w;
    whileOpen(w, [&] {
        ASSERT_TRUE(sim_.waitForHeldRead());
        EXPECT_FALSE(w.txtKeyCode->isVisible());
        QTest::keyClick(&w, Qt::Key_Return);
        QTest::qWait(600);
        EXPECT_TRUE(w.isVisible());
        QTest::mouseClick(w.cmdCancel, Qt::LeftButton);
    });
    EXPECT_EQ(w.ReadCode(nullptr, "", false), "");
    EXPECT_TRUE(boxes_.shown().empty());
}

// Unplugging the port during a held read closes the window by itself: ReadCode gives an empty
// code, one critical box reports the failure, and the device object is released.
TEST_F(CardWindowTest, UnpluggedDeviceClosesTheWindowWithTheError) {
    sim_.setHoldReads(true);
    frmMagneticDev w;
    whileOpen(w, [&] {
        ASSERT_TRUE(sim_.waitForHeldRead());
        sim_.unplug();
    });
    EXPECT_EQ(w.ReadCode(nullptr, "AB", false), "");
    ASSERT_EQ(boxes_.shown().size(), 1u);
    const QString text = boxes_.shown()[0].text;
    // The text after Errore comes from the port layer, so only its start and the port name are
    // checked.
    EXPECT_TRUE(text.startsWith("Inizializzazione gestore Carta fallito!\r\rErrore: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("COM2")) << text.toStdString();
    EXPECT_EQ(boxes_.shown()[0].style, core::kCritical);
    EXPECT_EQ(CurrentMagneticDevice(), nullptr);
}

// COM2 now points at a path that does not exist; the window still opens, then closes itself, and
// WriteCode returns false with the start-failure message.
TEST_F(CardWindowTest, PortThatCannotOpenFailsTheStart) {
    SettingsStore::save("Zelt Order", "MagneticDevParam", "COM2", "/dev/zelt-no-such-port");
    frmMagneticDev w;
    whileOpen(w, [] {});
    EXPECT_FALSE(w.WriteCode(nullptr, "1", "", "", false, 0));
    EXPECT_TRUE(boxes_.lastText().startsWith("Inizializzazione gestore Carta fallito!\r\rErrore: "));
}

// ReadCode returns at once, with no whileOpen script, so the window is never held modal; the
// message quotes the bad parameter string as it was stored.
TEST_F(CardWindowTest, BadPortSettingsAreShownByReadCode) {
    magneticDevParams().comPortParam = "9600,x,9,3";
    frmMagneticDev w;
    EXPECT_EQ(w.ReadCode(nullptr, "", false), "");
    EXPECT_TRUE(boxes_.lastText().contains("\"9600,x,9,3\"")) << boxes_.lastText().toStdString();
    EXPECT_FALSE(w.isVisible());
}

// Cancel while the 206 HL waits for its set-up: the wait ends at once, no
// time-out is reported, the device is released after its call returned.
TEST_F(CardWindowTest, CancelDuringTheSessionSetUp) {
    magneticDevParams().type = kDeviceMsr206LowCoercivity;
    // The simulator does not answer the set-up command, so the window stays waiting inside its
    // start.
    sim_.setSilent('y', true);
    frmMagneticDev w;
    // Measures from the Cancel click to ReadCode's return.
    QElapsedTimer t;
    // The session start waits inside the window's start: act from a timer.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Two logged commands means the reset and the set-up have arrived, and the wait has begun.
        if (sim_.commands().size() < 2 || !w.isVisible()) return;
        poll.stop();
        t.start();
        QTest::mouseClick(w.cmdCancel, Qt::LeftButton);
    });
    poll.start();
    EXPECT_EQ(w.ReadCode(nullptr, "", false), "");
    // Under 2 s: Cancel broke the wait instead of letting it time out.
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_TRUE(boxes_.shown().empty());
    EXPECT_EQ(CurrentMagneticDevice(), nullptr);
    // One reset follows the unanswered set-up, and nothing else is sent.
    EXPECT_EQ(sim_.commands(), QList<QByteArray>({kReset, bytes({0x1B, 'y'}), kReset}));
}

TEST_F(CardWindowTest, UnknownModelWaitsForCancel) {
    // Type 5 matches no model the window handles: it opens, sends nothing to the port, and waits
    // until cancelled.
    magneticDevParams().type = 5;
    frmMagneticDev w;
    whileOpen(w, [&] {
        QTest::qWait(600);
        EXPECT_TRUE(w.isVisible());
        QTest::mouseClick(w.cmdCancel, Qt::LeftButton);
    });
    EXPECT_EQ(w.ReadCode(nullptr, "", false), "");
    EXPECT_TRUE(sim_.received().isEmpty());
}

// ---- Options window ------------------------------------------------------------------

class MagneticOptionsTest : public ::testing::Test {
  protected:
    // Each options test starts from an MSR 106 on port 1 at 9600,n,8,1, saved through
    // SaveMagneticDevParam.
    void SetUp() override {
        SettingsStore::setRootDir(dir_.path());
        magneticDevParams() = {kDeviceMsr106, 1, "9600,n,8,1"};
        SaveMagneticDevParam();
    }
    void TearDown() override {
        magneticDevParams() = {};
        SettingsStore::setRootDir(QString());
    }
    // Reads the settings store directly, so the checks see what OK wrote rather than the in-memory
    // parameters.
    static QString stored(const char* key) {
        return SettingsStore::get("Zelt Order", "MagneticDevParam", key);
    }
    QTemporaryDir dir_;
};

// The lists depend on the model. Keyboard emulation shows [nessuno] and disables both port
// controls, and OK stores type 9999 with port 0. Reopened from that, the first model enables the
// port list, but the parameter box stays off until a port is chosen. OK then stores all three
// values and also updates magneticDevParams().
TEST_F(MagneticOptionsTest, ListsFollowTheModelAndOkStores) {
    frmMagneticOptions w;
    w.show();
    EXPECT_EQ(w.windowTitle(), "Impostazioni");
    EXPECT_EQ(w.cmbDevType->currentText(), "MSR 106 Series");
    EXPECT_EQ(w.cboCOMPort->currentText(), "COM1");
    EXPECT_EQ(w.txtCOMParam->currentText(), "9600,n,8,1");
    EXPECT_TRUE(w.txtCOMParam->isEnabled());

    w.cmbDevType->setCurrentIndex(w.cmbDevType->findText("Emulazione Tastiera"));
    EXPECT_EQ(w.cboCOMPort->currentText(), "[nessuno]");
    EXPECT_FALSE(w.cboCOMPort->isEnabled());
    EXPECT_FALSE(w.txtCOMParam->isEnabled());
    QTest::mouseClick(w.cmdOK, Qt::LeftButton);
    EXPECT_TRUE(w.Confirmed());
    EXPECT_EQ(stored("Type"), "9999");
    EXPECT_EQ(stored("COMPortNumber"), "0");

    frmMagneticOptions again;
    again.show();
    EXPECT_FALSE(again.cboCOMPort->isEnabled());
    again.cmbDevType->setCurrentIndex(0);
    EXPECT_TRUE(again.cboCOMPort->isEnabled());
    EXPECT_FALSE(again.txtCOMParam->isEnabled());
    again.cboCOMPort->setCurrentIndex(again.cboCOMPort->findText("COM2"));
    EXPECT_TRUE(again.txtCOMParam->isEnabled());
    again.txtCOMParam->setEditText("9600,e,7,1");
    QTest::mouseClick(again.cmdOK, Qt::LeftButton);
    EXPECT_EQ(stored("Type"), "0");
    EXPECT_EQ(stored("COMPortNumber"), "2");
    EXPECT_EQ(stored("COMPortParam"), "9600,e,7,1");
    EXPECT_EQ(magneticDevParams().comPortNumber, 2);
}

// Cancel stores nothing and keeps the in-memory type. The inner block makes sure the options
// window is gone before the check that the main window registered in mainWindowLink is enabled
// again.
TEST_F(MagneticOptionsTest, EsciChangesNothingAndTheMainWindowIsEnabledAgain) {
    QWidget main;
    main.setEnabled(false);
    startup::mainWindowLink().window = &main;
    {
        frmMagneticOptions w;
        w.show();
        w.cmbDevType->setCurrentIndex(2);
        w.cboCOMPort->setCurrentIndex(5);
        w.txtCOMParam->setEditText("1200,o,7,2");
        QTest::mouseClick(w.cmdCancel, Qt::LeftButton);
        EXPECT_FALSE(w.Confirmed());
    }
    startup::mainWindowLink().window = nullptr;
    EXPECT_TRUE(main.isEnabled());
    EXPECT_EQ(stored("Type"), "0");
    EXPECT_EQ(stored("COMPortNumber"), "1");
    EXPECT_EQ(stored("COMPortParam"), "9600,n,8,1");
    EXPECT_EQ(magneticDevParams().type, kDeviceMsr106);
}

// Type 77 and port 12 have no list entry, so both combos show index -1 while the free-text
// parameter is shown as stored. Choosing only a port and pressing OK stores that port and keeps
// the other two values unchanged.
TEST_F(MagneticOptionsTest, StoredValuesTheListsCannotShow) {
    magneticDevParams() = {77, 12, "free text"};
    SaveMagneticDevParam();
    frmMagneticOptions w;
    w.show();
    EXPECT_EQ(w.cmbDevType->currentIndex(), -1);
    EXPECT_EQ(w.cboCOMPort->currentIndex(), -1);
    EXPECT_TRUE(w.cboCOMPort->isEnabled());
    EXPECT_EQ(w.txtCOMParam->currentText(), "free text");
    // Only what the operator chooses is stored.
    w.cboCOMPort->setCurrentIndex(3);
    QTest::mouseClick(w.cmdOK, Qt::LeftButton);
    EXPECT_EQ(stored("Type"), "77");
    EXPECT_EQ(stored("COMPortNumber"), "3");
    EXPECT_EQ(stored("COMPortParam"), "free text");
}

}  // namespace
