/*
 * Tests the message, input and folder boxes in two ways. ScriptedBoxes is a seam that answers from
 * queued replies and logs each box it is asked to show. The real Qt dialogs are checked with a
 * zero-delay timer: it fires once the box's modal loop is running, reads the active modal widget,
 * then clicks or rejects it so the call returns. The software name set through setSoftwareName is
 * shared state, and tests that change it put it back.
 */
#include "platform/ui/MessageBox.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

using namespace platform;

namespace {

TEST(MessageBoxTest, ScriptedAnswersAndLog) {
    ScriptedBoxes boxes;
    boxes.answer(kAnswerYes);
    // Uses the one queued answer, so the Question style and second default button do not decide
    // the reply here.
    EXPECT_EQ(messageBox("Confermi ?", kYesNo + kQuestion + kDefaultButton2), kAnswerYes);
    // Queue empty: the default button answers.
    EXPECT_EQ(messageBox("Sicuro ?", kYesNo + kDefaultButton2), kAnswerNo);
    // With the queue empty and no default-button flag, the first button (Yes) answers.
    EXPECT_EQ(messageBox("Procedo ?", kYesNo), kAnswerYes);
    EXPECT_EQ(messageBox("Fatto", kOkOnly, "ERRORE"), kAnswerOk);

    ASSERT_EQ(boxes.shown().size(), 4u);
    EXPECT_EQ(boxes.shown()[0].text, "Confermi ?");
    EXPECT_EQ(boxes.shown()[0].title, "Zelt Order");
    EXPECT_EQ(boxes.shown()[0].style, kYesNo + kQuestion + kDefaultButton2);
    EXPECT_EQ(boxes.shown()[3].title, "ERRORE");
    EXPECT_EQ(boxes.lastText(), "Fatto");
}

TEST(MessageBoxTest, TitleFollowsTheSoftwareName) {
    ScriptedBoxes boxes;
    setSoftwareName("Ordini Rossi");
    messageBox("x");
    // Restores the name, because the other tests expect "Zelt Order" as the default title.
    setSoftwareName("Zelt Order");
    messageBox("y");
    EXPECT_EQ(boxes.shown()[0].title, "Ordini Rossi");
    EXPECT_EQ(boxes.shown()[1].title, "Zelt Order");
}

TEST(MessageBoxTest, InputBoxAnswers) {
    ScriptedBoxes boxes;
    boxes.input(QString("12"));
    // A queued nullopt plays a cancelled input box; the third call finds the queue empty and gets
    // its default "1".
    boxes.input(std::nullopt);
    EXPECT_EQ(inputBox("Quantità", "", "1"), std::optional<QString>("12"));
    EXPECT_EQ(inputBox("Quantità", "", "1"), std::nullopt);
    EXPECT_EQ(inputBox("Quantità", "", "1"), std::optional<QString>("1"));
    ASSERT_EQ(boxes.shown().size(), 3u);
    EXPECT_TRUE(boxes.shown()[0].isInput);
}

TEST(MessageBoxTest, NestedSeamsRestoreTheOuterOne) {
    ScriptedBoxes outer;
    {
        ScriptedBoxes inner;
        messageBox("inner");
        EXPECT_EQ(inner.shown().size(), 1u);
    }
    // The inner seam has been destroyed, so this box must be logged by the outer one and not lost.
    messageBox("outer");
    ASSERT_EQ(outer.shown().size(), 1u);
    EXPECT_EQ(outer.shown()[0].text, "outer");
}

TEST(MessageBoxTest, DisplayTextTurnsCarriageReturnsIntoLineBreaks) {
    // Each "\r" becomes a break and "\r\n" counts as one: "a\r\rb" gives two breaks, "b\r\nc" one,
    // and a lone "\n" stays.
    EXPECT_EQ(displayText("a\r\rb\r\nc\nd"), "a\n\nb\nc\nd");
}

// The real box: Italian captions, the chosen default button, the icon and the
// carriage returns shown as line breaks.
TEST(MessageBoxTest, RealBoxShowsItalianButtonsAndDefault) {
    QStringList captions;
    QString defaultCaption, text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* b : box->buttons()) captions << b->text();
        defaultCaption = box->defaultButton()->text();
        text = box->text();
        title = box->windowTitle();
        icon = box->icon();
        // Clicking the default button ends the modal loop, so the answer returned is the default's
        // (No).
        box->defaultButton()->click();
    });
    const int answer = messageBox("Riga uno\r\rRiga due ?", kYesNo + kCritical + kDefaultButton2);
    EXPECT_EQ(answer, kAnswerNo);
    // Sorted so that the check does not depend on the order in which the box lays out its buttons.
    captions.sort();
    EXPECT_EQ(captions, QStringList({"No", "Sì"}));
    EXPECT_EQ(defaultCaption, "No");
    EXPECT_EQ(text, "Riga uno\n\nRiga due ?");
    EXPECT_EQ(title, "Zelt Order");
    EXPECT_EQ(icon, QMessageBox::Critical);
}

