/*
 * These tests check the lookup helpers (FillLookupList, GetLookupCode, GetDataSet) and
 * ExportBrowserToHtml against a temporary agent database holding one test-defined table,
 * "Articoli". The Lookup fixture opens that database, points runContext().database at it (which is
 * how the helpers find it) and seeds 26 rows, each chosen for one case. HtmlExport builds on it:
 * it sends the data folder to a temporary directory, records opened files instead of launching a
 * browser, and opens a data source over codes matching 'A0*'. Message boxes are answered from a
 * script queued before each call, in the order they appear.
 */
#include "startup/ui/modZeltFormUtility.h"

#include "core/AppError.h"
#include "datalib/DataSet.h"
#include "datalib/DataSource.h"
#include "datalib/Database.h"
#include "datalib/Definitions.h"
#include "datalib/Interfaces.h"
#include "platform/Paths.h"
#include "platform/Shell.h"
#include "platform/ui/MessageBox.h"
#include "startup/RunContext.h"
#include "startup/ui/frmMessage.h"
#include "support/AgentDatabase.h"
#include "support/SmallDisk.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace startup;

namespace {

// Serves both as the table's definition and, because DefineDefaultData hands back this object, as
// the data hook whose OnSelect narrows every selection made on the table.
class Articoli : public datalib::itfDefTable, public datalib::itfSetData {
  public:
    QString TableName() const override { return QStringLiteral("Articoli"); }
    void DefineIdentity(datalib::TableIdentity&) override {}
    void DefineStructure(datalib::ColumnCollection& c, datalib::KeyCollection& k,
                         datalib::ReferenceCollection&) override {
        c.Add(QStringLiteral("Codice"), datalib::coltype::Text, 32);
        c.Add(QStringLiteral("Descrizione"), datalib::coltype::Text, 64);
        c.Add(QStringLiteral("Disabilitato"), datalib::coltype::Boolean);
        k.Add(QStringLiteral("Codice"), true);
    }
    void DefineDefaultData(datalib::itfSetData*& sink) override { sink = this; }
    // The table's own selection: the row "NASCOSTO" is never offered.
    void OnSelect(datalib::DataSource& ds) override {
        const QString own = QStringLiteral("Codice<>'NASCOSTO'");
        // A caller's filter is kept and parenthesised. For example, "Not Disabilitato" becomes
        // "(Not Disabilitato) AND Codice<>'NASCOSTO'", so an OR inside the caller's filter cannot
        // widen the result past the table's own condition.
        ds.SetFilter(ds.Filter().isEmpty() ? own : QStringLiteral("(%1) AND %2").arg(ds.Filter(), own));
    }
};

// Registers only Articoli. The fixture keeps it as a member because AgentDatabase requires the
// definition to outlive every reopen.
class Definition : public datalib::itfDefDatabase {
  public:
    void Define(datalib::TableRegistry& registry) override {
        registry.RegisterTable(std::make_shared<Articoli>());
    }
};

class Lookup : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::AgentDatabase::Options o;
        o.definition = &definition_;
        o.application = QStringLiteral("zelt");
        data_ = std::make_unique<testsupport::AgentDatabase>(o);
        // Any question the library asks without a queued answer is answered No.
        data_->sink().yesWhenEmpty = false;  // the library's questions answered No
        db_ = data_->dbPtr();
        // The helpers under test reach the database only through the run context;
        // UnknownColumnOrTable relies on this when it clears it.
        runContext().database = db_;
        auto rows = db_->OpenDataSource(QStringLiteral("Articoli"));
        const auto add = [&](const QString& code, const QString& text, bool disabled = false) {
            rows->InsertFromPairs({QStringLiteral("Codice"), code, QStringLiteral("Descrizione"), text,
                                   QStringLiteral("Disabilitato"), disabled});
        };
        // Twenty codes A01..A20, padded to two digits (7 gives "A07"), so the prefix "A" matches
        // more rows than the fifteen a lookup shows.
        for (int i = 1; i <= 20; ++i)
            add(QStringLiteral("A%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Articolo %1").arg(i));
        // The rows below each serve one case. Three codes contain "0123" away from the start, and
        // one of them is disabled; one code has an apostrophe, one a carriage return, and
        // "NASCOSTO" is removed by OnSelect.
        add(QStringLiteral("X0123Y"), QStringLiteral("Vite"));
        add(QStringLiteral("Z0123W"), QStringLiteral("Bullone fuori produzione"), true);
        add(QStringLiteral("L'ALBERO"), QStringLiteral("Pianta"));
        add(QStringLiteral("RIGA1\rRIGA2"), QStringLiteral("Su due righe"));
        add(QStringLiteral("NASCOSTO"), QStringLiteral("Non si vede"));
        add(QStringLiteral("N0123"), QStringLiteral("Visibile"));
    }
    // The run context is cleared first so that it no longer holds the database when AgentDatabase
    // closes its engine.
    void TearDown() override {
        runContext().database.reset();
        db_.reset();
        data_.reset();
    }
    QStringList entries() const {
        QStringList all;
        for (int i = 0; i < list_.count(); ++i) all << list_.item(i)->text();
        return all;
    }

    Definition definition_;
    std::unique_ptr<testsupport::AgentDatabase> data_;
    std::shared_ptr<datalib::Database> db_;
    // A member, so entries stay between calls within one test;
    // TypedTextIsAValueAndCodesShowTheirFirstLine relies on this.
    QListWidget list_;
};

