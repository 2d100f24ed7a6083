// The open database file removed, renamed or replaced by another file while
// the data library holds it: nothing more reaches the file or its name, and
// everything the connection held is in a new file beside the name.

#include "TestSchema.h"
#include "core/Prompt.h"
#include "datalib/Connection.h"
#include "datalib/DataSet.h"
#include "datalib/Errors.h"
#include "support/RawSqlite.h"
#include "support/SmallDisk.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <stdexcept>

using namespace datalib;
using namespace dltest;

// Texts in the failure messages as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using testsupport::bytesOf;
using testsupport::StoredScalar;

namespace {

QString codes(const QString& file) {
    return StoredScalar(
        file, "SELECT group_concat(Codice, ' ') FROM (SELECT Codice FROM Articoli ORDER BY Codice)");
}

void add(Database& db, const char* code) {
    db.OpenDataSource(QStringLiteral("Articoli"))
        ->InsertFromPairs({QStringLiteral("Codice"), QString::fromLatin1(code)});
}

// The files of the folder that the program made for the moved file.
QStringList copiesIn(const QString& dir, const char* tag) {
    return QDir(dir).entryList({QStringLiteral("ZeltOrder_T.%1-*").arg(QLatin1String(tag))}, QDir::Files);
}

struct Move {
    const char* name;
    // Moves the open file; returns the file that now bears the name (empty: none).
    std::function<QString(Fixture&, const QString& older)> apply;
    // Where the file that was open went, when it still has a name.
    const char* renamedTo = nullptr;
};

void PrintTo(const Move& move, std::ostream* os) { *os << move.name; }

// How the file was when the run opened it: as the program leaves it (with
// its log), or in rollback-journal mode, as the installation copy and head
// office's archive come, whose log SQLite makes only once the run is on.
enum class AtOpen { Wal, RollbackJournal };

void setJournalMode(const QString& file, const char* mode) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &h), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(h, (QByteArray("PRAGMA journal_mode=") + mode).constData(), nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(h);
}

const Move kMoves[] = {
    {"unlinked",
     [](Fixture& f, const QString&) {
         EXPECT_TRUE(QFile::remove(f.path()));
         return QString();
     }},
    {"renamed away",
     [](Fixture& f, const QString&) {
         EXPECT_TRUE(QFile::rename(f.path(), f.path() + QStringLiteral(".vecchio")));
         return QString();
     },
     ".vecchio"},
    {"replaced by an older copy",
     [](Fixture& f, const QString& older) {
         EXPECT_EQ(::rename(QFile::encodeName(older).constData(), QFile::encodeName(f.path()).constData()),
                   0);
         return f.path();
     }},
    {"folder removed",
     [](Fixture& f, const QString&) {
         EXPECT_TRUE(QDir(f.dir.path()).removeRecursively());
         return QString();
     }},
};

class MovedFile : public ::testing::TestWithParam<std::tuple<Move, AtOpen>> {
  protected:
    const Move& move() const { return std::get<0>(GetParam()); }

    void SetUp() override {
        f.open();
        add(*f.db, "A-OLD");
        if (std::get<1>(GetParam()) == AtOpen::RollbackJournal) {
            f.close();
            setJournalMode(f.path(), "DELETE");
            ASSERT_FALSE(QFileInfo::exists(f.path() + QStringLiteral("-wal")));
            f.open();
        }
        older = f.dir.filePath(QStringLiteral("copia-vecchia"));
        const QString vacuum = QStringLiteral("VACUUM INTO '%1'").arg(older);
        ASSERT_EQ(sqlite3_exec(f.db->conn().handle(), vacuum.toUtf8().constData(), nullptr, nullptr, nullptr),
                  SQLITE_OK);
        olderBytes = bytesOf(older);
        add(*f.db, "B-NEW");  // committed, in the log only
    }

