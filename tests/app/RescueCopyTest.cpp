// The start offers a rescue copy left beside the agent's database
// ("<nome>.recupero-<data>-<ora>"): which one (the one made last, by its
// name, whatever the files' dates), what it holds that the file at the name
// does not, once only; a copy that is not whole or not ours is told and
// passed over; taking it up sets the file at the name aside with its logs,
// and nothing of an older log is read with the copy.

#include "StartupFixture.h"

#include "startup/DatabaseFiles.h"
#include "support/RawSqlite.h"

#include <sqlite3.h>
#include <QFile>
#include <QRegularExpression>

namespace {

using apptest::FakeHost;
using apptest::StartupEnv;
using testsupport::bytesOf;
using testsupport::StoredScalar;

class RescueCopy : public StartupEnv {
  protected:
    void SetUp() override {
        StartupEnv::SetUp();
        startup::runContext().codeAgente = "A1";
        makeArchive(file(), {"A1"});
    }

    QString file() const { return work("ZeltOrder_A1"); }
    QString copyNamed(const char* stamp) const { return file() + ".recupero-" + stamp; }

    static void rawExec(const QString& path, const QString& sql) {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK) << error;
        sqlite3_free(error);
        sqlite3_close(h);
    }
    static void addOrders(const QString& path, const QStringList& numbers) {
        for (const QString& n : numbers)
            rawExec(path, QStringLiteral("INSERT INTO Ordini (Numero, Completato) VALUES ('%1', 1)").arg(n));
    }
    // A copy of the agent's file as it stands, with more orders.
    QString makeCopy(const char* stamp, const QStringList& more) {
        const QString copy = copyNamed(stamp);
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
        const bool opened = startup::InitDatabase(startup::runContext().codeAgente, nullptr, false, host);
        return opened;
    }
    QStringList aside() const {
        return QDir(startup::runContext().rootDir).entryList({"ZeltOrder_A1.precedente-*"}, QDir::Files);
    }
};

// Two copies: the one made last by its name is offered, though its file is
// older; the other is named. After No neither is offered again, until
// another file stands under the name.
TEST_F(RescueCopy, TheCopyMadeLastIsOfferedOnceWithTheOrdersTheFileLacks) {
    addOrders(file(), {"A1-01"});
    const QString older = makeCopy("20260510-101500", {"A1-02"});
    const QString newer = makeCopy("20260511-090000", {"A1-02", "A1-03"});
    // A backup put back with a copy command: its date says nothing.
    QFile(newer).setFileTime(QDateTime::currentDateTime().addDays(-30), QFileDevice::FileModificationTime);
    {
        FakeHost host;
        platform::ScriptedBoxes boxes;
        boxes.answer(platform::kAnswerNo);
        ASSERT_TRUE(start(host)) << boxes.lastText().toStdString();
        ASSERT_EQ(boxes.shown().size(), 1u);
        const QString q = boxes.shown()[0].text;
        EXPECT_EQ(boxes.shown()[0].style, platform::kYesNo | platform::kQuestion);
        EXPECT_TRUE(
            q.startsWith("Accanto all'archivio c'è la copia di recupero "
                         "\"ZeltOrder_A1.recupero-20260511-090000\", fatta dal programma il 11/05/2026 "
                         "alle 09:00, quando"))
            << q.toStdString();
        EXPECT_TRUE(
            q.contains("Ordini nella copia che mancano nel file \"ZeltOrder_A1\": 2\rA1-02\rA1-03\r\r"))
            << q.toStdString();
        EXPECT_FALSE(q.contains("A1-01"));
        EXPECT_TRUE(
            q.contains("Le altre copie di recupero, fatte prima "
                       "(\"ZeltOrder_A1.recupero-20260510-101500\"), restano nella cartella"));
        EXPECT_TRUE(q.contains("Usare la copia di recupero come archivio ?"));
        EXPECT_FALSE(q.contains(dir.path()));
        EXPECT_EQ(openOrders(), QStringList{"A1-01"});
        startup::ReleaseEngine();
    }
    EXPECT_TRUE(QFileInfo::exists(older));
    EXPECT_TRUE(QFileInfo::exists(newer));
    {
        FakeHost host;
        platform::ScriptedBoxes boxes;
        ASSERT_TRUE(start(host));
        EXPECT_TRUE(boxes.shown().empty()) << boxes.lastText().toStdString();
        startup::ReleaseEngine();
    }
    // Another file under the name of a copy offered before.
    ASSERT_TRUE(QFile::remove(newer));
    makeCopy("20260511-090000", {"A1-02", "A1-03", "A1-04"});
    {
        FakeHost host;
        platform::ScriptedBoxes boxes;
        boxes.answer(platform::kAnswerYes);
        ASSERT_TRUE(start(host)) << boxes.lastText().toStdString();
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_TRUE(boxes.shown()[0].text.contains("A1-04"));
        EXPECT_FALSE(boxes.shown()[0].text.contains("Le altre copie"));
        EXPECT_EQ(openOrders(), (QStringList{"A1-01", "A1-02", "A1-03", "A1-04"}));
        EXPECT_EQ(startup::runContext().engine->FileName(), file());
    }
    EXPECT_FALSE(QFileInfo::exists(newer));
    EXPECT_EQ(aside().size(), 1) << aside().join(' ').toStdString();
}

