// The agent's database file removed, renamed or replaced while an order is
// open in the real window, or its log removed: Conferma never says "ORDINE
// CONFERMATO" for a file that is gone; the agent confirms into a copy of
// everything, named in the message with the next start that offers it, or
// keeps the order open; the file that took the name stays as it was.

#include "OrderWindowFixture.h"

#include "datalib/Connection.h"
#include "support/RawSqlite.h"

#include <sqlite3.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace ordertest;
using orders::ui::frmOrder;

using testsupport::bytesOf;
using testsupport::StoredScalar;

namespace {

// The orders of a file: "confirmed/all orders, rows".
QString ordersIn(const QString& file) {
    return StoredScalar(
        file,
        "SELECT (SELECT count(*) FROM Ordini WHERE Completato) || '/' || (SELECT count(*) FROM "
        "Ordini) || ', ' || (SELECT count(*) FROM RigheOrdini)");
}

enum class Move { Unlinked, ReplacedByOlderCopy, FolderRemoved, LogRemoved };

class OrderMovedFileTest : public OrderWindowTest, public ::testing::WithParamInterface<Move> {
  protected:
    QString file() const { return dir.filePath("ZeltOrder_A001"); }

    // The older copy is made before any order; returns the file at the name
    // afterwards (empty: none).
    QString moveFile() {
        switch (GetParam()) {
            case Move::Unlinked:
                EXPECT_TRUE(QFile::remove(file()));
                return {};
            case Move::ReplacedByOlderCopy:
                EXPECT_EQ(
                    ::rename(QFile::encodeName(older).constData(), QFile::encodeName(file()).constData()), 0);
                return file();
            case Move::FolderRemoved:
                EXPECT_TRUE(QDir(dir.path()).removeRecursively());
                return {};
            case Move::LogRemoved:
                EXPECT_TRUE(QFile::remove(file() + QStringLiteral("-wal")));
                atNameBytes = bytesOf(file());
                return file();
        }
        return {};
    }
    void makeOlderCopy() {
        older = dir.filePath("copia-vecchia");
        const QString vacuum = QStringLiteral("VACUUM INTO '%1'").arg(older);
        ASSERT_EQ(
            sqlite3_exec(data->db().conn().handle(), vacuum.toUtf8().constData(), nullptr, nullptr, nullptr),
            SQLITE_OK);
        olderBytes = bytesOf(older);
    }
    frmOrder* orderWithRows() {
        frmOrder* w = startOrder();
        if (!w) return nullptr;
        w->AddElementByCode(QStringLiteral("ART1"), 3);
        w->AddElementByCode(QStringLiteral("ART2"));
        return w;
    }
    QStringList shownSince(size_t first) const {
        QStringList texts;
        for (size_t i = first; i < boxes->shown().size(); ++i) texts << boxes->shown()[i].text;
        return texts;
    }

    QString older;
    QByteArray olderBytes;
    QByteArray atNameBytes;  // the file left at the name when only its log went
};

}  // namespace

