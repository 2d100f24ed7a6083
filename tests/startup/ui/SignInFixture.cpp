/*
 * Gives sign-in tests an agent database of their own in a temporary folder, whose only table is
 * the operators' table "Utenti" defined here. The constructor points the data, settings and work
 * folders at `dir` and wires the main window link to this fixture's `db` and `engine`; the
 * destructor clears those shared settings again. `open()` creates the file or reopens it, and
 * `release()` closes it. The user helpers read and write rows of "Utenti", so they need `open()`
 * first.
 */
#include "SignInFixture.h"

#include "datalib/Definitions.h"
#include "datalib/Interfaces.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "startup/RunContext.h"
#include "startup/modDatabase.h"
#include "startup/ui/MainWindowLink.h"

#include <QDir>

namespace signintest {

namespace {

// The operators' table as the program defines it, with its two standard users.
class Utenti : public datalib::itfDefTable, public datalib::itfSetData {
  public:
    QString TableName() const override { return QStringLiteral("Utenti"); }
    void DefineIdentity(datalib::TableIdentity& id) override { id.SetFirstOption(1); }
    void DefineStructure(datalib::ColumnCollection& c, datalib::KeyCollection& k,
                         datalib::ReferenceCollection&) override {
        c.Add(QStringLiteral("Nome"), datalib::coltype::Code, 64);
        c.Add(QStringLiteral("Password"), datalib::coltype::Code, 32);
        // The last argument pairs each stored value with its label: -1 Interrogazione, 0 Solo
        // Ordini, 1 Amministrazione.
        c.Add(QStringLiteral("LivelloAccesso"), datalib::coltype::Integer, 0, 0, {}, 1, -100, -100, true, {},
              QStringLiteral("-1|Interrogazione|0|Solo Ordini|1|Amministrazione"));
        k.Add(QStringLiteral("Nome"), true);
    }
    void DefineDefaultData(datalib::itfSetData*& sink) override { sink = this; }
    void OnUpdatedTableStruct(datalib::DataSource& ds, double, double, bool& created) override {
        // The two standard users are added only when the table is first created, so reopening an
        // existing file keeps whatever a test changed.
        if (!created) return;
        ds.InsertFromPairs(
            {QStringLiteral("Nome"), QStringLiteral("Amministratore"), QStringLiteral("LivelloAccesso"), 1});
        ds.InsertFromPairs({QStringLiteral("Nome"), QStringLiteral("Operatore")});
    }
    // Every new row starts with an empty password and level 0, so "Operatore", inserted without a
    // level, ends up at 0.
    void OnNewRow(datalib::DataSource& ds) override {
        ds.SetColValue(QStringLiteral("Password"), QString());
        ds.SetColValue(QStringLiteral("LivelloAccesso"), 0);
    }
};

class Definition : public datalib::itfDefDatabase {
  public:
    void Define(datalib::TableRegistry& registry) override {
        registry.RegisterTable(std::make_shared<Utenti>());
    }
};

// A single static definition serves every `open()` and outlives each database that holds a pointer
// to it.
Definition& usersDefinition() {
    static Definition definition;
    return definition;
}

}  // namespace

SignInDb::SignInDb() {
    platform::setDataDirOverride(dir.filePath(QStringLiteral("data")));
    platform::SettingsStore::setRootDir(dir.filePath(QStringLiteral("settings")));
    QDir().mkpath(dir.filePath(QStringLiteral("work")));
    startup::RunContext& g = startup::runContext();
    g.rootDir = dir.filePath(QStringLiteral("work"));
    g.codeAgente = QStringLiteral("A01");
    g.codePostazione = 0;
    g.optionsOpen = false;
    file = dir.filePath(QStringLiteral("work/ZeltOrder_A01"));
    // Clears any operator signed in by an earlier test.
    startup::signedOperator() = {};

    startup::MainWindowLink& link = startup::mainWindowLink();
    link = {};
    // The lambdas capture `this` and read `db` and `engine` when called, so they follow every
    // later `open()` and `release()`.
    link.database = [this] { return db; };
    link.engine = [this] { return engine; };
    // Counts each request. If the engine refuses to close, it answers false and keeps the
    // database.
    link.releaseDatabase = [this] {
        ++releases;
        // As the main window's: a moved database the agent keeps open stays.
        if (engine && !engine->Close()) return false;
        release();
        return true;
    };
    link.databasePassword = [] { return kDbPassword; };
    // The program's definition, as a repair opens the repaired file with it.
    startup::SetDatabaseDefinition([this] {
        // Counts how many definitions the code under test asked for.
        ++definitionsMade;
        return std::make_unique<Definition>();
    });
}

SignInDb::~SignInDb() {
    release();
    startup::mainWindowLink() = {};
    startup::signedOperator() = {};
    startup::SetDatabaseDefinition({});
    platform::setDataDirOverride(QString());
    platform::SettingsStore::setRootDir(QString());
}

void SignInDb::open() {
    data.reset();
    testsupport::AgentDatabase::Options o;
    o.file = file;
    // The first call creates the file; later calls reopen it with its rows intact.
    o.create = !QFile::exists(file);
    o.password = kDbPassword;
    o.definition = &usersDefinition();
    o.withSink = false;
    data = std::make_unique<testsupport::AgentDatabase>(o);
    engine = &data->engine();
    db = data->dbPtr();
}

void SignInDb::release() {
    // Checks for a missing database, so it can run before `open()` or twice, as the destructor
    // does.
    if (db) db->Close();
    db.reset();
    data.reset();
    engine = nullptr;
}

void SignInDb::setUserValue(const QString& user, const QString& column, const core::Variant& value) {
    auto ds = db->OpenDataSource(QStringLiteral("Utenti"),
                                 QStringLiteral("Nome=") + db->FormatStringForQuery(user));
    ds->RowFirst();
    ds->SetColValue(column, value);
    ds->Save();
}

core::Variant SignInDb::userValue(const QString& user, const QString& column) {
    auto ds = db->OpenDataSource(QStringLiteral("Utenti"),
                                 QStringLiteral("Nome=") + db->FormatStringForQuery(user));
    ds->RowFirst();
    return ds->ColValue(column);
}

void SignInDb::addUser(const QString& name, const core::Variant& level) {
    auto ds = db->OpenDataSource(QStringLiteral("Utenti"));
    ds->InsertFromPairs({QStringLiteral("Nome"), name, QStringLiteral("LivelloAccesso"), level});
}

void SignInDb::deleteAllUsers() {
    auto ds = db->OpenDataSource(QStringLiteral("Utenti"));
    ds->DeleteAll();
}

}  // namespace signintest
