/*
 * Decides, without writing to the file, whether a database file is the program's own, opens with
 * the given password, and is whole. ExamineDatabaseFile opens it through ReadOnlyFile, asks
 * storedpassword::check about the stored password, then runs SQLite's quick_check. When a progress
 * sink is given, CheckProgress is installed as SQLite's progress handler only for the length of
 * the check: it reports pages read and turns the sink's stop into an interrupt. failure() maps any
 * SQLite error met on the way to an outcome.
 */
#include "datalib/FileExamination.h"

#include "datalib/Interfaces.h"
#include "datalib/ReadOnlyFile.h"
#include "datalib/StoredPassword.h"

#include <sqlite3.h>
#include <QElapsedTimer>
#include <algorithm>

namespace datalib {

namespace {

// The progress handler's period in SQLite's steps, and how often the
// operator's sink is told at most.
constexpr int kStepsBetweenLooks = 2000;
// The handler runs about every 2000 virtual machine steps but returns at once until 100 ms have
// passed, so the sink hears at most about ten times a second.
constexpr qint64 kTellEveryMs = 100;

// The integrity check's progress: the pages read from the file so far (each
// page of the file is read once by the check) of the file's pages.
struct CheckProgress {
    sqlite3* db = nullptr;
    itfProgress* sink = nullptr;
    // The file's page count, read before the check; it stays 0 when there is no sink or the count
    // fails, and it caps every reported number.
    long pages = 0;
    QElapsedTimer clock;
    // Set when the sink answers stop, so the caller reports Stopped instead of the interrupt error
    // the check then ends with.
    bool stopped = false;
    bool told = false;

    // Told at the first look, then a few times a second.
    static int look(void* self) {
        auto* p = static_cast<CheckProgress*>(self);
        if (p->told && p->clock.elapsed() < kTellEveryMs) return 0;
        p->told = true;
        p->clock.restart();
        int read = 0, highest = 0;
        // Cache misses since the reset before the check count the pages read from disk; the last
        // argument 0 leaves the counter running.
        sqlite3_db_status(p->db, SQLITE_DBSTATUS_CACHE_MISS, &read, &highest, 0);
        bool goOn = true;
        // The number is kept within 1..pages: on a 500-page file, 0 misses report 1 and 520 misses
        // report 500. A non-zero return makes SQLite abort the check with SQLITE_INTERRUPT.
        p->sink->OnProgress(std::max(1L, std::min(long(read), p->pages)), goOn);
        p->stopped = !goOn;
        return p->stopped ? 1 : 0;
    }
};

FileExamination outcome(FileExamination::Outcome o, const QString& detail = {}) { return {o, detail}; }

// What a failure of SQLite on the file says of it.
FileExamination failure(sqlite3* db, int rc) {
    // Only the primary code, the low byte of an extended code, picks the outcome: NOTADB is
    // NotOurs, CORRUPT is Damaged, any other code (CANTOPEN, BUSY, IOERR...) is Unreadable.
    // SQLite's message becomes the detail.
    const QString words = QString::fromUtf8(sqlite3_errmsg(db));
    switch (rc & 0xff) {
        case SQLITE_NOTADB:
            return outcome(FileExamination::Outcome::NotOurs, words);
        case SQLITE_CORRUPT:
            return outcome(FileExamination::Outcome::Damaged, words);
        default:
            return outcome(FileExamination::Outcome::Unreadable, words);
    }
}

}  // namespace

FileExamination ExamineDatabaseFile(const QString& path, const QString& password, itfProgress* progress) {
    ReadOnlyFile file(path);
    if (!file.isOpen()) return outcome(FileExamination::Outcome::Unreadable, file.error());
    sqlite3* db = file.handle();
    // With extended codes the password check's rc and the check's step carry them; failure() masks
    // them back to the primary code.
    sqlite3_extended_result_codes(db, 1);

    // A query on the password table that fails maps through failure(), so a cut or foreign file
    // can still come out Damaged or NotOurs; every other verdict but a match is NotOurs, with no
    // detail.
    const storedpassword::Check check = storedpassword::check(db, password);
    switch (check.verdict) {
        case storedpassword::Verdict::Matches:
            break;
        case storedpassword::Verdict::Failed:
            return failure(db, check.rc);
        case storedpassword::Verdict::NoTable:
        case storedpassword::Verdict::NotValid:
        case storedpassword::Verdict::Wrong:
            return outcome(FileExamination::Outcome::NotOurs);
    }

    CheckProgress watch;
    watch.db = db;
    watch.sink = progress;
    if (progress) {
        sqlite3_stmt* count = nullptr;
        // page_count gives the total for OnStart; when it fails, OnStart gets 1.
        if (sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &count, nullptr) == SQLITE_OK &&
            sqlite3_step(count) == SQLITE_ROW)
            watch.pages = long(sqlite3_column_int64(count, 0));
        sqlite3_finalize(count);
        int read = 0, highest = 0;
        // The last argument 1 resets the miss counter, so the pages read by the password check are
        // not counted.
        sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &read, &highest, 1);  // counted from here
        progress->OnStart(std::max(1L, watch.pages), true);
        watch.clock.start();
        sqlite3_progress_handler(db, kStepsBetweenLooks, &CheckProgress::look, &watch);
    }
    sqlite3_stmt* st = nullptr;
    // quick_check answers one row "ok" for a whole file, otherwise rows of findings, of which only
    // the first is kept.
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr);
    QString first;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW)
            first = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    if (progress) {
        // The handler points at the local watch, so it is removed before the sink hears OnEnd and
        // before watch goes out of scope.
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
        progress->OnEnd();
    }
    // Tested first: a stopped check leaves rc as an error that failure() would report as
    // Unreadable.
    if (watch.stopped) return outcome(FileExamination::Outcome::Stopped);
    if (rc != SQLITE_ROW) return failure(db, rc);
    if (first != QLatin1String("ok")) return outcome(FileExamination::Outcome::Damaged, first);
    return outcome(FileExamination::Outcome::Whole);
}

}  // namespace datalib
