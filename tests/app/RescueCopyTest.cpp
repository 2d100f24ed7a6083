// The start and the program's files beside the agent's database: the rescue
// copies ("<nome>.recupero-<data>-<ora>") and the files set aside
// ("<nome>.precedente-..."). With a file at the name the copy made last (by
// its name, whatever the files' dates) is offered once, with the confirmed
// orders each of the two holds that the other lacks; whatever the answer,
// the file the start goes on with receives the other's orders, and every
// file beside is brought in once as it is. With no file at the name every
// whole file of the agent's is offered at every start. Any other file with
// those names is named in one line and left where it is.

#include "StartupFixture.h"

#include "datalib/Connection.h"
#include "startup/DatabaseFiles.h"
#include "startup/ui/FilesBesideAtStart.h"
#include "startup/ui/frmMessage.h"
#include "support/RawSqlite.h"
#include "support/SmallDisk.h"

#include <linux/capability.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

namespace {

using apptest::FakeHost;
using apptest::StartupEnv;
using testsupport::bytesOf;
using testsupport::StoredScalar;

void rawExec(const QString& path, const QString& sql) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK) << error;
    sqlite3_free(error);
    sqlite3_close(h);
}

// Confirmed orders of agent A1, each made at its own time.
void addOrders(const QString& path, const QStringList& numbers) {
    for (const QString& n : numbers)
        rawExec(path,
                QStringLiteral("INSERT INTO Ordini (Numero, Agente, DataInserimento, Completato) VALUES "
                               "('%1', 'A1', '2026-05-10 10:%2:00', 1)")
                    .arg(n)
                    .arg(n.right(2)));
}

// The root of the tests reads what its rights forbid: here it does not.
class WithoutReadingAnyFile {
  public:
    WithoutReadingAnyFile() {
        ::syscall(SYS_capget, &header_, saved_);
        __user_cap_data_struct less[2] = {saved_[0], saved_[1]};
        less[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        ::syscall(SYS_capset, &header_, less);
    }
    ~WithoutReadingAnyFile() { ::syscall(SYS_capset, &header_, saved_); }
    WithoutReadingAnyFile(const WithoutReadingAnyFile&) = delete;
    WithoutReadingAnyFile& operator=(const WithoutReadingAnyFile&) = delete;

  private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
};

class RescueCopy : public StartupEnv {
  protected:
    void SetUp() override {
        StartupEnv::SetUp();
        startup::runContext().codeAgente = "A1";
        makeArchive(file(), {"A1"}, "A1");
    }

    QString file() const { return work("ZeltOrder_A1"); }
    QString copyNamed(const char* stamp) const { return file() + ".recupero-" + stamp; }
    QString asideNamed(const char* stamp) const { return file() + ".precedente-" + stamp; }