    // After the move: the file at the name is as it was put there, with no
    // log or shared memory of the run beside it, the one that was open got
    // nothing more, and the copy holds every committed row, also once taken
    // to the name.
    void checkFiles(const QString& atName, const QString& copy, const QString& expected) {
        for (const char* log : {"-wal", "-shm"}) {
            EXPECT_FALSE(QFileInfo::exists(f.path() + QLatin1String(log))) << log;
        }
        if (atName.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(f.path()));
        } else {
            EXPECT_EQ(bytesOf(atName), olderBytes);
            EXPECT_EQ(StoredScalar(atName, "PRAGMA integrity_check"), QStringLiteral("ok"));
            EXPECT_EQ(codes(atName), QStringLiteral("A-OLD"));  // no mix with the open file's log
        }
        if (move().renamedTo) {
            const QString away = f.path() + QLatin1String(move().renamedTo);
            EXPECT_EQ(bytesOf(away), awayBytes);
            EXPECT_EQ(StoredScalar(away, "PRAGMA integrity_check"), QStringLiteral("ok"));
        }
        EXPECT_EQ(QFileInfo(copy).absolutePath(), QFileInfo(f.path()).absolutePath());
        EXPECT_EQ(StoredScalar(copy, "PRAGMA integrity_check"), QStringLiteral("ok"));
        EXPECT_EQ(codes(copy), expected);
        EXPECT_TRUE(copiesIn(f.dir.path(), "spostato").isEmpty());
        QFile::remove(f.path());
        ASSERT_TRUE(QFile::rename(copy, f.path()));
        EXPECT_EQ(StoredScalar(f.path(), "PRAGMA integrity_check"), QStringLiteral("ok"));
        EXPECT_EQ(codes(f.path()), expected);
    }

    QString moveNow() {
        const QString atName = move().apply(f, older);
        if (move().renamedTo) awayBytes = bytesOf(f.path() + QLatin1String(move().renamedTo));
        return atName;
    }

    core::ScriptedBoxes boxes;
    Fixture f;
    QString older;
    QByteArray olderBytes, awayBytes;
};

}  // namespace

// A write begun after the move is refused once, naming the copy; the
// connection goes on on the copy, where the next write lands.
TEST_P(MovedFile, AWriteAfterTheMoveGoesOnInACopy) {
    const QString atName = moveNow();
    Connection& conn = f.db->conn();
    EXPECT_TRUE(conn.fileMoved());
    QString message;
    try {
        f.db->BeginTrans();
        ADD_FAILURE() << "the write was let through";
    } catch (const core::AppError& e) {
        EXPECT_EQ(errors::code(e), errors::FileMoved);
        message = e.description();
    }
    const QString copy = conn.path();
    EXPECT_NE(copy, f.path());
    EXPECT_TRUE(message.contains("\"" + QFileInfo(copy).fileName() + "\"")) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("è stato eliminato, rinominato o sostituito")));
    EXPECT_EQ(conn.transLevel(), 0);
    add(*f.db, "C-AFTER");
    f.db->BeginTrans();
    add(*f.db, "D-TRANS");
    f.db->CommitTrans();
    f.close();
    EXPECT_TRUE(boxes.shown().empty());  // told once: the copy stayed where it is
    checkFiles(atName, copy, QStringLiteral("A-OLD B-NEW C-AFTER D-TRANS"));
}

// A transaction open across the move (an order being written) is refused at
// its commit: nothing of it goes into the moved file, nor into a log no start
// reads, and the failure says so. The next write copies everything that was
// committed before the move and goes on there.
TEST_P(MovedFile, ATransactionOpenAcrossTheMoveIsRefusedAtItsCommit) {
    f.db->BeginTrans();
    add(*f.db, "C-ORDER");
    const QString atName = moveNow();
    Connection& conn = f.db->conn();
    add(*f.db, "D-ORDER");
    try {
        f.db->CommitTrans();
        ADD_FAILURE() << "the commit was let through";
    } catch (const core::AppError& e) {
        EXPECT_EQ(errors::code(e), errors::FileMoved);
        EXPECT_TRUE(e.description().contains(QStringLiteral("è stato eliminato, rinominato o sostituito")))
            << e.description().toStdString();
        EXPECT_TRUE(e.description().endsWith(QStringLiteral("Le modifiche non sono state salvate.")))
            << e.description().toStdString();
    }
    EXPECT_EQ(conn.transLevel(), 0);
    EXPECT_EQ(conn.path(), f.path());
    EXPECT_THROW(add(*f.db, "E-AFTER"), core::AppError);  // copied first, then "ripeterla"
    const QString copy = conn.path();
    ASSERT_NE(copy, f.path());
    add(*f.db, "E-AFTER");
    f.close();
    checkFiles(atName, copy, QStringLiteral("A-OLD B-NEW E-AFTER"));
}

