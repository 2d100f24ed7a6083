// The layout editors' script assistant on a real text box: typing triggers,
// deferred actions with their busy flag, inserts, font and colour through the
// dialog seams, the line display.

#include "reports/ScriptAssistant.h"
#include "reports/ui/ScriptEditorAssistant.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QWidget>

using reports::ScriptEditorAssistant;

namespace {

// Holds a shown window with the text box, line label and field button wired into the assistant.
// `events` records, in order, which menu or action callbacks ran, and `modifiedCount` counts
// `modified` signals.
struct Editor {
    QWidget window;
    QPlainTextEdit* box = new QPlainTextEdit(&window);
    QLabel* lblLine = new QLabel(&window);
    QPushButton* cmdField = new QPushButton("Campi", &window);
    // The variable-name lookup passes the text and caret position to `ReportScriptDataVarName`
    // with its flag set to false.
    ScriptEditorAssistant assistant{box, lblLine, cmdField, [](const QString& t, int p) {
                                        return reports::ReportScriptDataVarName(t, p, false);
                                    }};
    QStringList events;
    int modifiedCount = 0;

    Editor() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(box);
        layout->addWidget(lblLine);
        layout->addWidget(cmdField);
        window.resize(400, 300);
        window.show();
        box->setFocus();
        // The menus only append a name to `events`, so the tests can check which one was asked for
        // without any popup.
        assistant.onOutputMenu = [this] { events << "output"; };
        assistant.onDataMenu = [this] { events << "data"; };
        // Each tag action records its own tag; `tag` points to a string literal, so capturing the
        // pointer stays valid for the editor's lifetime.
        for (const char* tag : {"PopUpTableMenù", "PopUpReferenceMenù"})
            assistant.setAction(QString::fromUtf8(tag), [this, tag] { events << QString::fromUtf8(tag); });
        QObject::connect(&assistant, &ScriptEditorAssistant::modified, [this] { ++modifiedCount; });
    }
    void type(const QString& text) { QTest::keyClicks(box, text); }
    void newline() { QTest::keyClick(box, Qt::Key_Return); }
    // Waits until the assistant's `tmFunc` timer has fired, so that any queued action has run.
    void settle() { testsupport::waitForTimer(*assistant.tmFunc()); }
};

}  // namespace

TEST(ScriptEditorAssistant, TypingOpensTheMenusAndQueuesTheFieldMenus) {
    Editor e;
    e.box->setPlainText("\nFunction PrintReportRow(ds, prn)\nEnd Function\n");  // caret in the mask
    e.box->moveCursor(QTextCursor::Start);
    // The `prn.` trigger opens the output menu at once rather than through the queue.
    e.type("prn.");
    EXPECT_EQ(e.events, QStringList{"output"});
    e.type(" ds.");
    EXPECT_EQ(e.events, (QStringList{"output", "data"}));
    // `ColValue(` does not open the table menu at once: it stays pending until the timer ticks.
    e.type("ColValue(");
    EXPECT_EQ(e.assistant.pendingTag(), QString::fromUtf8("PopUpTableMenù"));
    e.settle();
    EXPECT_EQ(e.events.last(), QString::fromUtf8("PopUpTableMenù"));
    EXPECT_TRUE(e.assistant.pendingTag().isEmpty());
    EXPECT_GT(e.modifiedCount, 0);
}

TEST(ScriptEditorAssistant, ABusyActionLetsANewTickPass) {
    Editor e;
    int runs = 0;
    e.assistant.setAction("mnuFieldItem", [&] {
        // Re-queuing from inside the action makes a tick arrive while busy; that tick returns
        // without running, and the queued tag runs after the first call ends.
        if (++runs == 1) e.assistant.Queue("mnuFieldItem");  // a tick during the action
        // `qWait` spins the event loop, so the timer can fire while the action is still running.
        QTest::qWait(40);
    });
    e.assistant.Queue("mnuFieldItem");
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 2 && !e.assistant.busy(); }));
    e.settle();
    EXPECT_EQ(runs, 2);  // the nested tick returned; the re-queued one ran after
    EXPECT_FALSE(e.assistant.busy());
    // An action that throws must still leave the busy flag cleared.
    e.assistant.setAction("boom", [] { throw std::runtime_error("x"); });
    e.assistant.Queue("boom");
    e.settle();
    EXPECT_FALSE(e.assistant.busy());
}

TEST(ScriptEditorAssistant, FontAndColourThroughTheSeams) {
    Editor e;
    QFont font("Arial");
    font.setPointSizeF(10.5);
    font.setBold(true);
    // The chooser seams are static, so the test resets both at its end to keep later tests from
    // seeing them.
    ScriptEditorAssistant::setFontChooser([&](QWidget*) { return std::optional<QFont>(font); });
    ScriptEditorAssistant::setColorChooser([](QWidget*) { return std::optional<QColor>(QColor(0, 128, 0)); });
    e.type("prn.SetFont ");
    // The chosen font is written as size 10.5, bold True, italic False, the name, then False.
    EXPECT_EQ(e.box->toPlainText(), "prn.SetFont 10.5, True, False, \"Arial\", False");
    e.newline();
    e.type("prn.Color ");
    // Green 128 sits in the middle byte, giving 0x008000, written as `&H8000&`.
    EXPECT_TRUE(e.box->toPlainText().endsWith("prn.Color = &H8000&"));
    ScriptEditorAssistant::setColorChooser([](QWidget*) { return std::optional<QColor>(); });
    e.newline();
    e.type("prn.Color ");
    EXPECT_TRUE(e.box->toPlainText().endsWith("prn.Color "));  // cancel inserts nothing
    ScriptEditorAssistant::setFontChooser({});
    ScriptEditorAssistant::setColorChooser({});
}

TEST(ScriptEditorAssistant, IfSectionPutsTheCaretInsideAndTheLineDisplayFollows) {
    Editor e;
    e.type("x");
    // The label reads current line / line count.
    EXPECT_EQ(e.lblLine->text(), "1 / 1");
    int at = 0;
    // `at` receives the caret offset inside the inserted section, here on the blank indented line.
    const QString section = reports::IfSectionInsert("Righe", &at);
    e.assistant.InsertAtCaret(section, at);
    EXPECT_EQ(e.box->toPlainText(), "x\nIf prn.DataReferenceName=\"Righe\" Then\n  \nEnd If\n");
    EXPECT_EQ(e.lblLine->text(), "3 / 5");
    e.type("prn.");  // typed inside the section
    EXPECT_EQ(e.box->document()->findBlockByNumber(2).text(), "  prn.");
    EXPECT_TRUE(e.events.contains("output"));
}

TEST(ScriptEditorAssistant, MenusPopAtTheCentreOfTheFocusedBox) {
    Editor e;
    // Activating the window lets `setFocus` take effect, so the box really has focus.
    QApplication::setActiveWindow(&e.window);
    e.box->setFocus();
    QTest::qWait(10);
    EXPECT_EQ(e.assistant.popupPosition(),
              e.box->mapToGlobal(QPoint(e.box->width() / 2, e.box->height() / 2)));
    e.cmdField->setFocus();
    QTest::qWait(10);
    // With the button focused, the popup's y matches the button's top edge instead of the box's
    // centre.
    EXPECT_EQ(e.assistant.popupPosition().y(), e.cmdField->mapToGlobal(QPoint(0, 0)).y());
}