    // A copy of the agent's file as it stands, with more orders.
    QString makeCopy(const QString& copy, const QStringList& more) {
        EXPECT_TRUE(QFile::copy(file(), copy));
        addOrders(copy, more);
        return copy;
    }
    // What the start opened, or nothing.
    static QStringList openOrders() {
        QStringList numbers;
        if (!startup::runContext().database) return numbers;
        auto ds = startup::runContext().database->OpenDataSource("Ordini", "", "Numero");
        for (ds->RowFirst(); !ds->Eof(); ds->RowNext()) numbers << ds->ColValueStr("Numero");
        return numbers;
    }
    bool start(FakeHost& host) {
        return startup::InitDatabase(startup::runContext().codeAgente, nullptr, false, host);
    }
    QStringList aside() const {
        return QDir(startup::runContext().rootDir).entryList({"ZeltOrder_A1.precedente-*"}, QDir::Files);
    }
    static QString texts(const platform::ScriptedBoxes& boxes) {
        QStringList all;
        for (const auto& b : boxes.shown()) all << b.text;
        return all.join(" | ");
    }
};

// Two copies and a file that went apart: the copy made last by its name is
// offered, though its file is older, with the orders each side lacks; after
// No the file receives the copies' orders, and the agent is told once. An
// order the agent deletes afterwards is not brought back.
TEST_F(RescueCopy, TheCopyMadeLastIsOfferedOnceAndTheOrdersComeTogetherWhateverTheAnswer) {
    addOrders(file(), {"A1-01"});
    const QString older = makeCopy(copyNamed("20260510-101500"), {"A1-02"});
    const QString newer = makeCopy(copyNamed("20260511-090000"), {"A1-02", "A1-03"});
    rawExec(newer,
            "UPDATE Ordini SET DataInserimento = (SELECT DataInserimento FROM Ordini WHERE Numero = "
            "'A1-02') WHERE Numero = 'A1-02'");
    // The same order A1-02 in both copies: made once, copied.
    rawExec(newer, "UPDATE Ordini SET OID = 1000 WHERE Numero = 'A1-03'");
    addOrders(file(), {"A1-09"});  // confirmed in the file after the copies
    // A backup put back with a copy command: its date says nothing.
    QFile(newer).setFileTime(QDateTime::currentDateTime().addDays(-30), QFileDevice::FileModificationTime);
    {
        FakeHost host;
        platform::ScriptedBoxes boxes;
        boxes.answer(platform::kAnswerNo);
        ASSERT_TRUE(start(host)) << texts(boxes).toStdString();
        ASSERT_EQ(boxes.shown().size(), 2u) << texts(boxes).toStdString();
        const QString q = boxes.shown()[0].text;
        EXPECT_EQ(boxes.shown()[0].style, platform::kYesNo | platform::kQuestion);
        EXPECT_TRUE(
            q.startsWith("Accanto all'archivio c'è la copia di recupero "
                         "\"ZeltOrder_A1.recupero-20260511-090000\", fatta dal programma il 11/05/2026 "
                         "alle 09:00, quando"))
            << q.toStdString();
        EXPECT_TRUE(
            q.contains("la copia contiene tutto quello che il programma teneva in quel momento e quello "
                       "che è stato scritto dopo."));
        EXPECT_TRUE(q.contains("Ordini confermati nella copia che mancano nel file \"ZeltOrder_A1\": 2\r"))
            << q.toStdString();
        EXPECT_TRUE(q.contains("Ordini confermati nel file \"ZeltOrder_A1\" che mancano nella copia: 1\r"));
        for (const char* n : {"A1-02", "A1-03", "A1-09"}) EXPECT_TRUE(q.contains(n)) << n;
        EXPECT_TRUE(q.contains("nessun ordine va perso"));
        EXPECT_TRUE(
            q.contains("Le altre copie di recupero, fatte prima "
                       "(\"ZeltOrder_A1.recupero-20260510-101500\"), restano nella cartella"));
        EXPECT_TRUE(q.contains("Usare la copia di recupero come archivio ?"));
        EXPECT_FALSE(q.contains(dir.path()));
        // Both copies brought in, told once.
        const QString told = boxes.shown()[1].text;
        EXPECT_EQ(boxes.shown()[1].style, platform::kOkOnly | platform::kInformation);
        EXPECT_TRUE(told.contains("A1-03")) << told.toStdString();
        EXPECT_TRUE(
            told.contains("I file \"ZeltOrder_A1.recupero-20260511-090000\", "
                          "\"ZeltOrder_A1.recupero-20260510-101500\" non contengono ordini confermati che "
                          "manchino nell'archivio"))
            << told.toStdString();
        EXPECT_FALSE(told.contains(dir.path()));
        EXPECT_EQ(openOrders(), (QStringList{"A1-01", "A1-02", "A1-03", "A1-09"}));
        startup::runContext().database->conn().exec("DELETE FROM Ordini WHERE Numero = 'A1-03'");
        startup::ReleaseEngine();
    }
    EXPECT_TRUE(QFileInfo::exists(older));
    EXPECT_TRUE(QFileInfo::exists(newer));
    {
        FakeHost host;
        platform::ScriptedBoxes boxes;
        ASSERT_TRUE(start(host));
        EXPECT_TRUE(boxes.shown().empty()) << texts(boxes).toStdString();
        EXPECT_EQ(openOrders(), (QStringList{"A1-01", "A1-02", "A1-09"}));
        startup::ReleaseEngine();
    }
    // Another file under the name of a copy offered before: offered, and
    // taken up; the file set aside holds nothing more.
    ASSERT_TRUE(QFile::remove(newer));
    makeCopy(newer, {"A1-04"});
    {
        FakeHost host;
        platform::ScriptedBoxes boxes;
        boxes.answer(platform::kAnswerYes);
        ASSERT_TRUE(start(host)) << texts(boxes).toStdString();
        ASSERT_EQ(boxes.shown().size(), 2u) << texts(boxes).toStdString();
        EXPECT_TRUE(boxes.shown()[0].text.contains("A1-04"));
        EXPECT_FALSE(boxes.shown()[0].text.contains("Le altre copie"));
        EXPECT_TRUE(boxes.shown()[1].text.startsWith("Il file \"ZeltOrder_A1.precedente-"))
            << boxes.shown()[1].text.toStdString();
        EXPECT_EQ(openOrders(), (QStringList{"A1-01", "A1-02", "A1-04", "A1-09"}));
        EXPECT_EQ(startup::runContext().engine->FileName(), file());
        startup::ReleaseEngine();
    }
    EXPECT_FALSE(QFileInfo::exists(newer));
    EXPECT_EQ(aside().size(), 1) << aside().join(' ').toStdString();
    FakeHost host;
    platform::ScriptedBoxes boxes;
    ASSERT_TRUE(start(host));
    EXPECT_TRUE(boxes.shown().empty()) << texts(boxes).toStdString();
}

// Files with the program's names that are no database of the agent's: each
// is named in one line of one box, with why, and left as it is; the agent's
// file opens as it was. Told once as they are; one that cannot be read now
// is told again, and used once it can be.
TEST_F(RescueCopy, AFileBesideThatIsNotTheAgentsWholeDatabaseIsNamedAndLeftWhereItIs) {
    addOrders(file(), {"A1-01"});
    const QString whole = work("altrove/ZeltOrder_A1");
    QDir().mkpath(work("altrove"));
    ASSERT_TRUE(QFile::copy(file(), whole));
    addOrders(whole, {"A1-02"});
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    struct Case {
        QString name;
        const char* line;
    };
    const QList<Case> cases = {
        {copyNamed("20260511-010000"), "è vuoto"},
        {copyNamed("20260511-020000"), "non è un database del programma"},
        {copyNamed("20260511-030000"), "è danneggiato ("},
        {copyNamed("20260511-040000"), "è l'archivio di un altro Agente (B002)"},
        {copyNamed("20260511-050000"), "è un collegamento a un altro file, non un file del programma"},
        {copyNamed("20260511-060000"), "è una cartella"},
        {asideNamed("20260511-070000"), "non contiene i dati dell'Agente (A1)"},
        {asideNamed("20260511-080000"), "non è un database del programma"},
    };
    write(cases[0].name, "");
    write(cases[1].name, "una riga di testo\n");
    {
        const QByteArray bytes = bytesOf(whole);
        write(cases[2].name, bytes.left(bytes.size() / 2));  // cut
    }
    makeArchive(cases[3].name, {"B002"}, "B002");
    ASSERT_EQ(::symlink(QFile::encodeName(whole).constData(), QFile::encodeName(cases[4].name).constData()),
              0);
    QDir().mkpath(cases[5].name);
    makeArchive(cases[6].name, {"A9"});
    {
        testsupport::AgentDatabase other(programFile(cases[7].name, true));
        (void)other;
    }
    rawExec(cases[7].name, "UPDATE _Accesso SET Impronta = zeroblob(32)");  // another password
    // Whole and the agent's, but unreadable for now.
    const QString locked = copyNamed("20260511-090000");
    ASSERT_TRUE(QFile::copy(whole, locked));
    ASSERT_TRUE(QFile::setPermissions(locked, {}));
    const QString atName = StoredScalar(file(), "SELECT group_concat(Numero) FROM Ordini");
    std::map<QString, QByteArray> before;
    for (const Case& c : cases) before[c.name] = bytesOf(c.name);

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        FakeHost host;
        platform::ScriptedBoxes boxes;
        {
            WithoutReadingAnyFile rights;
            ASSERT_TRUE(start(host)) << texts(boxes).toStdString();
        }
        EXPECT_EQ(openOrders(), QStringList{"A1-01"});
        startup::ReleaseEngine();
        ASSERT_EQ(boxes.shown().size(), 1u) << texts(boxes).toStdString();
        const QStringList lines = boxes.shown()[0].text.split('\r');
        EXPECT_EQ(boxes.shown()[0].style, platform::kOkOnly | platform::kExclamation);
        EXPECT_FALSE(boxes.shown()[0].text.contains(dir.path()));
        for (const Case& c : cases) {
            const QString line = QStringLiteral("\"%1\": ").arg(QFileInfo(c.name).fileName());
            const QStringList found = lines.filter(line);
            if (run == 1) {
                EXPECT_TRUE(found.isEmpty()) << found.join(' ').toStdString();
                continue;
            }
            ASSERT_EQ(found.size(), 1) << line.toStdString() << "\n" << texts(boxes).toStdString();
            EXPECT_TRUE(found[0].startsWith(line + QString::fromUtf8(c.line))) << found[0].toStdString();
            EXPECT_TRUE(found[0].endsWith('.')) << found[0].toStdString();
        }
        const QStringList lockedLine = lines.filter(QFileInfo(locked).fileName());
        ASSERT_EQ(lockedLine.size(), 1) << texts(boxes).toStdString();
        EXPECT_EQ(lockedLine[0],
                  "\"ZeltOrder_A1.recupero-20260511-090000\": non si può leggere: Accesso negato.");
        EXPECT_TRUE(boxes.shown()[0].text.contains("il programma li guarderà di nuovo al prossimo avvio"));
    }
    for (const Case& c : cases) EXPECT_EQ(bytesOf(c.name), before.at(c.name)) << c.name.toStdString();
    EXPECT_TRUE(QFileInfo(cases[4].name).isSymLink());
    EXPECT_TRUE(QFileInfo(cases[5].name).isDir());
    EXPECT_EQ(StoredScalar(file(), "SELECT group_concat(Numero) FROM Ordini"), atName);
    EXPECT_EQ(StoredScalar(whole, "SELECT count(*) FROM Ordini"), "2");