// Closed without a further write: what was committed goes into a copy, the
// open transaction is undone, and the agent is told where the data are.
TEST_P(MovedFile, ClosingAMovedFileCopiesItAndTellsWhere) {
    f.db->BeginTrans();
    add(*f.db, "C-UNDONE");
    const QString atName = moveNow();
    f.close();
    const QStringList copies = copiesIn(f.dir.path(), "recupero");
    ASSERT_EQ(copies.size(), 1);
    const QString copy = f.dir.filePath(copies.front());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_TRUE(boxes.lastText().contains("\"" + QFileInfo(copy).fileName() + "\""))
        << boxes.lastText().toStdString();
    checkFiles(atName, copy, QStringLiteral("A-OLD B-NEW"));
}

INSTANTIATE_TEST_SUITE_P(Moves, MovedFile,
                         ::testing::Combine(::testing::ValuesIn(kMoves),
                                            ::testing::Values(AtOpen::Wal, AtOpen::RollbackJournal)),
                         [](const auto& info) {
                             QString name = QString::fromLatin1(std::get<0>(info.param).name);
                             name.replace(QLatin1Char(' '), QLatin1Char('_'));
                             if (std::get<1>(info.param) == AtOpen::RollbackJournal)
                                 name += QStringLiteral("_opened_in_rollback_mode");
                             return name.toStdString();
                         });

// A file that stays where it is: the checks cost nothing more and copy nothing.
TEST(MovedFileStays, NothingIsCopiedForAFileThatStayed) {
    core::ScriptedBoxes boxes;
    Fixture f;
    f.open();
    add(*f.db, "A");
    EXPECT_FALSE(f.db->conn().fileMoved());
    f.close();
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_TRUE(copiesIn(f.dir.path(), "recupero").isEmpty());
    EXPECT_EQ(codes(f.path()), QStringLiteral("A"));
}

// The log removed under the open database (a cleaning tool that takes it
// for a temporary file) while an order is being written: the commit is seen
// to have no log at the name to go to and is refused, naming the log; the
// next write copies everything out, naming the log and the copy. Nothing
// more reaches the file, which stays as its last checkpoint left it; nothing
// of the run is left beside it.
TEST(MovedFileLog, ALogRemovedUnderTheOpenDatabaseIsMetAsAMove) {
    core::ScriptedBoxes boxes;
    Fixture f;
    f.open();
    add(*f.db, "A-LOG");  // committed, in the log only
    f.db->BeginTrans();
    add(*f.db, "B-ORDER");
    ASSERT_TRUE(QFile::remove(f.path() + QStringLiteral("-wal")));
    const QByteArray fileBytes = bytesOf(f.path());
    Connection& conn = f.db->conn();
    QString message;
    try {
        f.db->CommitTrans();
        ADD_FAILURE() << "the commit was let through";
    } catch (const core::AppError& e) {
        EXPECT_EQ(errors::code(e), errors::FileMoved);
        message = e.description();
    }
    EXPECT_TRUE(message.contains(QStringLiteral("(il file \"ZeltOrder_T-wal\") è stato eliminato")))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral("Le modifiche non sono state salvate.")))
        << message.toStdString();
    EXPECT_TRUE(conn.fileMoved());
    try {
        add(*f.db, "C-AFTER");
        ADD_FAILURE() << "the write was let through";
    } catch (const core::AppError& e) {
        EXPECT_EQ(errors::code(e), errors::FileMoved);
        message = e.description();
    }
    const QString copy = conn.path();
    ASSERT_NE(copy, f.path());
    EXPECT_TRUE(message.contains(QStringLiteral("(il file \"ZeltOrder_T-wal\") è stato eliminato")))
        << message.toStdString();
    EXPECT_TRUE(message.contains("\"" + QFileInfo(copy).fileName() + "\"")) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("al prossimo avvio proporrà di usarla")))
        << message.toStdString();
    add(*f.db, "C-AFTER");
    f.close();
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(StoredScalar(copy, "PRAGMA integrity_check"), QStringLiteral("ok"));
    EXPECT_EQ(codes(copy), QStringLiteral("A-LOG C-AFTER"));
    EXPECT_EQ(bytesOf(f.path()), fileBytes);
    for (const char* log : {"-wal", "-shm"}) {
        EXPECT_FALSE(QFileInfo::exists(f.path() + QLatin1String(log))) << log;
    }
    EXPECT_TRUE(copiesIn(f.dir.path(), "spostato").isEmpty());
    EXPECT_EQ(StoredScalar(f.path(), "PRAGMA integrity_check"), QStringLiteral("ok"));
}