TEST_P(OrderMovedFileTest, TheOrderIsConfirmedIntoACopyOrKeptOpen) {
    makeOlderCopy();
    frmOrder* w = orderWithRows();
    ASSERT_NE(w, nullptr);
    const QString atName = moveFile();

    // First the agent keeps it open: nothing is confirmed, nothing is written.
    size_t first = boxes->shown().size();
    boxes->answer(core::kAnswerNo);
    w->cmdConfirm_Click();
    QApplication::processEvents();
    ASSERT_EQ(frmOrder::Instance(), w);
    EXPECT_TRUE(w->HasOpenOrder());
    QStringList texts = shownSince(first);
    ASSERT_EQ(texts.size(), 1) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts[0].contains(QStringLiteral("ZeltOrder_A001")));
    EXPECT_EQ(texts[0].contains(QStringLiteral("ZeltOrder_A001-wal")), GetParam() == Move::LogRemoved);
    EXPECT_TRUE(texts[0].contains(QStringLiteral("Confermare l'ordine nella copia ?")));
    EXPECT_FALSE(texts[0].contains(QStringLiteral("ORDINE CONFERMATO")));
    EXPECT_EQ(data->db().conn().path(), file());

    // Then into the copy, and a next order of the run goes there too.
    first = boxes->shown().size();
    boxes->answer(core::kAnswerYes);  // into the copy
    boxes->answer(core::kAnswerYes);  // another order
    pickNext(QStringLiteral("Codice"), QStringLiteral("C2"));
    w->cmdConfirm_Click();
    QApplication::processEvents();
    const QString copy = data->db().conn().path();
    EXPECT_NE(copy, file());
    EXPECT_EQ(QFileInfo(copy).absolutePath(), QFileInfo(file()).absolutePath());
    texts = shownSince(first);
    ASSERT_EQ(texts.size(), 2) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("ORDINE CONFERMATO.")));
    EXPECT_TRUE(texts[1].contains("\"" + QFileInfo(copy).fileName() + "\"")) << texts[1].toStdString();
    EXPECT_TRUE(texts[1].contains(QStringLiteral("al prossimo avvio proporrà di usarla")))
        << texts[1].toStdString();
    // Every order confirmed is on the disk, whatever becomes of the program.
    EXPECT_EQ(ordersIn(copy), QStringLiteral("1/1, 2"));
    ASSERT_EQ(frmOrder::Instance(), w);
    ASSERT_TRUE(w->HasOpenOrder());
    w->AddElementByCode(QStringLiteral("ART4"));
    boxes->answer(core::kAnswerNo);
    w->cmdConfirm_Click();
    QApplication::processEvents();
    EXPECT_EQ(boxes->lastText(), QStringLiteral("ORDINE CONFERMATO.\r\rInserire un altro ordine ?"));
    EXPECT_EQ(frmOrder::Instance(), nullptr);
    data.reset();

    // Every order the window confirmed is in the copy; the name holds what
    // was put there, byte for byte; nothing was left beside it.
    EXPECT_EQ(StoredScalar(copy, "PRAGMA integrity_check"), QStringLiteral("ok"));
    EXPECT_EQ(ordersIn(copy), QStringLiteral("2/2, 3"));
    for (const char* log : {"-wal", "-shm"}) {
        EXPECT_FALSE(QFileInfo::exists(file() + QLatin1String(log))) << log;
    }
    if (atName.isEmpty()) {
        EXPECT_FALSE(QFileInfo::exists(file()));
    } else {
        EXPECT_EQ(bytesOf(atName), GetParam() == Move::LogRemoved ? atNameBytes : olderBytes);
        EXPECT_EQ(StoredScalar(atName, "PRAGMA integrity_check"), QStringLiteral("ok"));
        if (GetParam() != Move::LogRemoved) {
            EXPECT_EQ(ordersIn(atName), QStringLiteral("0/0, 0"));
        }
    }
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*spostato*")}).isEmpty());
}

// The file moves while Conferma runs, after it found the file in place and
// before the commit: the commit is refused, nothing is stored anywhere and
// nothing is called confirmed; the order stays open as the agent typed it,
// and the next Conferma asks and confirms it into the copy.
TEST_P(OrderMovedFileTest, AMoveDuringConfermaIsNeverCommittedIntoTheFileThatWent) {
    makeOlderCopy();
    frmOrder* w = orderWithRows();
    ASSERT_NE(w, nullptr);
    QString atName;
    frmOrder::SetStepObserver([&](const QString& step) {
        if (step == QLatin1String("commit")) atName = moveFile();
    });
    size_t first = boxes->shown().size();
    w->cmdConfirm_Click();
    QApplication::processEvents();
    frmOrder::SetStepObserver({});
    QStringList texts = shownSince(first);
    const QString all = texts.join(QLatin1Char('|'));
    EXPECT_TRUE(all.contains(QStringLiteral("Errore in conferma dati")) &&
                all.contains(QStringLiteral("Le modifiche non sono state salvate.")))
        << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("ORDINE CONFERMATO"))) << all.toStdString();
    ASSERT_EQ(frmOrder::Instance(), w);
    ASSERT_TRUE(w->HasOpenOrder());
    EXPECT_FALSE(w->Order()->ColValueBool(QStringLiteral("Completato")));
    EXPECT_EQ(rowCodes(*w->Rows()), QStringLiteral("ART1x3 ART2x1"));
    EXPECT_EQ(data->db().conn().path(), file());

    boxes->answer(core::kAnswerYes);  // into the copy
    boxes->answer(core::kAnswerNo);   // no further order
    first = boxes->shown().size();
    w->cmdConfirm_Click();
    QApplication::processEvents();
    texts = shownSince(first);
    ASSERT_EQ(texts.size(), 2) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts[0].contains(QStringLiteral("Confermare l'ordine nella copia ?")));
    const QString copy = data->db().conn().path();
    ASSERT_NE(copy, file());
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("ORDINE CONFERMATO."))) << texts[1].toStdString();
    EXPECT_TRUE(texts[1].contains("\"" + QFileInfo(copy).fileName() + "\"")) << texts[1].toStdString();
    EXPECT_EQ(frmOrder::Instance(), nullptr);
    data.reset();
    EXPECT_EQ(StoredScalar(copy, "PRAGMA integrity_check"), QStringLiteral("ok"));
    EXPECT_EQ(ordersIn(copy), QStringLiteral("1/1, 2"));
    if (!atName.isEmpty()) {
        EXPECT_EQ(bytesOf(atName), GetParam() == Move::LogRemoved ? atNameBytes : olderBytes);
    }
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*spostato*")}).isEmpty());
}

