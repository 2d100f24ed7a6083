// The quick search and the command button over a small table of their own.

#include "ItemsDb.h"
#include "controls/MubCommand.h"
#include "controls/MubShortSearch.h"
#include "controls/SearchDialogs.h"
#include "core/Variant.h"
#include "datalib/DataSource.h"
#include "datalib/Database.h"
#include "datalib/Definitions.h"
#include "datalib/Engine.h"
#include "platform/ui/MessageBox.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace controls;

namespace {

// Checks MubShortSearch, the quick search bound to a DataSource, and the MubCommand button. SetUp
// puts five articles, one disabled, into an ItemsDb and binds the search to a view that hides
// disabled rows and sorts by Codice. Searching moves that view's current row, while filtering and
// sorting re-query it; the tests read the result through codes() and ColValueStr. The
// complex-filter and combined-sort dialogs are filled through setSearchDialogHook instead of an
// operator, and TearDown clears the hook and unbinds the search before the view and the database
// are released.
class ShortSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        items = std::make_unique<controlstest::ItemsDb>();
        db = items->dbPtr();
        auto ds = db->OpenDataSource("Articoli");
        const struct {
            const char* code;
            const char* text;
            double price;
            bool off;
        } rows[] = {{"A1", "Vite", 1.5, false},
                    {"A2", "Bullone", 2, false},
                    {"A3", "Vite lunga", 3, false},
                    {"A4", "Dado", 2, false},
                    {"A5", "Vite corta", 4, true}};
        // Name and value pairs, one row each; A5 is disabled and so never appears in the view.
        for (const auto& r : rows)
            ds->InsertFromPairs({core::Variant(QStringLiteral("Codice")), core::Variant(QString(r.code)),
                                 core::Variant(QStringLiteral("Descrizione")), core::Variant(QString(r.text)),
                                 core::Variant(QStringLiteral("Prezzo")), core::Variant(r.price),
                                 core::Variant(QStringLiteral("Disabilitato")), core::Variant(r.off)});
        // This view's own filter and sort, NOT Disabilitato and Codice, are what CancelFilter and
        // CancelSort go back to.
        view = db->OpenDataSource("Articoli", "NOT Disabilitato", "Codice");
        search.Bind(view);
    }
    // Released in dependency order: the search lets go of the view before the view, the database
    // and the ItemsDb go.
    void TearDown() override {
        setSearchDialogHook({});
        std::shared_ptr<datalib::DataSource> none;
        search.Bind(none);
        view.reset();
        db.reset();
        items.reset();
    }
    // Reads the whole view by position, in its current order; ValueAt does not move the cursor.
    QStringList codes() {
        QStringList out;
        for (long i = 0; i < view->RowCount(); ++i)
            out << view->ValueAt(i, view->ColumnIndex("Codice")).toString();
        return out;
    }

    std::unique_ptr<controlstest::ItemsDb> items;
    std::shared_ptr<datalib::Database> db;
    std::shared_ptr<datalib::DataSource> view;
    MubShortSearch search;
};

}  // namespace

// SetSearchField matches the name in any letter case and keeps the column's own spelling.
// SearchNext(true) wraps past the last match back to A1, while SearchNext(false) stops at A3 and
// leaves the row. RowFound fires once for each success, three in all.
TEST_F(ShortSearchTest, FindsTheNextRowInTheGridsOrder) {
    EXPECT_EQ(search.SearchFields(),
              (QStringList{"Codice", "Descrizione", "Prezzo", "Disabilitato", "Stato"}));
    search.SetSearchField("descrizione");
    EXPECT_EQ(search.SearchField(), "Descrizione");
    search.SetSearchText("vite");
    QSignalSpy found(&search, &MubShortSearch::RowFound);
    ASSERT_TRUE(search.SearchFirst());
    EXPECT_EQ(view->ColValueStr("Codice"), "A1");
    ASSERT_TRUE(search.SearchNext(true));
    EXPECT_EQ(view->ColValueStr("Codice"), "A3");  // A5 is filtered out by the view
    EXPECT_FALSE(search.SearchNext(false));
    EXPECT_EQ(view->ColValueStr("Codice"), "A3");
    ASSERT_TRUE(search.SearchNext(true));  // round again
    EXPECT_EQ(view->ColValueStr("Codice"), "A1");
    EXPECT_EQ(found.count(), 3);
    search.SetSearchText("Zzz");
    // With no match anywhere, even the wrapping search returns false.
    EXPECT_FALSE(search.SearchNext(true));
}