// A box with a short text is still as wide as its whole title and the
// title bar's icon and buttons beside it; so is the input box.
TEST(MessageBoxTest, AShortBoxHoldsItsWholeTitle) {
    for (const QString& title :
         {QString("Zelt Order"), QString("Zelt Order - Agenzia Nord-Est di Treviso")}) {
        SCOPED_TRACE(title.toStdString());
        int width = 0, needed = 0;
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            QFont bold = box->font();
            bold.setBold(true);
            // The bold title's width plus 140 pixels for the title bar's icon and buttons; for
            // example, a 200-pixel title needs a box at least 340 pixels wide.
            needed = QFontMetrics(bold).horizontalAdvance(title) + 140;
            width = box->width();
            // The message box closes through its default button; any other modal widget is taken
            // as a QDialog and rejected.
            if (auto* message = qobject_cast<QMessageBox*>(box))
                message->defaultButton()->click();
            else
                qobject_cast<QDialog*>(box)->reject();
        });
        messageBox("Utente non abilitato", kOkOnly, title);
        EXPECT_GE(width, needed);
        // A fresh timer for the input box, which is a plain QDialog closed by reject.
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            width = box->width();
            qobject_cast<QDialog*>(box)->reject();
        });
        inputBox("Quantità", title, "1");
        EXPECT_GE(width, needed);
    }
}

// Over a maximised window (its size perhaps not given yet by the window
// system, as in the main window's first activation) a box stands in the
// middle of the screen, where the window is.
TEST(MessageBoxTest, ABoxOverAMaximisedWindowStandsInTheMiddleOfTheScreen) {
    QWidget window;
    // A small geometry set first stands for the size the window system may not yet have replaced
    // after maximising.
    window.setGeometry(20, 20, 300, 200);
    window.showMaximized();
    QPoint centre;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        centre = box->frameGeometry().center();
        box->defaultButton()->click();
    });
    messageBox("Usare la copia di recupero come archivio ?", kYesNo | kQuestion, QString(), &window);
    const QPoint middle = window.screen()->availableGeometry().center();
    // Allows two pixels of rounding in the sum of the x and y distances between the frame's centre
    // and the screen's centre.
    EXPECT_LE((centre - middle).manhattanLength(), 2) << centre.x() << "," << centre.y();
}

TEST(MessageBoxTest, EscapeOnYesNoAnswersNo) {
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // reject() is what Escape does; a Yes/No box must then answer No.
        box->reject();
    });
    EXPECT_EQ(messageBox("Esci ?", kYesNo), kAnswerNo);
}

// The engine's request for a folder, shown as the real folder dialog: titled
// as asked, starting where asked; the folder chosen comes back, nothing when
// the dialog is left.
TEST(MessageBoxTest, AFolderIsChosenInTheRealDialog) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("copie"));
    // Clears the installed prompt and keeps it to reinstall at the end, so that
    // installMessageBoxes puts the real dialogs in place.
    core::Prompt* previous = core::installPrompt(nullptr);
    installMessageBoxes();
    QString title, start;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        title = d->windowTitle();
        start = d->directory().absolutePath();
        d->selectFile(dir.filePath("copie"));
        // Called through the meta-object because QFileDialog declares accept as protected.
        QMetaObject::invokeMethod(d, "accept");
    });
    EXPECT_EQ(core::folderBox("Cartella per la copia dei dati", dir.path()),
              std::optional<QString>(dir.filePath("copie")));
    EXPECT_EQ(title, "Cartella per la copia dei dati");
    EXPECT_EQ(start, dir.path());
    // Rejecting the dialog must give nullopt, not the folder it was started in.
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->reject();
    });
    EXPECT_EQ(core::folderBox("Cartella per la copia dei dati", dir.path()), std::nullopt);
    core::installPrompt(previous);
}

}  // namespace