    // Readable again: offered, and its order brought in whatever the answer.
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner));
    FakeHost host;
    platform::ScriptedBoxes boxes;
    boxes.answer(platform::kAnswerNo);
    ASSERT_TRUE(start(host)) << texts(boxes).toStdString();
    ASSERT_EQ(boxes.shown().size(), 2u) << texts(boxes).toStdString();
    EXPECT_TRUE(boxes.shown()[0].text.contains("\"ZeltOrder_A1.recupero-20260511-090000\""));
    EXPECT_EQ(openOrders(), (QStringList{"A1-01", "A1-02"}));
}

// The copy the program was writing when it was killed keeps its own log;
// beside the agent's name lies a log of another database. Taken up, the
// copy's log is in it, the other log goes aside with the file at the name,
// and nothing of it is read with the copy.
TEST_F(RescueCopy, TakenUpTheCopyKeepsItsOwnLogAndNoneOfAnother) {
    addOrders(file(), {"A1-01"});
    const QString copy = copyNamed("20260511-120000");
    const QString other = work("altro");
    ASSERT_TRUE(QFile::copy(file(), other));
    // Two files each written with its log left open, as a killed program leaves them.
    const auto withOpenLog = [&](const QString& path, const QString& order, const char* agent,
                                 const QString& to) {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        sqlite3_exec(h, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr);
        const QString sql = QStringLiteral(
                                "INSERT INTO Ordini (Numero, Agente, DataInserimento, Completato) "
                                "VALUES ('%1', '%2', '2026-05-11 11:00:00', 1)")
                                .arg(order, QLatin1String(agent));
        ASSERT_EQ(sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_TRUE(QFile::copy(path, to));
        ASSERT_TRUE(QFile::copy(path + "-wal", to + "-wal"));
        sqlite3_close(h);
    };
    withOpenLog(other, "ALTRO-99", "B9", work("altro-copia"));
    ASSERT_TRUE(QFile::copy(file(), work("base")));
    withOpenLog(work("base"), "A1-02", "A1", copy);
    ASSERT_TRUE(QFile::rename(work("altro-copia-wal"), file() + "-wal"));
    const QByteArray atName = bytesOf(file());
    const QByteArray foreignLog = bytesOf(file() + "-wal");

    FakeHost host;
    platform::ScriptedBoxes boxes;
    boxes.answer(platform::kAnswerYes);
    ASSERT_TRUE(start(host)) << texts(boxes).toStdString();
    ASSERT_GE(boxes.shown().size(), 1u);
    EXPECT_TRUE(boxes.shown()[0].text.contains("A1-02")) << boxes.shown()[0].text.toStdString();
    EXPECT_EQ(openOrders(), (QStringList{"A1-01", "A1-02"}));
    startup::ReleaseEngine();
    EXPECT_FALSE(startup::HasCompanions(file()));
    EXPECT_EQ(StoredScalar(file(), "PRAGMA integrity_check"), "ok");
    EXPECT_FALSE(startup::AnyDatabaseFile(copy));
    ASSERT_EQ(aside().size(), 2) << aside().join(' ').toStdString();  // the file and its log
    const QString kept = work(aside().filter(QRegularExpression("-\\d+$")).value(0));
    EXPECT_EQ(bytesOf(kept), atName);
    EXPECT_EQ(bytesOf(kept + "-wal"), foreignLog);
}

// With no file at the agent's name, every whole file of the agent's beside
// it is offered, at every start, whatever was answered before, before the
// options window, and again once the options are confirmed. Taken up, the
// orders of the others come in.
TEST_F(RescueCopy, WithTheFileMissingEveryWholeFileIsOfferedAtEveryStartBeforeTheOptions) {
    addOrders(file(), {"A1-01"});
    makeCopy(copyNamed("20260511-070000"), {"A1-05"});
    makeCopy(asideNamed("20260511-060000"), {"A1-06"});
    ASSERT_TRUE(QFile::remove(file()));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        FakeHost host;
        platform::ScriptedBoxes boxes;
        boxes.answer(platform::kAnswerNo);
        boxes.answer(platform::kAnswerNo);
        EXPECT_FALSE(start(host));
        EXPECT_EQ(host.optionsShown, 1);
        ASSERT_EQ(boxes.shown().size(), 2u) << texts(boxes).toStdString();
        const QString q = boxes.shown()[0].text;
        EXPECT_TRUE(
            q.startsWith("Il file dell'archivio \"ZeltOrder_A1\" non è presente nella cartella di "
                         "lavoro.\r\rAccanto all'archivio c'è la copia di recupero "
                         "\"ZeltOrder_A1.recupero-20260511-070000\""))
            << q.toStdString();
        EXPECT_TRUE(q.contains("Ordini confermati da inviare: 2\rA1-01\rA1-05\r\r")) << q.toStdString();
        EXPECT_TRUE(q.contains("ci sono anche \"ZeltOrder_A1.precedente-20260511-060000\""));
        EXPECT_TRUE(q.endsWith("No: viene proposto il file successivo.")) << q.toStdString();
        const QString second = boxes.shown()[1].text;
        EXPECT_TRUE(
            second.contains("c'è il file \"ZeltOrder_A1.precedente-20260511-060000\", messo da parte"))
            << second.toStdString();
        EXPECT_TRUE(
            second.endsWith("No: si apre la finestra delle impostazioni; il file resta nella cartella e "
                            "sarà proposto di nuovo al prossimo avvio."))
            << second.toStdString();
    }
    // The options confirmed as they stand: offered again at once.
    FakeHost host;
    host.confirmOptions = true;
    platform::ScriptedBoxes boxes;
    boxes.answer(platform::kAnswerNo);
    boxes.answer(platform::kAnswerNo);
    boxes.answer(platform::kAnswerYes);
    ASSERT_TRUE(start(host)) << texts(boxes).toStdString();
    EXPECT_EQ(host.optionsShown, 1);
    EXPECT_TRUE(boxes.shown()[2].text.contains("\"ZeltOrder_A1.recupero-20260511-070000\""));
    EXPECT_EQ(openOrders(), (QStringList{"A1-01", "A1-05", "A1-06"}));
    EXPECT_TRUE(boxes.lastText().contains("A1-06")) << texts(boxes).toStdString();
    EXPECT_FALSE(QFileInfo::exists(copyNamed("20260511-070000")));
    EXPECT_TRUE(QFileInfo::exists(asideNamed("20260511-060000")));
}

