/*
 * Exercises startup::InitDatabase and startup::CopyInstallationArchive against a temporary work
 * folder prepared by the StartupEnv fixture. Each case first sets the run context (agent code,
 * station, root folder), builds archives with makeArchive, and queues message-box answers in
 * platform::ScriptedBoxes in the order the boxes will appear. A FakeHost supplies first-run values
 * and records whether the start ended or the options were shown. The case then checks the return
 * value, the boxes' texts and styles, the run context, the stored settings and system parameters,
 * and which files are left on disk. When InitDatabase runs again in the same case, ReleaseEngine
 * is called between the runs.
 */
#include "StartupFixture.h"

#include "core/Clock.h"
#include "startup/Common.h"
#include "startup/DatabaseFiles.h"
#include "startup/ui/frmMessage.h"
#include "support/RawSqlite.h"

#include <QFile>
#include <QPushButton>
#include <QTimer>

namespace {

using apptest::FakeHost;
using apptest::StartupEnv;

// Fixture that adds a call to InitDatabase with the shared arguments and a way to count
// workstation rows.
class InitDatabase : public StartupEnv {
  protected:
    // Reads the agent code from the run context at call time, so each case must set codeAgente
    // before it calls init.
    bool init(FakeHost& host) {
        return startup::InitDatabase(startup::runContext().codeAgente, nullptr, false, host);
    }