// A copy that is not a database of ours, and one whose pages are damaged,
// are told and passed over; the copy made before them is offered.
TEST_F(RescueCopy, ACopyThatIsNotWholeIsToldAndPassedOver) {
    const QString good = makeCopy("20260510-080000", {"A1-07"});
    const QString damaged = makeCopy("20260511-080000", {"A1-08"});
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        for (qint64 at = 4 * 4096; at + 4096 <= size; at += 3 * 4096) {
            f.seek(at + 100);
            f.write(QByteArray(2000, '\xA5'));
        }
    }
    const QString foreign = copyNamed("20260512-080000");
    {
        QFile f(foreign);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("non sono un database");
    }
    FakeHost host;
    platform::ScriptedBoxes boxes;
    boxes.answer(platform::kAnswerOk);
    boxes.answer(platform::kAnswerOk);
    boxes.answer(platform::kAnswerYes);
    ASSERT_TRUE(start(host)) << boxes.lastText().toStdString();
    ASSERT_EQ(boxes.shown().size(), 3u);
    for (int i : {0, 1}) {
        EXPECT_EQ(boxes.shown()[i].style, platform::kOkOnly | platform::kExclamation);
        EXPECT_TRUE(
            boxes.shown()[i].text.endsWith("Resta nella cartella così com'è e non verrà più proposta."))
            << boxes.shown()[i].text.toStdString();
    }
    EXPECT_TRUE(
        boxes.shown()[0].text.startsWith("La copia di recupero \"ZeltOrder_A1.recupero-20260512-080000\", "
                                         "fatta il 12/05/2026 alle 08:00, non si può usare: "))
        << boxes.shown()[0].text.toStdString();
    EXPECT_TRUE(
        boxes.shown()[1].text.startsWith("La copia di recupero \"ZeltOrder_A1.recupero-20260511-080000\""))
        << boxes.shown()[1].text.toStdString();
    EXPECT_TRUE(boxes.shown()[2].text.contains("\"ZeltOrder_A1.recupero-20260510-080000\""));
    EXPECT_EQ(openOrders(), QStringList{"A1-07"});
    startup::ReleaseEngine();
    // What could not be used stays as it was.
    EXPECT_TRUE(QFileInfo::exists(damaged));
    EXPECT_EQ(bytesOf(foreign), QByteArray("non sono un database"));
    platform::ScriptedBoxes again;
    ASSERT_TRUE(start(host));
    EXPECT_TRUE(again.shown().empty()) << again.lastText().toStdString();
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
    const auto withOpenLog = [&](const QString& path, const QString& order, const QString& to) {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        sqlite3_exec(h, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr);
        const QString sql =
            QStringLiteral("INSERT INTO Ordini (Numero, Completato) VALUES ('%1', 1)").arg(order);
        ASSERT_EQ(sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_TRUE(QFile::copy(path, to));
        ASSERT_TRUE(QFile::copy(path + "-wal", to + "-wal"));
        sqlite3_close(h);
    };
    withOpenLog(other, "ALTRO-99", work("altro-copia"));
    ASSERT_TRUE(QFile::copy(file(), work("base")));
    withOpenLog(work("base"), "A1-02", copy);
    ASSERT_TRUE(QFile::rename(work("altro-copia-wal"), file() + "-wal"));
    const QByteArray atName = bytesOf(file());
    const QByteArray foreignLog = bytesOf(file() + "-wal");

    FakeHost host;
    platform::ScriptedBoxes boxes;
    boxes.answer(platform::kAnswerYes);
    ASSERT_TRUE(start(host)) << boxes.lastText().toStdString();
    ASSERT_EQ(boxes.shown().size(), 1u) << boxes.lastText().toStdString();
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

// The file at the name is missing: the copy is offered before the options.
// Refused, the options follow; the next start offers only the options.
TEST_F(RescueCopy, WithTheFileMissingTheCopyComesBeforeTheOptions) {
    makeCopy("20260511-070000", {"A1-05"});
    ASSERT_TRUE(QFile::remove(file()));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        FakeHost host;
        platform::ScriptedBoxes boxes;
        boxes.answer(platform::kAnswerNo);
        EXPECT_FALSE(start(host));
        EXPECT_EQ(host.optionsShown, 1);
        ASSERT_EQ(boxes.shown().size(), run == 0 ? 1u : 0u);
        if (run == 0) {
            const QString q = boxes.shown()[0].text;
            EXPECT_TRUE(
                q.startsWith("Il file dell'archivio \"ZeltOrder_A1\" non è presente nella cartella di "
                             "lavoro.\r\rAccanto all'archivio c'è la copia di recupero"))
                << q.toStdString();
            EXPECT_TRUE(q.contains("Ordini nella copia: 1\rA1-05"));
            EXPECT_TRUE(q.endsWith("No: la copia resta nella cartella e non verrà più proposta."));
        }
    }
    EXPECT_TRUE(QFileInfo::exists(copyNamed("20260511-070000")));
}

}  // namespace