// Annulla on a moved file: the order is dropped, and the agent learns where
// everything else went.
TEST_P(OrderMovedFileTest, CancelTellsWhereTheDataWent) {
    makeOlderCopy();
    frmOrder* w = orderWithRows();
    ASSERT_NE(w, nullptr);
    const QString atName = moveFile();
    boxes->answer(core::kAnswerYes);  // drop the order
    boxes->answer(core::kAnswerOk);   // where the data went
    boxes->answer(core::kAnswerNo);   // no new order
    w->cmdCancel_Click();
    QApplication::processEvents();
    EXPECT_EQ(frmOrder::Instance(), nullptr);
    const QString copy = data->db().conn().path();
    ASSERT_NE(copy, file());
    ASSERT_GE(boxes->shown().size(), 2u);
    const QString told = boxes->shown()[boxes->shown().size() - 2].text;
    EXPECT_TRUE(told.contains("\"" + QFileInfo(copy).fileName() + "\"")) << told.toStdString();
    data.reset();
    EXPECT_EQ(ordersIn(copy), QStringLiteral("0/0, 0"));
    EXPECT_EQ(StoredScalar(copy, "SELECT count(*) FROM Articoli WHERE Codice = 'ART1'"), QStringLiteral("1"));
    if (!atName.isEmpty()) {
        EXPECT_EQ(bytesOf(atName), GetParam() == Move::LogRemoved ? atNameBytes : olderBytes);
    }
}

// A move met between orders: "Nuovo Ordine" first copies everything and
// says where, then the order is written into the copy (no failure to repeat,
// no error box behind "Visualizzare dettagli ?"); so does an order opened
// for editing.
TEST_P(OrderMovedFileTest, AMoveBetweenOrdersIsToldAndTheNextOrderGoesIntoTheCopy) {
    makeOlderCopy();
    frmOrder* first = orderWithRows();
    ASSERT_NE(first, nullptr);
    boxes->answer(core::kAnswerNo);  // no further order
    first->cmdConfirm_Click();
    QApplication::processEvents();
    ASSERT_EQ(frmOrder::Instance(), nullptr);
    const QString atName = moveFile();

    size_t shown = boxes->shown().size();
    boxes->answer(core::kAnswerOk);  // where the data went
    frmOrder* w = startOrder("C2");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->HasOpenOrder());
    const QString copy = data->db().conn().path();
    ASSERT_NE(copy, file());
    QStringList texts = shownSince(shown);
    ASSERT_EQ(texts.size(), 1) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts[0].contains("\"" + QFileInfo(copy).fileName() + "\"")) << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains(QStringLiteral("al prossimo avvio proporrà di usarla")))
        << texts[0].toStdString();
    EXPECT_FALSE(texts[0].contains(QStringLiteral("Impossibile aggiungere"))) << texts[0].toStdString();

    w->AddElementByCode(QStringLiteral("ART4"));
    boxes->answer(core::kAnswerNo);
    w->cmdConfirm_Click();
    QApplication::processEvents();
    EXPECT_EQ(boxes->lastText(), QStringLiteral("ORDINE CONFERMATO.\r\rInserire un altro ordine ?"));
    EXPECT_EQ(ordersIn(copy), QStringLiteral("2/2, 3"));

    // The first order, opened again, is the copy's.
    auto view = data->db().OpenDataSource(QStringLiteral("Ordini"), QStringLiteral("Completato"));
    view->RowFirst();
    shown = boxes->shown().size();
    frmOrder* e = frmOrder::Edit_Ordine(&owner, view);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(shownSince(shown).size(), 0u);
    EXPECT_EQ(data->db().conn().path(), copy);
    e->cmdCancel_Click();
    QApplication::processEvents();
    data.reset();
    EXPECT_EQ(StoredScalar(copy, "PRAGMA integrity_check"), QStringLiteral("ok"));
    if (!atName.isEmpty() && GetParam() != Move::LogRemoved) {
        EXPECT_EQ(bytesOf(atName), olderBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Moves, OrderMovedFileTest,
                         ::testing::Values(Move::Unlinked, Move::ReplacedByOlderCopy, Move::FolderRemoved,
                                           Move::LogRemoved),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Move::Unlinked:
                                     return std::string("Unlinked");
                                 case Move::ReplacedByOlderCopy:
                                     return std::string("ReplacedByOlderCopy");
                                 case Move::FolderRemoved:
                                     return std::string("FolderRemoved");
                                 case Move::LogRemoved:
                                     return std::string("LogRemoved");
                             }
                             return std::string();
                         });