// A search that finds nothing leaves the current row and says so (the
// control beeps); typing on after the first letter that misses says it once.
TEST_F(ShortSearchTest, ASearchThatFindsNothingSaysSo) {
    QSignalSpy missed(&search, &MubShortSearch::NothingFound);
    search.SetSearchField("Descrizione");
    search.SetSearchText("Dado");
    ASSERT_TRUE(search.SearchFirst());
    EXPECT_EQ(missed.count(), 0);

    search.SetSearchText(QString());
    // Vx matches no description, so NothingFound fires once and A4, the row found for Dado, stays
    // current.
    QTest::keyClicks(search.textBox(), "Vx");
    EXPECT_TRUE(QTest::qWaitFor([&] { return missed.count() == 1; })) << missed.count();
    EXPECT_EQ(view->ColValueStr("Codice"), "A4");
    // More letters after a miss are not reported again: after 400 ms the count is still 1.
    QTest::keyClicks(search.textBox(), "yz");
    QTest::qWait(400);
    EXPECT_EQ(missed.count(), 1);
    for (int i = 0; i < 3; ++i) QTest::keyClick(search.textBox(), Qt::Key_Backspace);  // "V" finds again
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->ColValueStr("Codice") == "A1"; }))
        << view->ColValueStr("Codice").toStdString();
    // A new miss after a hit is reported again.
    QTest::keyClicks(search.textBox(), "q");
    EXPECT_TRUE(QTest::qWaitFor([&] { return missed.count() == 2; })) << missed.count();

    search.SetSearchText("Zzz");
    // Direct calls report each miss, taking the count from 2 to 4, and the row stays A1.
    EXPECT_FALSE(search.SearchFirst());
    EXPECT_FALSE(search.SearchNext(true));
    EXPECT_EQ(missed.count(), 4);
    EXPECT_EQ(view->ColValueStr("Codice"), "A1");
}

// Each Filter call adds a condition on the search field on top of the view's own filter. Vi keeps
// A1 and A3, and price 3 then narrows them to A3. Text that is not a number, in a number field,
// gives one message and changes nothing.
TEST_F(ShortSearchTest, FiltersAndSortsOverTheViewsOwn) {
    search.SetSearchField("Descrizione");
    search.SetSearchText("Vi");
    ASSERT_TRUE(search.Filter());
    EXPECT_EQ(codes(), (QStringList{"A1", "A3"}));
    search.SetSearchField("Prezzo");
    search.SetSearchText("3");
    ASSERT_TRUE(search.Filter());  // a number field compares equal, both filters hold
    EXPECT_EQ(codes(), QStringList{"A3"});

    platform::ScriptedBoxes boxes;
    search.SetSearchText("tre");
    EXPECT_FALSE(search.Filter());  // not a number: a message, nothing changes
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(codes(), QStringList{"A3"});

    search.CancelFieldFilter();  // the price filter goes
    EXPECT_EQ(codes(), (QStringList{"A1", "A3"}));
    // Drops every filter the search added and keeps the view's own, so all four enabled rows
    // return.
    search.CancelFilter();
    EXPECT_EQ(view->Filter(), "NOT Disabilitato");
    EXPECT_EQ(codes(), (QStringList{"A1", "A2", "A3", "A4"}));

    search.SetSearchField("Descrizione");
    // Here false gives a descending sort: Vite lunga, Vite, Dado and Bullone give A3, A1, A4, A2.
    search.SortBySearchField(false);
    EXPECT_EQ(codes(), (QStringList{"A3", "A1", "A4", "A2"}));
    search.CancelSort();
    EXPECT_EQ(view->SortOrder(), "Codice");
}