// Lowercase "a" matches all twenty A codes, so the prefix match ignores case. Fifteen entries plus
// the " ... " marker give 16, and each entry reads "code - description" because a description
// column is passed.
TEST_F(Lookup, AtMostFifteenEntriesAndAMarker) {
    EXPECT_TRUE(FillLookupList(QStringLiteral("Articoli"), QStringLiteral("Codice"), QStringLiteral("a"),
                               &list_, QStringLiteral("Descrizione")));
    const QStringList shown = entries();
    ASSERT_EQ(shown.size(), 16);
    EXPECT_EQ(shown.front(), QStringLiteral("A01 - Articolo 1"));
    EXPECT_EQ(shown.back(), QStringLiteral(" ... "));
    // The code is recovered from the displayed entry.
    EXPECT_EQ(GetLookupCode(shown.front()), QStringLiteral("A01"));
}

// Three characters allow only the prefix pass, which finds nothing. With four characters a
// containment pass runs; the caller's filter removes Z0123W, and with no description column the
// entries are bare codes.
TEST_F(Lookup, SecondPassOnlyFromFourCharactersWithEveryFilterKept) {
    // Nothing begins with "012": fewer than 4 characters, no second pass.
    EXPECT_FALSE(
        FillLookupList(QStringLiteral("Articoli"), QStringLiteral("Codice"), QStringLiteral("012"), &list_));
    EXPECT_EQ(list_.count(), 0);

    // "0123" is inside three codes; the caller's filter leaves out the
    // disabled one in this pass too.
    EXPECT_TRUE(FillLookupList(QStringLiteral("Articoli"), QStringLiteral("Codice"), QStringLiteral("0123"),
                               &list_, QString(), QStringLiteral("Not Disabilitato")));
    QStringList shown = entries();
    shown.sort();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("N0123"), QStringLiteral("X0123Y")}));

    // The table's own selection stays as well.
    list_.clear();
    // "NASCOSTO" exists, but OnSelect hides it, so nothing is found.
    EXPECT_FALSE(FillLookupList(QStringLiteral("Articoli"), QStringLiteral("Codice"),
                                QStringLiteral("NASCOSTO"), &list_));
}

// The apostrophe in "L'" is matched as a value and does not break the filter; a QComboBox works as
// a target as well.
TEST_F(Lookup, TypedTextIsAValueAndCodesShowTheirFirstLine) {
    QComboBox combo;
    EXPECT_TRUE(FillLookupList(QStringLiteral("Articoli"), QStringLiteral("Codice"), QStringLiteral("L'"),
                               &combo, QStringLiteral("Descrizione")));
    ASSERT_EQ(combo.count(), 1);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("L'ALBERO - Pianta"));

    EXPECT_TRUE(
        FillLookupList(QStringLiteral("Articoli"), QStringLiteral("Codice"), QStringLiteral("RIGA"), &list_));
    // "RIGA1\rRIGA2" is shown only up to the carriage return.
    EXPECT_EQ(entries(), QStringList{QStringLiteral("RIGA1")});
    // Existing entries count towards the fifteen and are never removed.
    EXPECT_TRUE(
        FillLookupList(QStringLiteral("Articoli"), QStringLiteral("Codice"), QStringLiteral("A"), &list_));
    // One existing entry, fourteen A codes and the marker make 16; the earlier entry stays first.
    EXPECT_EQ(list_.count(), 16);
    EXPECT_EQ(entries().front(), QStringLiteral("RIGA1"));
}