namespace {

// The agent at the close of a moved file: answers as scripted, or, pressing
// Esc, as closing each box without a button gives; `before` runs before each
// answer is given (room made on the disk meanwhile). A close that keeps
// asking is stopped, and fails the test.
class AgentAtClose : public core::ScriptedBoxes {
  public:
    bool escape = false;
    std::function<void(int answer)> before;
    int message(const QString& text, int style, const QString& title) override {
        if (shown().size() >= 20) throw std::runtime_error("the close asks again and again");
        if (escape) answer(core::escapeAnswer(style));
        const int answer = ScriptedBoxes::message(text, style, title);
        if (before) before(answer);
        return answer;
    }
};

// The first question after a failed copy, by its style.
constexpr int kCopyFailed = core::kYesNoCancel | core::kCritical | core::kDefaultButton3;

}  // namespace

// The file removed under the open database and its disk full to the last
// byte: the close does not let the data go while their copy cannot be made.
// The agent is told why, and tries again once room is made, or has the copy
// made in another folder, or closes without a copy only after being told what
// is lost, or keeps the database open: the default and Esc of every question.
// Kept open, the close did not happen: the data are all there, and once room
// is made the next close copies them. No message names a log as holding the
// data; nothing of the run is left at the name.
TEST(MovedFileAtClose, TheDataAreNotLetGoUntilCopiedOrGivenUp) {
    enum Outcome { Beside, Elsewhere, None, KeptOpen };
    const struct {
        const char* name;
        std::vector<int> answers;
        std::vector<std::optional<QString>> folders;  // any folder given: the other folder
        int roomAtTry;  // room is made before this try again (counted from 1); 0: never
        Outcome outcome;
        int questions;  // how often the failure was told
        bool escape = false;
    } cases[] = {
        {"try again once room is made", {core::kAnswerYes}, {}, 1, Beside, 1},
        {"try again without room, then with", {core::kAnswerYes, core::kAnswerYes}, {}, 2, Beside, 2},
        {"another folder", {core::kAnswerNo, core::kAnswerYes}, {QStringLiteral("other")}, 0, Elsewhere, 1},
        {"folder dialog cancelled, then another folder",
         {core::kAnswerNo, core::kAnswerYes, core::kAnswerNo, core::kAnswerYes},
         {std::nullopt, QStringLiteral("other")},
         0,
         Elsewhere,
         2},
        {"without a copy", {core::kAnswerNo, core::kAnswerNo, core::kAnswerYes}, {}, 0, None, 1},
        {"every default", {}, {}, 0, KeptOpen, 1},
        {"Esc on every box", {}, {}, 0, KeptOpen, 1, true},
        {"try again without room, then the default", {core::kAnswerYes}, {}, 0, KeptOpen, 2},
        {"other choices, then the default", {core::kAnswerNo}, {}, 0, KeptOpen, 1},
        {"folder dialog cancelled, then the default",
         {core::kAnswerNo, core::kAnswerYes},
         {std::nullopt},
         0,
         KeptOpen,
         2},
        {"told what is lost, then not without a copy",
         {core::kAnswerNo, core::kAnswerNo, core::kAnswerNo},
         {},
         0,
         KeptOpen,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::SmallDisk disk(8 * 1024 * 1024);
        ASSERT_TRUE(disk.isMounted());
        QTemporaryDir other;
        AgentAtClose agent;
        agent.escape = c.escape;
        for (int answer : c.answers) agent.answer(answer);
        for (const auto& folder : c.folders)
            agent.folder(folder ? std::optional<QString>(other.path()) : folder);
        int tries = 0;
        agent.before = [&](int answer) {
            const bool question = agent.shown().back().style == kCopyFailed;
            if (question && answer == core::kAnswerYes && ++tries == c.roomAtTry) disk.release();
        };
        Fixture f;
        f.folder = disk.path();
        f.open();
        add(*f.db, "A");
        f.db->BeginTrans();
        add(*f.db, "B-ORDER");
        f.db->CommitTrans();
        f.db->BeginTrans();
        add(*f.db, "C-UNDONE");  // an order never confirmed
        ASSERT_TRUE(QFile::remove(f.path()));
        disk.fill();
        const bool closed = f.engine.Close();
        EXPECT_EQ(closed, c.outcome != KeptOpen);

        QStringList texts;
        int questions = 0;
        for (const auto& shown : agent.shown()) {
            texts << shown.text;
            if (shown.isFolder) continue;
            // Nothing is lost by a default or by Esc.
            if (shown.style != (core::kOkOnly | core::kExclamation)) {
                EXPECT_EQ(core::defaultAnswer(shown.style), core::escapeAnswer(shown.style))
                    << shown.text.toStdString();
            }
            if (shown.style == kCopyFailed) {
                ++questions;
                EXPECT_TRUE(shown.text.contains(QStringLiteral("Spazio su disco esaurito")))
                    << shown.text.toStdString();
                EXPECT_TRUE(shown.text.contains(
                    QStringLiteral("Annulla: il database non viene chiuso e resta aperto con tutti i dati")))
                    << shown.text.toStdString();
                EXPECT_TRUE(shown.text.endsWith(QStringLiteral("Ritentare la copia ?")));
            }
        }
        const QString all = texts.join(QStringLiteral("|"));
        EXPECT_EQ(questions, c.questions) << all.toStdString();
        EXPECT_FALSE(all.contains(QStringLiteral("-wal"))) << all.toStdString();
        Outcome outcome = c.outcome;
        if (outcome == KeptOpen) {
            // Nothing was closed: the database and every committed row are there.
            EXPECT_TRUE(copiesIn(disk.path(), "recupero").isEmpty());
            EXPECT_TRUE(copiesIn(other.path(), "recupero").isEmpty());
            ASSERT_TRUE(f.engine.IsOpen());
            EXPECT_EQ(f.db->State(), Database::StateOpen);
            const SqlValue rows = f.db->conn().scalar(
                QStringLiteral("SELECT group_concat(Codice, ' ') FROM (SELECT Codice FROM Articoli ORDER BY "
                               "Codice)"));
            EXPECT_EQ(std::get<QString>(rows), QStringLiteral("A B-ORDER"));
            // Room made, the next close copies them beside the name, asking nothing.
            disk.release();
            agent.escape = false;
            const size_t asked = agent.shown().size();
            f.close();
            EXPECT_FALSE(f.engine.IsOpen());
            EXPECT_EQ(agent.shown().size(), asked + 1);
            outcome = Beside;
        }
        for (const char* log : {"-wal", "-shm"}) {
            EXPECT_FALSE(QFileInfo::exists(f.path() + QLatin1String(log))) << log;
        }
        EXPECT_TRUE(copiesIn(disk.path(), "spostato").isEmpty());
        const QStringList beside = copiesIn(disk.path(), "recupero");
        const QStringList elsewhere = copiesIn(other.path(), "recupero");
        QString copy;
        switch (outcome) {
            case Beside:
                ASSERT_EQ(beside.size(), 1) << all.toStdString();
                EXPECT_TRUE(elsewhere.isEmpty());
                copy = disk.path() + QLatin1Char('/') + beside.front();
                EXPECT_TRUE(agent.lastText().contains(
                    QStringLiteral("Al prossimo avvio il programma proporrà di usarla")))
                    << agent.lastText().toStdString();
                break;
            case Elsewhere:
                ASSERT_EQ(elsewhere.size(), 1) << all.toStdString();
                EXPECT_TRUE(beside.isEmpty());
                copy = other.path() + QLatin1Char('/') + elsewhere.front();
                EXPECT_TRUE(
                    agent.lastText().contains(QStringLiteral("spostare la copia, senza cambiarle nome")))
                    << agent.lastText().toStdString();
                EXPECT_TRUE(agent.lastText().contains(disk.path())) << agent.lastText().toStdString();
                break;
            case None:
                EXPECT_TRUE(beside.isEmpty());
                EXPECT_TRUE(elsewhere.isEmpty());
                EXPECT_TRUE(agent.lastText().contains(QStringLiteral("Chiudere comunque senza copia ?")));
                EXPECT_TRUE(agent.lastText().contains(QStringLiteral("andranno persi")))
                    << agent.lastText().toStdString();
                EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files), QStringList());
                break;
            case KeptOpen:
                break;
        }
        if (!copy.isEmpty()) {
            EXPECT_TRUE(agent.lastText().contains(QFileInfo(copy).fileName()))
                << agent.lastText().toStdString();
            EXPECT_EQ(StoredScalar(copy, "PRAGMA integrity_check"), QStringLiteral("ok"));
            EXPECT_EQ(codes(copy), QStringLiteral("A B-ORDER"));
        }
    }
}
