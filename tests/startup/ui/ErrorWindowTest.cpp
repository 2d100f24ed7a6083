/*
 * Tests how errors are reported to the user: the code and details texts built from an error
 * number, the question box ShowError picks for each kind of error, and the details window
 * frmShowException with its save, browser and support-mail buttons. Message boxes and file dialogs
 * are scripted, so each test queues answers and reads back what was shown. The window tests point
 * the data folder at a temporary directory and record opened URLs instead of launching programs,
 * so saved and written files can be read back.
 */
#include "core/AppError.h"
#include "platform/Paths.h"
#include "platform/Shell.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/MessageBox.h"
#include "startup/OSWinUtil.h"
#include "startup/RunContext.h"
#include "startup/ShowError.h"
#include "startup/ui/ErrorWindow.h"
#include "startup/ui/frmShowException.h"
#include "support/SmallDisk.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

using namespace startup;

namespace {

// RaiseGenericError is expected to throw; the caught AppError is returned so tests can pass a real
// generic error to ShowError, and the empty error after the try is returned only if nothing was
// thrown.
core::AppError genericError(const QString& message) {
    try {
        RaiseGenericError("Archivi", message);
    } catch (const core::AppError& e) {
        return e;
    }
    return core::AppError(0, "", "");
}

// A file that cannot be opened reads as "<missing>", so a file that was never written does not
// compare equal to an empty one.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The code text gives only the part of the number above kObjectErrorBase, in decimal and hex (124
// is 7C), and a small number as is. The details text gives the full signed value with its hex,
// then CR and the text.
TEST(ErrorTextsTest, CodeAndDetails) {
    const long generic = core::kObjectErrorBase + 32755;
    EXPECT_EQ(ErrorCodeText(generic), "32755 (7FF3)");
    EXPECT_EQ(ErrorCodeText(5), "5 (5)");
    EXPECT_EQ(ErrorCodeText(core::kObjectErrorBase + 124), "124 (7C)");
    EXPECT_EQ(ErrorDetailsText(generic, "testo"), "CODICE: -2147188749 (80047FF3)\rtesto");
    EXPECT_EQ(ErrorDetailsText(5, "x"), "CODICE: 5 (5)\rx");
}

// Generic and library errors show their own description whatever message is passed; other errors
// show the message, else their description. Each box ends with the details question.
TEST(ShowErrorTest, BoxTextFollowsTheKindOfError) {
    platform::ScriptedBoxes boxes;
    const core::AppError generic = genericError("Operazione annullata.");
    const core::AppError other(5, "Zelt Order", "Chiamata non valida");
    const core::AppError library(core::kObjectErrorBase + 124, "Lib", "Riga bloccata");

    ShowError(generic, "Impossibile aggiungere l' Ordine");  // own description, not the message
    ShowError(other, "Impossibile modificare");              // the message
    ShowError(other);                                        // the description
    ShowError(library, "Impossibile modificare");            // own description
    ASSERT_EQ(boxes.shown().size(), 4u);
    EXPECT_EQ(boxes.shown()[0].text, generic.description() + "\r\rVisualizzare dettagli ?");
    EXPECT_EQ(boxes.shown()[1].text, "Impossibile modificare\r\rVisualizzare dettagli ?");
    EXPECT_EQ(boxes.shown()[2].text, "Chiamata non valida\r\rVisualizzare dettagli ?");
    EXPECT_EQ(boxes.shown()[3].text, "Riga bloccata\r\rVisualizzare dettagli ?");
    EXPECT_EQ(boxes.shown()[0].style, platform::kYesNo + platform::kCritical + platform::kDefaultButton2);
    EXPECT_EQ(boxes.shown()[0].title, platform::softwareName());
}

// With no error passed, ShowError inside a catch uses the exception being handled; one that is not
// an AppError shows the message given.
TEST(ShowErrorTest, InsideACatchShowsTheExceptionBeingHandled) {
    platform::ScriptedBoxes boxes;
    try {
        throw core::AppError(13, "VBScript", "Tipo non corrispondente");
    } catch (...) {
        ShowError();
    }
    try {
        throw std::runtime_error("boom");
    } catch (...) {
        ShowError("Stampa fallita");
    }
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].text, "Tipo non corrispondente\r\rVisualizzare dettagli ?");
    EXPECT_EQ(boxes.shown()[1].text, "Stampa fallita\r\rVisualizzare dettagli ?");
}