    // Counts the PostazioniAgenti rows whose Progressivo matches the station; for example, station
    // 3 gives the filter "Progressivo = 3". The cases expect exactly one row after a successful
    // start.
    static long stationRows(datalib::Database& db, int station) {
        auto rows = db.OpenDataSource("PostazioniAgenti", "Progressivo = " + QString::number(station));
        return rows->RowCount();
    }
};

// First start with no agent code: the first-run values supply agent A1, station 3, the
// installation folder and the URL, and one Yes picks the archive found in that folder.
TEST_F(InitDatabase, FreshWorkFolderIsPreparedFromTheInstallationFolder) {
    const QString install = dir.filePath("install");
    makeArchive(install + "/ClientDBs/OrdiniAgente_A1", {"A1"});
    startup::runContext().codeAgente = "";
    // A new installation makes its work folder.
    startup::runContext().rootDir = dir.filePath("nuova/cartella");
    FakeHost host;
    // The fields are in this order: agent code, station, installation folder, services URL, as the
    // assertions below confirm one by one.
    host.firstRun = startup::FirstRunValues{"A1", 3, install, "https://sede.example/"};
    platform::ScriptedBoxes boxes;
    boxes.answer(platform::kAnswerYes);  // take the archive from the installation folder

    // On failure, the streamed text shows the last box so the reason is visible.
    ASSERT_TRUE(init(host)) << boxes.lastText().toStdString();
    EXPECT_TRUE(startup::IsDatabaseOpen());
    ASSERT_FALSE(boxes.shown().empty());
    // Only the start of the text is compared, because the question goes on after the opening
    // parenthesis.
    EXPECT_TRUE(boxes.shown().front().text.startsWith(
        "L'archivio locale risulta vuoto quindi è necessario inizializzarlo... \r\r"
        "Vuoi acquisire i dati iniziali dal disco ("));
    EXPECT_EQ(startup::runContext().codeAgente, "A1");
    EXPECT_EQ(startup::runContext().codePostazione, 3);
    // The settings hold text, so station 3 is read back as "3".
    EXPECT_EQ(platform::SettingsStore::get(platform::appName(), "Configuration", "Code_Agente"), "A1");
    EXPECT_EQ(platform::SettingsStore::get(platform::appName(), "Configuration", "Code_Postazione"), "3");
    datalib::Database& db = *startup::runContext().database;
    EXPECT_EQ(db.GetSysParam("CodiceAgente", ""), "A1");
    EXPECT_EQ(db.GetSysParam("CodicePostazione", ""), "3");
    EXPECT_EQ(db.GetSysParam("OnLineServicesURL", ""), "https://sede.example/");
    EXPECT_EQ(stationRows(db, 3), 1);
    // The archive ends up under the agent's name; the staging name ".preparazione" must be gone.
    EXPECT_TRUE(QFile::exists(work("ZeltOrder_A1")));
    EXPECT_FALSE(QFile::exists(work("ZeltOrder_A1.preparazione")));
    EXPECT_TRUE(QFile::exists(install + "/ClientDBs/OrdiniAgente_A1"));  // the source stays
}

// No archive is made in the installation folder, so the copy the Yes asks for has nothing to copy.
TEST_F(InitDatabase, FailedCopyLeavesNoFileAndEndsTheStart) {
    startup::runContext().codeAgente = "";
    FakeHost host;
    host.firstRun = startup::FirstRunValues{"A1", 0, dir.filePath("install"), ""};
    platform::ScriptedBoxes boxes;
    boxes.answer(platform::kAnswerYes);

    EXPECT_FALSE(init(host));
    // host.ended records that the start was ended, not merely that it failed.
    EXPECT_TRUE(host.ended);
    EXPECT_TRUE(boxes.lastText().startsWith("Copia da ")) << boxes.lastText().toStdString();
    EXPECT_TRUE(boxes.lastText().contains("OrdiniAgente_A1 non riuscita...\r\r"));
    EXPECT_FALSE(QFile::exists(work("ZeltOrder_A1")));
    EXPECT_FALSE(QFile::exists(work("ZeltOrder_A1.preparazione")));
    // The first-run agent code is not adopted when the start fails.
    EXPECT_EQ(startup::runContext().codeAgente, "");
}

// Two starts share one host: head office unreachable, then a download that inserts the agent row.
TEST_F(InitDatabase, DownloadFromHeadOfficeFillsTheNewAgentsFileAndRemovesItOnFailure) {
    startup::runContext().codeAgente = "";
    FakeHost host;
    host.firstRun = startup::FirstRunValues{"N7", 2, dir.filePath("install"), "https://sede.example/"};
    // The destructor puts back an empty receiver, even when an ASSERT leaves the scope early, so
    // later cases never see these lambdas.
    struct Reset {
        ~Reset() { startup::SetArchiveReceiver({}); }
    } reset;
    {
        // Head office cannot be reached.
        startup::SetArchiveReceiver(
            [](QWidget*, const QString&, const std::function<bool()>&) { return false; });
        platform::ScriptedBoxes boxes;
        // Answers are consumed in order: No to the installation-folder question, then Yes to the
        // head-office question.
        boxes.answer(platform::kAnswerNo);   // not from the installation folder
        boxes.answer(platform::kAnswerYes);  // from head office
        EXPECT_FALSE(init(host));
        EXPECT_TRUE(host.ended);
        EXPECT_EQ(
            boxes.shown().at(1).text,
            "Vuoi scaricare l'archivio dalla Sede ?\r\rNOTA: Durante questa operazione sarà attivata la "
            "connessione ad Internet.");
        EXPECT_FALSE(QFile::exists(work("ZeltOrder_N7")));
        // Also checks that no file was made under the empty agent code.
        EXPECT_FALSE(QFile::exists(work("ZeltOrder_")));
    }
    {
        QString urlSeen;
        // The receiver runs while the new database is already open: it writes the Agenti row for
        // the code it is given and returns what keep() decides.
        startup::SetArchiveReceiver([&](QWidget*, const QString& agent, const std::function<bool()>& keep) {
            datalib::Database& db = *startup::runContext().database;
            // Records the URL seen during the download, which shows that the first-run URL was
            // stored before the receiver ran.
            urlSeen = db.GetSysParam("OnLineServicesURL", "");
            db.OpenDataSource("Agenti")->InsertFromPairs({core::Variant("Codice"), core::Variant(agent),
                                                          core::Variant("RagioneSociale"),
                                                          core::Variant("N")});
            return keep();
        });
        // The host is reused, so its ended flag is cleared before the second start.
        host.ended = false;
        platform::ScriptedBoxes boxes;
        boxes.answer(platform::kAnswerNo);
        boxes.answer(platform::kAnswerYes);
        ASSERT_TRUE(init(host)) << boxes.lastText().toStdString();
        EXPECT_FALSE(host.ended);
        EXPECT_EQ(urlSeen, "https://sede.example/");
        EXPECT_EQ(startup::runContext().codeAgente, "N7");
        EXPECT_EQ(stationRows(*startup::runContext().database, 2), 1);
        EXPECT_TRUE(QFile::exists(work("ZeltOrder_N7")));
        EXPECT_FALSE(QFile::exists(work("ZeltOrder_")));
    }
}

// The installation archive is copied under a name of its own, checked (a
// database of ours, whole) and closed, and only then takes the agent's name;
// a stop, a failure or a file that is no database of ours leaves nothing.
TEST_F(InitDatabase, CopyGoesThroughANameOfItsOwnAndIsCheckedBeforeItTakesTheAgentsName) {
    const QString source = dir.filePath("OrdiniAgente_B");
    makeArchive(source, {"B"});
    // Large enough to be copied in several steps.
    inspect(source, [](datalib::Database& db) { db.SetSysParamLong("Riempitivo", QString(3 << 20, 'x')); });
    // Receives the reason each failing copy gives.
    QString why;
    ASSERT_TRUE(startup::CopyInstallationArchive(source, work("ZeltOrder_B"), &why)) << why.toStdString();
    // After success, neither the staging name nor any companion file of the final name may remain.
    EXPECT_FALSE(startup::AnyDatabaseFile(work("ZeltOrder_B.preparazione")));
    EXPECT_FALSE(startup::HasCompanions(work("ZeltOrder_B")));
    EXPECT_EQ(testsupport::StoredScalar(work("ZeltOrder_B"), "SELECT Codice FROM Agenti WHERE Codice = 'B'"),
              "B");

    // Stopped by the operator half-way: nothing stays.
    platform::ScriptedBoxes boxes;  // "Confermi l'interruzione ?" answered with its default, Yes
    startup::frmMessage::instance()->ShowMsg("Copia", nullptr);
    QTimer::singleShot(0, [] { startup::frmMessage::instance()->cmdStop()->click(); });
    EXPECT_FALSE(startup::CopyInstallationArchive(source, work("ZeltOrder_C"), &why));
    // The progress window is unloaded so the later copies run without it.
    startup::frmMessage::Unload();
    EXPECT_EQ(why, "Copia interrotta dall'operatore.");
    EXPECT_FALSE(QFile::exists(work("ZeltOrder_C")));
    EXPECT_FALSE(startup::AnyDatabaseFile(work("ZeltOrder_C.preparazione")));

    // The name is taken by a folder: the copy goes, the folder stays.
    QDir().mkpath(work("ZeltOrder_D"));
    EXPECT_FALSE(startup::CopyInstallationArchive(source, work("ZeltOrder_D"), &why));
    EXPECT_FALSE(startup::AnyDatabaseFile(work("ZeltOrder_D.preparazione")));
    EXPECT_TRUE(QFileInfo(work("ZeltOrder_D")).isDir());

    // Bytes that are no database of ours never reach the agent's name; the
    // message names the file, not where it lies.
    const QString bytes = dir.filePath("OrdiniAgente_E");
    {
        QFile f(bytes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(64 * 1024, 'x'));
    }
    EXPECT_FALSE(startup::CopyInstallationArchive(bytes, work("ZeltOrder_E"), &why));
    EXPECT_TRUE(why.contains("\"OrdiniAgente_E\"")) << why.toStdString();
    // The reason must not contain the temporary folder path.
    EXPECT_FALSE(why.contains(dir.path())) << why.toStdString();
    EXPECT_FALSE(startup::AnyDatabaseFile(work("ZeltOrder_E")));
    EXPECT_FALSE(startup::AnyDatabaseFile(work("ZeltOrder_E.preparazione")));

    // The lambda, invoked on the spot, builds default options with only the file changed.
    testsupport::AgentDatabase other([&] {
        testsupport::AgentDatabase::Options o;  // another password: not ours
        o.file = dir.filePath("altro");
        return o;
    }());
    // Closed before the copy so the file is complete on disk.
    other.close();
    EXPECT_FALSE(startup::CopyInstallationArchive(dir.filePath("altro"), work("ZeltOrder_F"), &why));
    EXPECT_EQ(why, "Password del database \"altro\" non valida.");
    EXPECT_FALSE(startup::AnyDatabaseFile(work("ZeltOrder_F")));
}

// The archive holds agents A1 and B2, and its CodiceAgente parameter is B2, while the configured
// code is A1.
TEST_F(InitDatabase, DatabaseOfAnotherAgentAsksWithBothCodes) {
    makeArchive(work("ZeltOrder_A1"), {"A1", "B2"}, "B2");
    startup::runContext().codeAgente = "A1";
    FakeHost host;
    {
        platform::ScriptedBoxes boxes;
        // Refusing leads to a second, failure box, and the database stays closed.
        boxes.answer(platform::kAnswerNo);
        EXPECT_FALSE(init(host));
        ASSERT_EQ(boxes.shown().size(), 2u);
        EXPECT_EQ(boxes.shown()[0].text,
                  "Il codice dell'Agente impostato nel database (B2) non corrisponde a quello "
                  "configurato (A1), continuare ?");
        // A Yes/No question with an exclamation icon, where the second button (No) is the default.
        EXPECT_EQ(boxes.shown()[0].style,
                  platform::kYesNo | platform::kExclamation | platform::kDefaultButton2);
        EXPECT_TRUE(boxes.shown()[1].text.startsWith("Inizializzazione database fallita: \r\r"));
        EXPECT_TRUE(boxes.shown()[1].text.endsWith("Operazione annullata."));
        EXPECT_FALSE(startup::IsDatabaseOpen());
    }
    // After the refusal, the stored parameter is still B2.
    inspect(work("ZeltOrder_A1"),
            [](datalib::Database& db) { EXPECT_EQ(db.GetSysParam("CodiceAgente", ""), "B2"); });
    {
        platform::ScriptedBoxes boxes;
        // Accepting overwrites the parameter with the configured code.
        boxes.answer(platform::kAnswerYes);
        ASSERT_TRUE(init(host));
        EXPECT_EQ(startup::runContext().database->GetSysParam("CodiceAgente", ""), "A1");
    }
}

// The archive is made without a CodiceAgente value, so the configured code is written without any
// box.
TEST_F(InitDatabase, EmptyAgentParameterIsTakenOverWithoutAQuestion) {
    makeArchive(work("ZeltOrder_A1"), {"A1"});
    startup::runContext().codeAgente = "A1";
    FakeHost host;
    platform::ScriptedBoxes boxes;
    ASSERT_TRUE(init(host));
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(startup::runContext().database->GetSysParam("CodiceAgente", ""), "A1");
}

// Only agent B2 is in the archive while A1 is configured: the start fails with one critical OK
// box.
TEST_F(InitDatabase, MissingAgentRowFailsAndWritesNothing) {
    makeArchive(work("ZeltOrder_A1"), {"B2"});
    startup::runContext().codeAgente = "A1";
    FakeHost host;
    platform::ScriptedBoxes boxes;
    EXPECT_FALSE(init(host));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_TRUE(boxes.lastText().startsWith("Inizializzazione database fallita: \r\r"));
    EXPECT_TRUE(boxes.lastText().endsWith("I dati dell'Agente (A1) non sono presenti in archivio"));
    EXPECT_EQ(boxes.shown()[0].style, platform::kOkOnly | platform::kCritical);
    EXPECT_FALSE(startup::IsDatabaseOpen());
    // The engine is left unset when the start fails.
    EXPECT_EQ(startup::runContext().engine, nullptr);
    // Reopened afterwards, the file shows that neither the parameter nor a workstation row was
    // written.
    inspect(work("ZeltOrder_A1"), [](datalib::Database& db) {
        EXPECT_EQ(db.GetSysParam("CodiceAgente", ""), "");
        EXPECT_EQ(stationRows(db, 0), 0);
    });
}

// A start never opens what a start killed meanwhile left under the name of
// its own: it is removed with its companions, and the start goes on as for a
// missing file (the options). A database an earlier version marked as not
// finished ("AvvioIncompleto") is set aside, told, and never opened either.
TEST_F(InitDatabase, WhatAKilledStartLeftIsNeverOpened) {
    startup::runContext().codeAgente = "A1";
    makeArchive(work("ZeltOrder_A1.preparazione"), {"A1"});
    // Empty companion files beside the staging name, which must be removed together with it.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        QFile f(work("ZeltOrder_A1.preparazione") + suffix);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    {
        FakeHost host;
        platform::ScriptedBoxes boxes;
        EXPECT_FALSE(init(host));
        // The options are offered once, as when the file is missing, and init still returns false
        // with no box shown.
        EXPECT_EQ(host.optionsShown, 1);
        EXPECT_TRUE(boxes.shown().empty()) << boxes.lastText().toStdString();
        EXPECT_FALSE(startup::AnyDatabaseFile(work("ZeltOrder_A1.preparazione")));
    }