// An unknown column returns false and leaves the list untouched. An unknown table, or a run
// context without a database, makes GetDataSet throw AppError.
TEST_F(Lookup, UnknownColumnOrTable) {
    EXPECT_FALSE(
        FillLookupList(QStringLiteral("Articoli"), QStringLiteral("Manca"), QStringLiteral("A"), &list_));
    EXPECT_EQ(list_.count(), 0);
    EXPECT_THROW(GetDataSet(QStringLiteral("Inesistente")), core::AppError);
    runContext().database.reset();
    EXPECT_THROW(GetDataSet(QStringLiteral("Articoli")), core::AppError);
}

class HtmlExport : public Lookup {
  protected:
    void SetUp() override {
        Lookup::SetUp();
        platform::setDataDirOverride(dataDir_.path());
        platform::setOpenHandler([this](const QUrl& url) {
            opened_ << url.toLocalFile();
            return true;
        });
        rows_ = db_->OpenDataSource(QStringLiteral("Articoli"), QStringLiteral("Codice Like 'A0*'"),
                                    QStringLiteral("Codice"));
        parent_.show();
    }
    // The data source is released before Lookup::TearDown closes the database, and the global
    // handlers are reset so later tests do not write here.
    void TearDown() override {
        rows_.reset();
        platform::setOpenHandler(nullptr);
        platform::setDataDirOverride(QString());
        Lookup::TearDown();
    }
    QString file() const { return dataDir_.filePath(QStringLiteral("TableData.htm")); }
    QString written() const {
        QFile f(file());
        // An empty string when the file is missing, so the content checks fail instead of
        // erroring.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir dataDir_;
    QStringList opened_;
    std::shared_ptr<datalib::DataSource> rows_;
    QWidget parent_;
    // Tests queue answers with answer() and read back the boxes shown through shown().
    platform::ScriptedBoxes boxes_;
};

// The first box asks about reordering the fields; No keeps every column. Afterwards the progress
// form is closed, the parent is enabled again, and the page is opened exactly once.
TEST_F(HtmlExport, WritesTheTableAndOpensIt) {
    boxes_.answer(platform::kAnswerNo);
    QString fields;
    ExportBrowserToHtml(rows_.get(), &parent_, fields);
    ASSERT_GE(boxes_.shown().size(), 1u);
    EXPECT_EQ(boxes_.shown()[0].text,
              QStringLiteral("Vuoi modificare la sequenza dei campi per il browser ?"));
    const QString html = written();
    EXPECT_TRUE(html.contains(QStringLiteral("<table")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td>A09</td>")));
    EXPECT_FALSE(html.contains(QStringLiteral("A10")));
    EXPECT_EQ(opened_, QStringList{file()});
    EXPECT_FALSE(frmMessage::IsLoaded());
    EXPECT_TRUE(parent_.isEnabled());
}

// The first export, answered No, includes every column, Disabilitato among them.
TEST_F(HtmlExport, ColumnsChosenAndOrderedAndTheExportReplaced) {
    QString fields;
    boxes_.answer(platform::kAnswerNo);
    ExportBrowserToHtml(rows_.get(), &parent_, fields);
    ASSERT_TRUE(written().contains(QStringLiteral("<th>Disabilitato</th>")));

    boxes_.answer(platform::kAnswerYes);
    // ExportBrowserToHtml blocks in the modal field dialog; a zero-delay timer runs this body once
    // that dialog's event loop is running.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Esportazione HTML - Selezione Campi"));
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("lstFields"));
        const auto row = [list](const char* name) {
            return list->row(list->findItems(QLatin1String(name), Qt::MatchExactly).value(0));
        };
        list->item(row("Disabilitato"))->setCheckState(Qt::Unchecked);
        list->setCurrentRow(row("Descrizione"));
        // Moves the selected Descrizione one row up, above Codice.
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cmdUp")), Qt::LeftButton);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    ExportBrowserToHtml(rows_.get(), &parent_, fields);
    // The chosen order comes back in fields as a comma-separated list, so the next export can
    // reuse it.
    EXPECT_TRUE(fields.startsWith(QStringLiteral("Descrizione,Codice")));
    EXPECT_FALSE(fields.contains(QStringLiteral("Disabilitato")));
    const QString html = written();
    EXPECT_FALSE(html.contains(QStringLiteral("<th>Disabilitato</th>")));
    EXPECT_LT(html.indexOf(QStringLiteral("<th>Descrizione</th>")),
              html.indexOf(QStringLiteral("<th>Codice</th>")));
    // One page opened for each of the two exports.
    EXPECT_EQ(opened_.size(), 2);
}

// Closing the field dialog without OK writes no file and leaves the caller's field list unchanged.
TEST_F(HtmlExport, CancelledChoiceOrStopWritesNothing) {
    QString fields = QStringLiteral("Codice");
    boxes_.answer(platform::kAnswerYes);
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    ExportBrowserToHtml(rows_.get(), &parent_, fields);
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_EQ(fields, QStringLiteral("Codice"));

    // The operator stops the export: no file, no browser, no error shown.
    boxes_.clear();
    boxes_.answer(platform::kAnswerNo);   // keep the columns
    boxes_.answer(platform::kAnswerYes);  // confirm the stop
    // Pressing Stop on the progress form raises the second box, the confirmation, answered Yes.
    QTimer::singleShot(0, [] { QTest::mouseClick(frmMessage::instance()->cmdStop(), Qt::LeftButton); });
    ExportBrowserToHtml(rows_.get(), &parent_, fields);
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_TRUE(opened_.isEmpty());
    ASSERT_EQ(boxes_.shown().size(), 2u);
    EXPECT_EQ(boxes_.shown()[1].text, QStringLiteral("Confermi l'interruzione ?"));
    EXPECT_FALSE(frmMessage::IsLoaded());
}

// The data folder's disk is full: the page is not written (the one of the
// last export stays whole), nothing is opened or said to be exported, and
// the agent reads why, with the file's name.
TEST_F(HtmlExport, AFullDiskIsToldAndNothingIsOpened) {
    // A 1 MiB volume, so that filling it makes the second write fail.
    testsupport::SmallDisk disk(1024 * 1024);
    ASSERT_TRUE(disk.isMounted());
    platform::setDataDirOverride(disk.path());
    const QString page = disk.path() + QStringLiteral("/TableData.htm");
    QString fields;
    boxes_.answer(platform::kAnswerNo);
    ExportBrowserToHtml(rows_.get(), &parent_, fields);
    ASSERT_EQ(opened_, QStringList{page});
    QFile first(page);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray before = first.readAll();
    opened_.clear();

    disk.fill();
    boxes_.clear();
    boxes_.answer(platform::kAnswerNo);  // keep the columns
    boxes_.answer(platform::kAnswerNo);  // no details
    // The two No answers keep the columns and decline details. The export returns false and opens
    // nothing.
    EXPECT_FALSE(ExportBrowserToHtml(rows_.get(), &parent_, fields));
    EXPECT_TRUE(opened_.isEmpty());
    ASSERT_EQ(boxes_.shown().size(), 2u);
    EXPECT_EQ(boxes_.shown()[1].text,
              QStringLiteral("Esportazione dati non riuscita.\r\rImpossibile scrivere il "
                             "file \"%1\": Spazio su disco esaurito\r\rVisualizzare "
                             "dettagli ?")
                  .arg(page));
    QFile after(page);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // The page from the earlier export is unchanged byte for byte.
    EXPECT_EQ(after.readAll(), before);
    // Only the filler and the page remain, so the failed write leaves no temporary file behind.
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral(".filler"), QStringLiteral("TableData.htm")}));
    EXPECT_FALSE(frmMessage::IsLoaded());
}

// Only " - " separates; a bare hyphen, as in "A-01", stays part of the code. Text with no
// separator, including the marker and the empty string, comes back whole.
TEST(LookupCode, TextBeforeTheFirstSeparator) {
    const std::pair<const char*, const char*> cases[] = {
        {"A01 - Vite - inox", "A01"}, {"A01", "A01"}, {" ... ", " ... "}, {"A-01 - Vite", "A-01"}, {"", ""},
    };
    for (const auto& [entry, code] : cases)
        EXPECT_EQ(GetLookupCode(QString::fromUtf8(entry)), QString::fromUtf8(code)) << entry;
}

}  // namespace