// Yes opens the details window, modal, with the code and the details.
TEST(ShowErrorTest, YesOpensTheDetailsWindow) {
    InstallErrorWindow();
    platform::ScriptedBoxes boxes;
    boxes.answer(platform::kAnswerYes);
    QString caption, code, details;
    bool modal = false;
    // Runs once the modal window's event loop turns, reads the window and closes it with cmdEsc so
    // ShowError can return; without the close the test would wait for ever.
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<frmShowException*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        caption = w->windowTitle();
        code = w->lblCode()->text();
        details = w->txtMsg()->toPlainText();
        modal = w->isModal();
        w->cmdEsc()->click();
    });
    ShowError(genericError("Indirizzo mancante"));
    EXPECT_TRUE(modal);
    EXPECT_EQ(caption, "Visualizzazione Errore");
    EXPECT_EQ(code, "32755 (7FF3)");
    // The window's details use LF line ends and, beyond the details text, repeat the code and the
    // generic error's context "Archivi".
    EXPECT_EQ(details,
              "CODICE: -2147188749 (80047FF3)\nCODICE: 32755\n\nCONTESTO: Archivi\nIndirizzo "
              "mancante");
}

// Outside a catch block there is no error: the message alone, nothing to
// ask, no details window with a code of nothing.
TEST(ShowErrorTest, WithoutAnErrorOnlyTheMessage) {
    InstallErrorWindow();
    platform::ScriptedBoxes boxes;
    boxes.answer(platform::kAnswerYes);
    // Although Yes is queued, a plain message gets an OK-only box, so the answer is never used and
    // no window opens.
    ShowError("Esiste già il fornitore predefinito.");
    ShowErrorMessage("Il fornitore predefinito è Alfa S.r.l.");
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].text, "Esiste già il fornitore predefinito.");
    EXPECT_EQ(boxes.shown()[1].text, "Il fornitore predefinito è Alfa S.r.l.");
    EXPECT_EQ(boxes.shown()[0].style, platform::kOkOnly + platform::kExclamation);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(ShowErrorTest, NoOpensNothing) {
    platform::ScriptedBoxes boxes;
    // No answer is queued, so the box returns its default button.
    ShowError(genericError("x"));  // default button: No
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(boxes.shown().size(), 1u);
}

class ErrorWindowTest : public ::testing::Test {
  protected:
    // Each output format is checked against the same details, which mix bare CR with HTML-special
    // characters, "%" and "#".
    void SetUp() override {
        platform::setDataDirOverride(dir_.filePath("data"));
        // Records each URL instead of opening it and reports success; tests that need a failed
        // open replace it.
        platform::setOpenHandler([this](const QUrl& u) {
            opened_.push_back(u);
            return true;
        });
        window_.SetException("32755 (7FF3)", "CODICE: -2147188749 (80047FF3)\r<b>A & B</b> 50%\r#1");
    }
    void TearDown() override {
        platform::setOpenHandler(nullptr);
        platform::setDataDirOverride(QString());
    }

    QTemporaryDir dir_;
    std::vector<QUrl> opened_;
    frmShowException window_;
    // The details as TextReport writes them: each bare CR turned into CR LF.
    const QString details_ = "CODICE: -2147188749 (80047FF3)\r\n<b>A & B</b> 50%\r\n#1";
};

TEST_F(ErrorWindowTest, LineEndsOfTheDetails) {
    // The code follows "Error: " with nothing between it and the details, and a final CR LF closes
    // the report.
    EXPECT_EQ(window_.TextReport(), "Error: 32755 (7FF3)" + details_ + "\r\n");
    // A text that already holds CR LF is kept as it is (a bare CR stays bare).
    window_.SetException("5 (5)", "a\r\nb\rc");
    EXPECT_EQ(window_.TextReport(), "Error: 5 (5)a\r\nb\rc\r\n");
    // The text box shows every line end, CR LF or bare CR, as one newline.
    EXPECT_EQ(window_.txtMsg()->toPlainText(), "a\nb\nc");
    EXPECT_EQ(window_.cmdSupport()->toolTip(),
              "Spedisce il messaggio di errore al supporto tramite posta elettronica");
}

// Save proposes LastError.txt in the data folder and writes the report, as UTF-8, to the path the
// dialog returns.
TEST_F(ErrorWindowTest, SaveWritesLastErrorTxt) {
    platform::ScriptedFileDialogs dialogs;
    const QString target = dir_.filePath("saved.txt");
    dialogs.answer(target);
    window_.cmdSave()->click();
    ASSERT_EQ(dialogs.proposed().size(), 1u);
    EXPECT_EQ(dialogs.proposed()[0], platform::dataFile("LastError.txt"));
    EXPECT_EQ(readFile(target), ("Error: 32755 (7FF3)" + details_ + "\r\n").toUtf8());
}

