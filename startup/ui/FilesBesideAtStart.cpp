/*
 * Runs the start's handling of the files beside the agent's database, together with their windows.
 * OfferFileBeside runs before the open: it finds the files, examines each one not already brought
 * in (a CheckProgress shows the integrity check once it lasts), tells the unusable ones in a
 * single box, then offers one copy or each whole file. BringInFromBeside runs after the open and
 * check: it reuses those examinations, brings in each file's orders in its own transaction, and
 * gathers every message into one text for the caller. The delay before the window shows is one
 * static value shared by all checks and set through SetCheckWindowDelay.
 */
#include "startup/ui/FilesBesideAtStart.h"

#include "core/AppError.h"
#include "datalib/Database.h"
#include "datalib/Interfaces.h"
#include "datalib/MovedFile.h"
#include "platform/ui/MessageBox.h"
#include "startup/OSWinUtil.h"
#include "startup/OrderMerge.h"
#include "startup/RescueCopies.h"
#include "startup/RunContext.h"
#include "startup/modDatabase.h"
#include "startup/ui/frmMessage.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>

namespace startup {

namespace {

// A check that ends within this time shows no window.
int& showProgressAfterMs() {
    // A function-local static, so SetCheckWindowDelay and every CheckProgress read the same value,
    // 400 until it is set.
    static int ms = 400;
    return ms;
}

// The integrity check of a file, shown in the message window once it
// lasts, with its Stop (the check writes nothing: stopping it is safe).
class CheckProgress : public datalib::itfProgress {
  public:
    // Only a reference to f is held, so the BesideFile must outlive the progress object; in
    // examine it is a local of the same scope.
    CheckProgress(const BesideFile& f, QWidget* parent) : f_(f), parent_(parent) {}
    // Nothing happens unless the window was shown. Then the message shown before the check is
    // restored, or the window is unloaded when none was loaded.
    ~CheckProgress() override {
        if (!shown_) return;
        frmMessage::instance()->EndProgress();
        if (previous_.isNull())
            frmMessage::Unload();
        else
            frmMessage::instance()->ShowMsg(previous_, parent_, -1, -1);
    }
    CheckProgress(const CheckProgress&) = delete;
    CheckProgress& operator=(const CheckProgress&) = delete;

    // Only the total and the clock are set here; nothing is shown until OnProgress finds the delay
    // has passed.
    void OnStart(long total, bool) override {
        total_ = total;
        clock_.start();
    }
    // While the window is hidden the check always goes on. Once shown, Progress decides, so Stop
    // can end the check.
    void OnProgress(long position, bool& goOn) override {
        goOn = true;
        if (!shown_) {
            if (clock_.elapsed() < showProgressAfterMs()) return;
            show();
        }
        goOn = frmMessage::instance()->Progress(position);
    }
    // A check whose window never appeared cannot report a stop.
    void OnStopped(bool& stopped) override { stopped = shown_ && frmMessage::instance()->Stopped(); }
    void OnEnd() override {}

  private:
    void show() {
        shown_ = true;
        // The earlier text is kept only when the window was already loaded; otherwise previous_
        // stays null and the destructor unloads the window.
        if (frmMessage::IsLoaded()) previous_ = frmMessage::instance()->lblMessage()->text();
        frmMessage::instance()->ShowMsg(QStringLiteral("Controllo del file \"%1\"...").arg(f_.name()),
                                        parent_, -1, -1);
        frmMessage::instance()->StartProgress(total_, true);
    }