// A copy that cannot take the agent's name for a cause that passes (no
// inode left, the folder read-only, no byte left) is not refused: the
// agent is told the system's cause by the files' names, and the copy is
// offered again, and taken up, once the disk lets it.
TEST_F(RescueCopy, ACopyThatCannotBeTakenUpForACauseThatPassesIsOfferedAgain) {
    enum class Fault { NoInode, ReadOnly, NoByte };
    for (const Fault fault : {Fault::NoInode, Fault::ReadOnly, Fault::NoByte}) {
        SCOPED_TRACE(int(fault));
        testsupport::SmallDisk disk(8 * 1024 * 1024, 64);
        ASSERT_TRUE(disk.isMounted());
        startup::runContext().rootDir = disk.path() + "/lavoro";
        QDir().mkpath(startup::runContext().rootDir);
        makeArchive(file(), {"A1"}, "A1");
        addOrders(file(), {"A1-01"});
        const QString copy = makeCopy(copyNamed("20260511-080000"), {"A1-02"});
        addOrders(file(), {"A1-03"});
        switch (fault) {
            case Fault::NoInode:
                disk.fillInodes();
                break;
            case Fault::ReadOnly:
                disk.setReadOnly(true);
                break;
            case Fault::NoByte:
                disk.fill();
                break;
        }
        {
            FakeHost host;
            platform::ScriptedBoxes boxes;
            boxes.answer(platform::kAnswerYes);
            start(host);
            startup::ReleaseEngine();
            ASSERT_GE(boxes.shown().size(), 2u) << texts(boxes).toStdString();
            EXPECT_TRUE(boxes.shown()[0].text.contains("Usare la copia di recupero come archivio ?"));
            const QString told = boxes.shown()[1].text;
            if (fault == Fault::NoByte) {
                // The copy took the name; the file cannot be opened without room.
                EXPECT_TRUE(told.contains("Spazio su disco esaurito")) << told.toStdString();
            } else {
                EXPECT_TRUE(
                    told.startsWith("Impossibile usare il file \"ZeltOrder_A1.recupero-20260511-080000\": "
                                    "Impossibile rinominare il file \"ZeltOrder_A1\" in "
                                    "\"ZeltOrder_A1.precedente-"))
                    << told.toStdString();
                EXPECT_TRUE(
                    told.contains(fault == Fault::NoInode ? "Spazio su disco esaurito" : "sola lettura"))
                    << told.toStdString();
                EXPECT_TRUE(told.endsWith("sarà proposto di nuovo al prossimo avvio.")) << told.toStdString();
                EXPECT_FALSE(told.contains(dir.path()));
                EXPECT_TRUE(QFileInfo::exists(copy));
            }
        }
        // Room again.
        disk.setReadOnly(false);
        disk.release();
        FakeHost host;
        platform::ScriptedBoxes boxes;
        boxes.answer(platform::kAnswerYes);
        ASSERT_TRUE(start(host)) << texts(boxes).toStdString();
        if (fault != Fault::NoByte) {
            EXPECT_TRUE(boxes.shown()[0].text.contains("Usare la copia di recupero come archivio ?"))
                << texts(boxes).toStdString();
        }
        EXPECT_EQ(openOrders(), (QStringList{"A1-01", "A1-02", "A1-03"}));
        EXPECT_EQ(startup::runContext().engine->FileName(), file());
        EXPECT_FALSE(QFileInfo::exists(copy));
        startup::ReleaseEngine();
        for (const QString& name : QDir(startup::runContext().rootDir).entryList(QDir::Files))
            EXPECT_EQ(StoredScalar(work(name), "PRAGMA integrity_check"), "ok") << name.toStdString();
        platform::SettingsStore::remove(platform::appName(), "CopieRecupero");
    }
}