// Writing over an existing file asks first; only a Yes replaces it. The last click has no dialog
// answer queued, so the box count must stay at two.
TEST_F(ErrorWindowTest, SaveOverAnExistingFileAsksFirst) {
    platform::ScriptedFileDialogs dialogs;
    platform::ScriptedBoxes boxes;
    const QString target = dir_.filePath("old.txt");
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();

    dialogs.answer(target);  // refused: default No
    window_.cmdSave()->click();
    EXPECT_EQ(readFile(target), "old");
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Il file esiste già...\r\rVuoi sostituirlo ?");
    EXPECT_EQ(boxes.shown()[0].title, "ATTENZIONE");

    dialogs.answer(target);
    boxes.answer(platform::kAnswerYes);
    window_.cmdSave()->click();
    EXPECT_TRUE(readFile(target).startsWith("Error: 32755 (7FF3)"));

    window_.cmdSave()->click();  // cancelled dialog: nothing happens
    EXPECT_EQ(boxes.shown().size(), 2u);
}

TEST_F(ErrorWindowTest, SaveFailureIsShownAndTheWindowStays) {
    platform::ScriptedFileDialogs dialogs;
    platform::ScriptedBoxes boxes;
    // The folder does not exist, so the write fails and an OK-only error box names the file.
    dialogs.answer(dir_.filePath("no/such/folder/x.txt"));
    window_.cmdSave()->click();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].title, "ERRORE");
    EXPECT_EQ(boxes.shown()[0].style, platform::kOkOnly);
    EXPECT_TRUE(boxes.shown()[0].text.startsWith("Impossibile scrivere il file"));
}

// Browser writes Error.htm in the data folder with the details HTML-escaped inside pre, then opens
// it as a local file URL; "%" and "#" need no escaping there.
TEST_F(ErrorWindowTest, BrowserWritesEscapedErrorHtmAndOpensIt) {
    window_.cmdBrowser()->click();
    const QString path = platform::dataFile("Error.htm");
    const QString html = QString::fromUtf8(readFile(path));
    EXPECT_TRUE(
        html.contains("<pre>CODICE: -2147188749 (80047FF3)\r\n&lt;b&gt;A &amp; B&lt;/b&gt; "
                      "50%\r\n#1</pre>"))
        << html.toStdString();
    EXPECT_FALSE(html.contains("<b>"));
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], QUrl::fromLocalFile(path));

    // Replaced each time.
    window_.SetException("5 (5)", "second");
    window_.cmdBrowser()->click();
    EXPECT_TRUE(QString::fromUtf8(readFile(path)).contains("<pre>second</pre>"));
}

// The page cannot be written (the data folder's disk is full): told as
// what it is, nothing opened; a page no program opens: told with its path.
TEST_F(ErrorWindowTest, BrowserTellsAPageNotWrittenOrNotOpened) {
    // A 1 MiB disk filled up makes the write fail; the box gives the path and the cause, and no
    // partial page is left.
    testsupport::SmallDisk disk(1024 * 1024);
    ASSERT_TRUE(disk.isMounted());
    platform::setDataDirOverride(disk.path());
    const QString path = disk.path() + "/Error.htm";
    disk.fill();
    {
        platform::ScriptedBoxes boxes;
        window_.cmdBrowser()->click();
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].title, "ERRORE");
        EXPECT_EQ(boxes.shown()[0].text,
                  "Impossibile scrivere il file \"" + path + "\": Spazio su disco esaurito");
        EXPECT_TRUE(opened_.empty());
        EXPECT_FALSE(QFile::exists(path));
    }
    disk.release();
    // After the disk is freed the page is written, but an open handler that returns false stands
    // for no program opening it, so the box gives the saved path.
    platform::setOpenHandler([](const QUrl&) { return false; });
    platform::ScriptedBoxes boxes;
    window_.cmdBrowser()->click();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text,
              "Impossibile aprire la pagina nel browser Internet: nessun programma del sistema l'ha "
              "aperta.\r\rIl messaggio di errore è stato salvato nel file:\r" +
                  path);
    EXPECT_TRUE(QString::fromUtf8(readFile(path)).contains("<pre>CODICE:"));
}

// The mail goes to the support address with the report as body, without its final CR LF.
TEST_F(ErrorWindowTest, SupportLinkEncodesTheWholeBody) {
    window_.cmdSupport()->click();
    ASSERT_EQ(opened_.size(), 1u);
    const QUrl url = opened_[0];
    EXPECT_EQ(url.scheme(), "mailto");
    EXPECT_EQ(url.path(), runContext().supportAddress);
    const QString encoded = QString::fromLatin1(url.toEncoded());
    EXPECT_TRUE(encoded.contains("?subject=Application%20Error&body=Error%3A%2032755%20%287FF3%29"))
        << encoded.toStdString();
    // "&", "%", "#" and the line ends are encoded, so the body arrives whole.
    EXPECT_TRUE(encoded.contains("%3Cb%3EA%20%26%20B%3C%2Fb%3E%2050%25%0D%0A%231"));
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), "Error: 32755 (7FF3)" + details_);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Application Error");
}

}  // namespace