TEST_F(ShortSearchTest, ComplexFilterAndCombinedSortDialogs) {
    // The hook receives each dialog and fills it in place of the operator. Price 2 or more, with
    // an E in the description, keeps Bullone (2) and Vite lunga (3); Vite at 1.5 and Dado fail.
    setSearchDialogHook([](QDialog& d) {
        auto* filter = qobject_cast<ComplexFilterDialog*>(&d);
        if (!filter) return false;
        filter->SetCondition(0, "Prezzo", 2, "2");       // >= 2
        filter->SetCondition(1, "Descrizione", 5, "E");  // contiene, any letter case
        return true;
    });
    ASSERT_TRUE(search.ComplexFilter());
    EXPECT_EQ(codes(), (QStringList{"A2", "A3"}));

    platform::ScriptedBoxes boxes;
    setSearchDialogHook([](QDialog& d) {
        qobject_cast<ComplexFilterDialog*>(&d)->SetCondition(0, "Prezzo", 5, "2");  // contiene on a number
        return true;
    });
    // A contains condition on a number column is refused with one message, and the earlier filter
    // stays.
    EXPECT_FALSE(search.ComplexFilter());
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(codes(), (QStringList{"A2", "A3"}));

    QString stored;
    // QueryDefaultSort supplies the default sort, and DefaultSortChanged receives the one to
    // store; setting handled marks each request as answered.
    QObject::connect(&search, &MubShortSearch::QueryDefaultSort, [](QString& c, bool& handled) {
        c = "Prezzo DESC,Codice";
        handled = true;
    });
    QObject::connect(&search, &MubShortSearch::DefaultSortChanged, [&](const QString& c, bool& handled) {
        stored = c;
        handled = true;
    });
    // The dialog loads the default, then replaces its second level with Descrizione. The result,
    // Prezzo DESC,Descrizione, is both stored and applied. With the complex filter still on, A3 at
    // price 3 comes before A2 at 2.
    setSearchDialogHook([](QDialog& d) {
        auto* sort = qobject_cast<CombinedSortDialog*>(&d);
        emit sort->defaultRequested();
        EXPECT_EQ(sort->Criterion(), "Prezzo DESC,Codice");
        sort->SetLevel(1, "Descrizione", false);
        emit sort->storeDefaultRequested();
        return true;
    });
    ASSERT_TRUE(search.CombinedSort());
    EXPECT_EQ(stored, "Prezzo DESC,Descrizione");
    EXPECT_EQ(view->SortOrder(), "Prezzo DESC,Descrizione");
    EXPECT_EQ(codes(), (QStringList{"A3", "A2"}));
}

// Return first searches the typed Dad and then fires InputReturned, so A4 is already current;
// ArrowDown hands the input back as well.
TEST_F(ShortSearchTest, EnterAndArrowDownHandTheInputBack) {
    QSignalSpy back(&search, &MubShortSearch::InputReturned);
    search.SetSearchField("Descrizione");
    QTest::keyClicks(search.textBox(), "Dad");
    QTest::keyClick(search.textBox(), Qt::Key_Return);
    ASSERT_EQ(back.count(), 1);
    EXPECT_EQ(view->ColValueStr("Codice"), "A4");  // typed text found before handing back
    QTest::keyClick(search.textBox(), Qt::Key_Down);
    EXPECT_EQ(back.count(), 2);
}

// Return on an enabled button clicks it as the mouse does, and the 200 ms waits give a queued
// click time to arrive before counting. Once disabled, neither Return nor the mouse adds a click.
TEST(MubCommand, ClicksByMouseAndEnterOnlyWhenEnabled) {
    MubCommand button("&Conferma");
    button.SetTag("x");
    EXPECT_EQ(button.Tag(), "x");
    EXPECT_EQ(button.Caption(), "&Conferma");
    QSignalSpy clicked(&button, &QPushButton::clicked);
    QTest::keyClick(&button, Qt::Key_Return);
    QTest::qWait(200);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 2);
    button.setEnabled(false);
    QTest::keyClick(&button, Qt::Key_Return);
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::qWait(200);
    EXPECT_EQ(clicked.count(), 2);
}
