// A database file looked at without writing anything to it: whether it is a
// database of the program with the password, and whole; the file (and its
// log beside it) stays byte for byte as it was and nothing is left beside
// it; the integrity check tells its progress and can be stopped.

#include "datalib/Connection.h"
#include "datalib/Engine.h"
#include "datalib/FileExamination.h"
#include "datalib/Interfaces.h"
#include "support/RawSqlite.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using datalib::ExamineDatabaseFile;
using Outcome = datalib::FileExamination::Outcome;
using testsupport::bytesOf;

const QString kPassword = QStringLiteral("pw");

// Opens the file through plain SQLite, creating it when absent; with leaveLog set, closing does
// not checkpoint, so a write-ahead log written here stays beside the file instead of being folded
// into it.
void rawExec(const QString& path, const char* sql, bool leaveLog = false) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &h,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    if (leaveLog) sqlite3_db_config(h, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    char* error = nullptr;
    // The error text is streamed only so that a failing statement shows its message in the test
    // output.
    EXPECT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, &error), SQLITE_OK) << error;
    sqlite3_free(error);
    sqlite3_close(h);
}

// A database of the program with a table of some thousand rows.
QString makeDatabase(const QDir& dir, const QString& name) {
    const QString file = dir.filePath(name);
    datalib::Engine().Create(3, file, QString(), kPassword);
    // About four thousand rows of roughly ninety characters each, plus their index, spread over
    // many pages; the progress test relies on more than twenty.
    rawExec(file,
            "CREATE TABLE Righe (Testo TEXT); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
            "FROM n WHERE i < 4000) INSERT INTO Righe SELECT printf('riga %05d %s', i, hex(randomblob(40))) "
            "FROM n; CREATE INDEX Righe_Testo ON Righe (Testo);");
    return file;
}

// Records what the examination reports, and asks it to stop at the first chance whenever stop is
// set, through both OnProgress and OnStopped.
struct Progress : datalib::itfProgress {
    long total = 0, last = 0;
    int told = 0;
    bool stop = false;
    bool ended = false;
    void OnProgress(long position, bool& goOn) override {
        ++told;
        last = position;
        goOn = !stop;
    }
    void OnStopped(bool& stopped) override { stopped = stop; }
    void OnStart(long t, bool) override { total = t; }
    void OnEnd() override { ended = true; }
};

TEST(FileExamination, TellsWhatAFileIsWithoutWritingAnythingToIt) {
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    const QString whole = makeDatabase(dir, "intero");
    const QString logged = makeDatabase(dir, "con-registro");
    // The inserted row lives only in the log; removing the shared-memory file leaves a log the
    // examination must read without it, and the log itself must come out unchanged.
    rawExec(logged, "PRAGMA journal_mode=WAL; INSERT INTO Righe VALUES ('solo nel registro')", true);
    ASSERT_TRUE(QFile::exists(logged + "-wal"));
    QFile::remove(logged + "-shm");
    const QString text = dir.filePath("testo");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("non sono un database\n");
    }
    const QString cut = dir.filePath("tagliato");
    ASSERT_TRUE(QFile::copy(whole, cut));
    // Keeps only the first half of the bytes, so pages the file claims are missing.
    ASSERT_TRUE(QFile::resize(cut, QFileInfo(whole).size() / 2));
    const QString damaged = dir.filePath("danneggiato");
    ASSERT_TRUE(QFile::copy(whole, damaged));
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // From byte 32768 onward every fifth 4096-byte block gets 1500 bytes overwritten starting
        // 200 bytes in: blocks at 32768, 53248, 73728 and so on, stopping before a block that
        // would not fit whole.
        for (qint64 at = 8 * 4096; at + 4096 <= f.size(); at += 5 * 4096) {
            f.seek(at + 200);
            f.write(QByteArray(1500, '\x5A'));
        }
    }
    const QString foreign = dir.filePath("altra-password");
    // Made by the program but with another password, so the shared password must not open it.
    datalib::Engine().Create(3, foreign, QString(), QStringLiteral("altra"));
    const QString plain = dir.filePath("sqlite");
    // A valid SQLite database not made by the program.
    rawExec(plain, "CREATE TABLE t (x)");

    struct Case {
        QString file;
        Outcome outcome;
        const char* detail;
    } const cases[] = {
        {whole, Outcome::Whole, ""},
        {logged, Outcome::Whole, ""},
        {text, Outcome::NotOurs, "file is not a database"},
        {cut, Outcome::Damaged, ""},
        {damaged, Outcome::Damaged, ""},
        {foreign, Outcome::NotOurs, ""},
        {plain, Outcome::NotOurs, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QFileInfo(c.file).fileName().toStdString());
        // Taken before each look so that any file left beside the database, such as a journal or
        // shared memory, shows up as a difference.
        const QStringList before = QDir(tmp.path()).entryList(QDir::Files);
        const QByteArray bytes = bytesOf(c.file), log = bytesOf(c.file + "-wal");
        const QDateTime changed = QFileInfo(c.file).lastModified();
        const datalib::FileExamination look = ExamineDatabaseFile(c.file, kPassword);
        EXPECT_EQ(int(look.outcome), int(c.outcome)) << look.detail.toStdString();
        EXPECT_TRUE(look.detail.contains(QString::fromUtf8(c.detail))) << look.detail.toStdString();
        // A damaged file must come with some explanation, whatever its wording.
        if (c.outcome == Outcome::Damaged) {
            EXPECT_FALSE(look.detail.isEmpty());
        }
        EXPECT_EQ(bytesOf(c.file), bytes);
        EXPECT_EQ(bytesOf(c.file + "-wal"), log);
        EXPECT_EQ(QFileInfo(c.file).lastModified(), changed);
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), before);
    }
}

TEST(FileExamination, TheIntegrityCheckTellsItsProgressAndStops) {
    QTemporaryDir tmp;
    const QString file = makeDatabase(QDir(tmp.path()), "grande");
    const long pages = testsupport::StoredScalar(file, "PRAGMA page_count").toLong();
    ASSERT_GT(pages, 20);

    Progress seen;
    // The reported total must equal the page count read beforehand, and the last position must
    // fall between one and that count.
    EXPECT_EQ(int(ExamineDatabaseFile(file, kPassword, &seen).outcome), int(Outcome::Whole));
    EXPECT_EQ(seen.total, pages);
    EXPECT_GE(seen.told, 1);
    EXPECT_GE(seen.last, 1);
    EXPECT_LE(seen.last, pages);
    EXPECT_TRUE(seen.ended);

    // With stop set the very first report answers no, so exactly one report arrives, the outcome
    // is Stopped, and OnEnd is still called.
    Progress stopping;
    stopping.stop = true;
    EXPECT_EQ(int(ExamineDatabaseFile(file, kPassword, &stopping).outcome), int(Outcome::Stopped));
    EXPECT_EQ(stopping.told, 1);
    EXPECT_TRUE(stopping.ended);
}

}  // namespace