// The integrity check of a copy shows its progress in the message window,
// with Stop; a check stopped leaves the copy to the next start, which
// offers it.
TEST_F(RescueCopy, TheCheckOfACopyShowsItsProgressAndCanBeStopped) {
    addOrders(file(), {"A1-01"});
    const QString copy = makeCopy(copyNamed("20260511-100000"), {"A1-02"});
    rawExec(copy,
            "CREATE TABLE Zavorra (Testo TEXT); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
            "FROM n WHERE i < 20000) INSERT INTO Zavorra SELECT hex(randomblob(60)) FROM n;");
    struct AtOnce {
        AtOnce() { startup::SetCheckWindowDelay(0); }
        ~AtOnce() { startup::SetCheckWindowDelay(400); }
    } atOnce;
    QString shown;
    long maximum = 0;
    QTimer stopper;
    stopper.setInterval(0);
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (!startup::frmMessage::IsLoaded() || !startup::frmMessage::instance()->pbNotify()->isVisible())
            return;
        shown = startup::frmMessage::instance()->lblMessage()->text();
        maximum = startup::frmMessage::instance()->pbNotify()->maximum();
        stopper.stop();
        startup::frmMessage::instance()->cmdStop()->click();
    });
    stopper.start();
    {
        FakeHost host;
        platform::ScriptedBoxes boxes;
        boxes.answer(platform::kAnswerYes);  // "Confermi l'interruzione ?"
        ASSERT_TRUE(start(host)) << texts(boxes).toStdString();
        EXPECT_EQ(shown, "Controllo del file \"ZeltOrder_A1.recupero-20260511-100000\"...");
        EXPECT_EQ(maximum, StoredScalar(copy, "PRAGMA page_count").toLong());
        ASSERT_EQ(boxes.shown().size(), 2u) << texts(boxes).toStdString();
        EXPECT_EQ(
            boxes.shown()[1].text,
            "Questi file accanto all'archivio per ora non si possono usare; il programma li guarderà di "
            "nuovo al prossimo avvio:\r\"ZeltOrder_A1.recupero-20260511-100000\": il controllo è stato "
            "interrotto.");
        EXPECT_EQ(openOrders(), QStringList{"A1-01"});
        startup::ReleaseEngine();
    }
    FakeHost host;
    platform::ScriptedBoxes boxes;
    boxes.answer(platform::kAnswerNo);
    ASSERT_TRUE(start(host));
    ASSERT_GE(boxes.shown().size(), 1u);
    EXPECT_TRUE(boxes.shown()[0].text.contains("Usare la copia di recupero come archivio ?"));
    EXPECT_EQ(openOrders(), (QStringList{"A1-01", "A1-02"}));
}

}  // namespace