    makeArchive(work("ZeltOrder_A1"), {"A1"});
    inspect(work("ZeltOrder_A1"), [](datalib::Database& db) { db.SetSysParam("AvvioIncompleto", "1"); });
    // The marked file's bytes are kept to compare with the copy set aside.
    const QByteArray marked = testsupport::bytesOf(work("ZeltOrder_A1"));
    {
        FakeHost host;
        platform::ScriptedBoxes boxes;
        EXPECT_FALSE(init(host));
        EXPECT_EQ(host.optionsShown, 1);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_TRUE(
            boxes.shown()[0].text.startsWith("Il file \"ZeltOrder_A1\" è stato lasciato a metà da un "
                                             "avvio interrotto di una versione precedente"))
            << boxes.lastText().toStdString();
    }
    EXPECT_FALSE(startup::AnyDatabaseFile(work("ZeltOrder_A1")));
    // The marked file is moved to a name matching "ZeltOrder_A1.incompleto-*". Exactly one such
    // file must exist, holding the same bytes.
    const QStringList aside = QDir(startup::runContext().rootDir).entryList({"ZeltOrder_A1.incompleto-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(testsupport::bytesOf(work(aside[0])), marked);

    // A database without the mark, even one that fails the checks, stays.
    makeArchive(work("ZeltOrder_A1"), {"B2"});
    {
        FakeHost host;
        platform::ScriptedBoxes boxes;
        EXPECT_FALSE(init(host));
        EXPECT_TRUE(boxes.lastText().endsWith("I dati dell'Agente (A1) non sono presenti in archivio"));
        EXPECT_TRUE(QFile::exists(work("ZeltOrder_A1")));
    }
}

// A backup the agent made beside his file, named as Italians name one, is
// never taken for something of the program's: it stays, with its log.
TEST_F(InitDatabase, TheAgentsOwnCopyBesideTheFileStays) {
    startup::runContext().codeAgente = "A1";
    makeArchive(work("ZeltOrder_A1"), {"A1"});
    // A ".copia" file beside the agent's file, with a log, must come through the start unchanged.
    const QString copy = work("ZeltOrder_A1.copia");
    makeArchive(copy, {"A1"});
    {
        QFile log(copy + "-wal");
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write("il suo log");
    }
    const QByteArray copyBytes = testsupport::bytesOf(copy);
    FakeHost host;
    platform::ScriptedBoxes boxes;
    ASSERT_TRUE(init(host)) << boxes.lastText().toStdString();
    EXPECT_TRUE(boxes.shown().empty()) << boxes.lastText().toStdString();
    // The engine is released before the files are read back.
    startup::ReleaseEngine();
    EXPECT_EQ(testsupport::bytesOf(copy), copyBytes);
    EXPECT_EQ(testsupport::bytesOf(copy + "-wal"), "il suo log");
}

// The apostrophe appears in both the file name and the agent code; the start must succeed.
TEST_F(InitDatabase, AgentCodeWithAnApostropheIsAPlainCharacter) {
    makeArchive(work("ZeltOrder_D'A"), {"D'A"});
    startup::runContext().codeAgente = "D'A";
    FakeHost host;
    platform::ScriptedBoxes boxes;
    EXPECT_TRUE(init(host)) << boxes.lastText().toStdString();
}

TEST_F(InitDatabase, WorkstationIsRegisteredOnce) {
    makeArchive(work("ZeltOrder_A1"), {"A1"});
    startup::runContext().codeAgente = "A1";
    startup::runContext().codePostazione = 3;
    FakeHost host;
    platform::ScriptedBoxes boxes;
    // Two runs in a row. The second must find the station row the first made and add no other row.
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(init(host)) << boxes.lastText().toStdString();
        datalib::Database& db = *startup::runContext().database;
        EXPECT_EQ(stationRows(db, 3), 1) << "run " << run;
        auto row = db.OpenDataSource("PostazioniAgenti", "Progressivo = 3");
        row->RowFirst();
        EXPECT_EQ(row->ColValueStr("Descrizione"), "[ nuovo ]");
        EXPECT_EQ(db.GetSysParam("CodicePostazione", ""), "3");
        // Releases the engine so the next run opens the database from scratch.
        startup::ReleaseEngine();
    }
}

// DataUltimoAccesso is stored as dd/MM/yyyy and only moves forward.
TEST_F(InitDatabase, LastAccessIsNeverMovedBack) {
    makeArchive(work("ZeltOrder_A1"), {"A1"});
    startup::runContext().codeAgente = "A1";
    FakeHost host;
    platform::ScriptedBoxes boxes;
    {
        // At 23:59:30 on 10 May the stored date is "10/05/2026". A later start on 1 May leaves it
        // unchanged, and one on 11 May moves it to "11/05/2026".
        core::FixedClock clock(2026, 5, 10, 23, 59, 30);
        ASSERT_TRUE(init(host));
        EXPECT_EQ(startup::runContext().database->GetSysParam("DataUltimoAccesso", ""), "10/05/2026");
        startup::ReleaseEngine();
    }
    {
        core::FixedClock clock(2026, 5, 1);
        ASSERT_TRUE(init(host));
        EXPECT_EQ(startup::runContext().database->GetSysParam("DataUltimoAccesso", ""), "10/05/2026");
        startup::ReleaseEngine();
    }
    {
        core::FixedClock clock(2026, 5, 11);
        ASSERT_TRUE(init(host));
        EXPECT_EQ(startup::runContext().database->GetSysParam("DataUltimoAccesso", ""), "11/05/2026");
    }
}

// The agent code is set but there is no file: the options are offered once, no box is shown, no
// file is made, and init returns false.
TEST_F(InitDatabase, ConfiguredAgentWithoutFileOffersTheOptionsAndFailsQuietlyWhenCancelled) {
    startup::runContext().codeAgente = "A1";
    FakeHost host;
    platform::ScriptedBoxes boxes;
    EXPECT_FALSE(init(host));
    EXPECT_EQ(host.optionsShown, 1);
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_FALSE(QFile::exists(work("ZeltOrder_A1")));
}

}  // namespace