    const BesideFile& f_;
    QWidget* parent_;
    long total_ = 1;
    QElapsedTimer clock_;
    bool shown_ = false;
    QString previous_;
};

// What an error says, without the code and context the program's own
// errors carry before it.
QString causeOf(const core::AppError& e) {
    // "CODICE: 5\rCONTESTO: open\rFile busy" gives "File busy". Text without the prefix, without
    // "CONTESTO: ", or without a \r after it is returned whole.
    const QString& text = e.description();
    if (!text.startsWith(QStringLiteral("CODICE: "))) return text;
    const qsizetype context = text.indexOf(QStringLiteral("CONTESTO: "));
    const qsizetype message = context < 0 ? -1 : text.indexOf(QLatin1Char('\r'), context);
    return message < 0 ? text : text.mid(message + 1);
}

void tell(const QString& text, int style, QWidget* parent) {
    // Empty text shows no box, so callers can pass the builders' results without checking them.
    if (!text.isEmpty()) platform::messageBox(text, style, QString(), parent);
}

// Examines the file (once told as it is, it is not looked at again); true
// when it can be used. What cannot be used joins `notUsed`.
bool examine(BesideFile& f, const QString& agent, QWidget* parent, QList<BesideFile>& notUsed) {
    if (!f.examined) {
        // A file told at an earlier start is marked examined and not usable, and it does not join
        // notUsed, so it is not told again.
        if (ToldBefore(f)) {
            f.examined = true;
            f.problem = QStringLiteral("(detto)");
            return false;
        }
        CheckProgress progress(f, parent);
        ExamineFileBeside(f, agent, DatabasePassword(), &progress);
        if (!f.usable()) {
            notUsed << f;
            // A failing file whose passing flag is set joins notUsed but is not remembered, so it
            // is told again at the next start.
            if (!f.passing) RememberTold(f);
        }
    }
    return f.usable();
}

// With no file at the name: each whole file of the agent's, in turn.
void offerWithNoFile(const QString& file, const QList<BesideFile>& files, QWidget* parent) {
    QList<BesideFile> whole;
    for (const BesideFile& f : files)
        if (f.usable()) whole << f;
    // Each question names the other whole files and says whether more will follow (i + 1 < size).
    for (qsizetype i = 0; i < whole.size(); ++i) {
        QList<BesideFile> others = whole;
        others.removeAt(i);
        const int answer =
            platform::messageBox(MissingFileQuestionText(whole[i], file, OrdersToSend(whole[i].path), others,
                                                         i + 1 < whole.size()),
                                 platform::kYesNo | platform::kQuestion, QString(), parent);
        // No moves on to the next file. Yes takes the file up with no aside name, since nothing
        // lies at the name, and ends the offers whether or not the take-up worked.
        if (answer != platform::kAnswerYes) continue;
        QString aside, why;
        if (!TakeUpFileBeside(whole[i], file, QString(), &aside, &why))
            tell(TakeUpFailedText(whole[i], why), platform::kOkOnly | platform::kExclamation, parent);
        return;
    }
}

// With a file at the name: the copy made last not offered yet.
void offerWithFile(const QString& file, const QString& agent, const QList<BesideFile>& files,
                   QWidget* parent) {
    QList<BesideFile> unoffered;
    for (const BesideFile& f : files)
        if (f.kind == BesideKind::Copy && f.examined && !OfferedBefore(f)) unoffered << f;
    for (qsizetype i = 0; i < unoffered.size(); ++i) {
        const BesideFile& copy = unoffered[i];
        if (!copy.usable()) continue;
        // Only the copies after this one count as its others; the first usable copy is the only
        // one asked about.
        const QList<BesideFile> others = unoffered.mid(i + 1);
        const OrderComparison orders = CompareOrders(file, copy.path, agent);
        const QString asideName = datalib::movedfile::freeNameBeside(file, QStringLiteral("precedente"));
        const int answer = platform::messageBox(RescueQuestionText(copy, file, orders, asideName, others),
                                                platform::kYesNo | platform::kQuestion, QString(), parent);
        if (answer == platform::kAnswerYes) {
            QString aside, why;
            // Not taken up: offered again at the next start.
            if (!TakeUpFileBeside(copy, file, asideName, &aside, &why))
                tell(TakeUpFailedText(copy, why), platform::kOkOnly | platform::kExclamation, parent);
        } else {
            // No is remembered so the copy is not asked about again; a failed Yes is not
            // remembered.
            RememberOffered(copy);
        }
        // The older copies are not offered: their orders are brought in.
        for (const BesideFile& other : others) RememberOffered(other);
        // After the first question the function returns, so one copy at most is offered per start.
        return;
    }
}

}  // namespace

void SetCheckWindowDelay(int ms) { showProgressAfterMs() = ms; }

// The returned files carry their examinations, so BringInFromBeside can skip checking them again;
// the list is empty when nothing lies beside.
QList<BesideFile> OfferFileBeside(const QString& file, const QString& agent, QWidget* parent) {
    QList<BesideFile> files = FindFilesBeside(file);
    if (files.isEmpty()) return files;
    const bool fileThere = FileExists(file);
    // What the file at the name received already is not looked at again.
    const QStringList records = fileThere ? BroughtInRecords(file) : QStringList();
    QList<BesideFile> notUsed;
    for (BesideFile& f : files)
        if (!BroughtInBefore(records, f)) examine(f, agent, parent, notUsed);
    tell(FilesNotUsedText(notUsed), platform::kOkOnly | platform::kExclamation, parent);
    if (fileThere)
        offerWithFile(file, agent, files, parent);
    else
        offerWithNoFile(file, files, parent);
    return files;
}

QString BringInFromBeside(const QString& file, const QString& agent, const QList<BesideFile>& examined,
                          QWidget* parent) {
    // The files are found again, and an earlier examination replaces a found entry only when both
    // path and identity still match.
    QList<BesideFile> files = FindFilesBeside(file);
    if (files.isEmpty()) return {};
    datalib::Database& db = *runContext().database;
    // The records now come from the open database rather than from the file on disk.
    const QStringList records = BroughtInRecords(db);
    QStringList told;
    QList<BesideFile> notUsed;
    QStringList nothingMore;
    for (BesideFile& f : files) {
        if (BroughtInBefore(records, f)) continue;
        // Examined already at this start, and the same file still.
        for (const BesideFile& e : examined)
            if (e.examined && e.path == f.path && e.identity == f.identity) f = e;
        // An examined file that cannot be used was already told before the open, so it is skipped
        // without being added to notUsed.
        if (f.examined && !f.usable()) continue;  // told before the open
        if (!examine(f, agent, parent, notUsed)) continue;
        try {
            db.BeginTrans();
            OrdersBroughtIn done;
            // The orders and the record that they were brought in commit together. Any failure
            // rolls both back and is rethrown to the outer catch; exceptions other than AppError
            // leave the function.
            try {
                done = BringInOrders(db, f.path, agent);
                RecordBroughtIn(db, f);
                db.CommitTrans();
            } catch (...) {
                db.Rollback();
                throw;
            }
            if (!done.empty()) told << BroughtInText(done, f.path);
            // After the commit the file holds no confirmed order the archive lacks, so every file
            // brought in is named, including those whose orders were just added.
            nothingMore << f.name();
        } catch (const core::AppError& e) {
            // Named with the file that holds them; tried again at the next start.
            QString text =
                QStringLiteral("Gli ordini del file \"%1\" non sono stati riportati nell'archivio: %2")
                    .arg(f.name(), causeOf(e));
            // The comparison counts and lists the confirmed orders found only in the failed file,
            // so the agent knows what it still holds.
            const OrderComparison orders = CompareOrders(file, f.path, agent);
            if (!orders.onlyInOther.empty())
                text += QStringLiteral("\r\rOrdini confermati che si trovano solo in quel file: %1\r")
                            .arg(orders.onlyInOther.size()) +
                        OrderListText(orders.onlyInOther);
            told << text + QStringLiteral("\r\rIl programma riproverà al prossimo avvio.");
        }
    }
    if (!nothingMore.isEmpty()) {
        QStringList names;
        for (const QString& n : std::as_const(nothingMore)) names << QLatin1Char('"') + n + QLatin1Char('"');
        // One name takes the singular sentence; several are quoted and joined with commas, as in
        // "a", "b".
        told << (names.size() == 1
                     ? QStringLiteral(
                           "Il file %1 non contiene ordini confermati che manchino nell'archivio: se non "
                           "serve per altro si può eliminare (il programma non lo elimina).")
                     : QStringLiteral(
                           "I file %1 non contengono ordini confermati che manchino nell'archivio: se "
                           "non servono per altro si possono eliminare (il programma non li elimina)."))
                    .arg(names.join(QStringLiteral(", ")));
    }
    if (const QString notUsedText = FilesNotUsedText(notUsed); !notUsedText.isEmpty()) told << notUsedText;
    // The messages are paragraphs split by "\r\r", and the result is empty when there is nothing
    // to tell.
    return told.join(QStringLiteral("\r\r"));
}

}  // namespace startup
