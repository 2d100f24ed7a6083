/*
 * Tests how ReadConfiguration and SaveConfiguration move the run context to and from the
 * Configuration section of the settings store, and how AppTitleText builds the window title. The
 * fixture points the settings root and the data directory into a temporary directory and copies
 * the run context so it can be put back. Each test then writes raw keys or run-context fields,
 * calls the read or save functions, and checks the other side. A further case fills a small disk
 * to show that a save that cannot finish leaves what was stored before.
 */
#include "core/Prompt.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "startup/HeadOfficeLogin.h"
#include "startup/RunContext.h"
#include "startup/modGlobal.h"
#include "support/SmallDisk.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace {

class Configuration : public ::testing::Test {
  protected:
    // Every test keeps settings and data in its own temporary directory and copies the run context
    // so TearDown can put it back.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        platform::SettingsStore::setRootDir(dir.filePath("config"));
        platform::setDataDirOverride(dir.filePath("data"));
        saved = startup::runContext();
    }
    // Clears the overrides and the software name so later tests see the normal locations.
    void TearDown() override {
        startup::runContext() = saved;
        platform::SettingsStore::setRootDir(QString());
        platform::setDataDirOverride(QString());
        core::setSoftwareName(QString());
    }
    static QString stored(const char* key) {
        return platform::SettingsStore::get(platform::appName(), "Configuration", key, "<none>");
    }
    static void store(const char* key, const QString& value) {
        platform::SettingsStore::save(platform::appName(), "Configuration", key, value);
    }

    QTemporaryDir dir;
    startup::RunContext saved;
};

TEST_F(Configuration, EmptyStoreGivesTheDefaults) {
    startup::RunContext& g = startup::runContext();
    g.codeAgente = "X";
    g.codePostazione = 7;
    g.defaultCodiceIva = "Z";
    g.valoreArrotondamento = 3;
    g.arrotondaInEccesso = 0;
    // The preset values are all replaced: an empty store gives the data directory as root, no
    // agent, workstation 0, IVA20, rounding value 0 and round-up on as -1.
    startup::ReadConfiguration();
    EXPECT_EQ(g.rootDir, platform::dataDir());
    EXPECT_EQ(g.codeAgente, "");
    EXPECT_EQ(g.codePostazione, 0);
    EXPECT_EQ(g.defaultCodiceIva, "IVA20");
    EXPECT_EQ(g.valoreArrotondamento, 0.0);
    EXPECT_EQ(g.arrotondaInEccesso, -1.0);
}

TEST_F(Configuration, RoundUpFlagIsReadLenientlyAndWrittenAsMinusOneOrZero) {
    struct Case {
        const char* text;
        double expected;
        const char* written;
    };
    // Only the no, false and zero words, in any case and with spaces around, read as 0; anything
    // else, even an empty text or False., reads as -1, and a save writes -1 or 0.
    for (const Case c : {Case{"No", 0, "0"}, Case{"Falso", 0, "0"}, Case{"FALSE", 0, "0"},
                         Case{" 0 ", 0, "0"}, Case{"no", 0, "0"}, Case{"True", -1, "-1"},
                         Case{"-1", -1, "-1"}, Case{"", -1, "-1"}, Case{"False.", -1, "-1"}}) {
        store("ArrotondaInEccesso", c.text);
        startup::ReadConfiguration();
        EXPECT_EQ(startup::runContext().arrotondaInEccesso, c.expected) << c.text;
        ASSERT_TRUE(startup::SaveConfiguration());
        EXPECT_EQ(stored("ArrotondaInEccesso"), c.written) << c.text;
    }
}

TEST_F(Configuration, SavedValuesReadBack) {
    startup::RunContext& g = startup::runContext();
    g.rootDir = dir.filePath("work");
    g.codeAgente = "A01";
    g.codePostazione = 12;
    g.defaultCodiceIva = "IVA22";
    g.valoreArrotondamento = 0.5;
    g.arrotondaInEccesso = 0;
    ASSERT_TRUE(startup::SaveConfiguration());
    EXPECT_EQ(stored("Code_Postazione"), "12");
    // The decimal separator is stored as a comma.
    EXPECT_EQ(stored("ValoreArrotondamento"), "0,5");

    // Cleared so the values checked below can only come from the store.
    g = startup::RunContext();
    startup::ReadConfiguration();
    EXPECT_EQ(g.rootDir, dir.filePath("work"));
    EXPECT_EQ(g.codeAgente, "A01");
    EXPECT_EQ(g.codePostazione, 12);
    EXPECT_EQ(g.defaultCodiceIva, "IVA22");
    EXPECT_EQ(g.valoreArrotondamento, 0.5);
    EXPECT_EQ(g.arrotondaInEccesso, 0.0);
}

TEST_F(Configuration, WorkstationOutsideOneHexDigitCountsAsZero) {
    // Numbers above 15, negatives, words and fractions all read as 0; surrounding spaces are
    // trimmed, so " 15 " gives 15.
    for (const char* text : {"16", "-1", "abc", "3.5"}) {
        store("Code_Postazione", text);
        startup::ReadConfiguration();
        EXPECT_EQ(startup::runContext().codePostazione, 0) << text;
    }
    store("Code_Postazione", " 15 ");
    startup::ReadConfiguration();
    EXPECT_EQ(startup::runContext().codePostazione, 15);
}

// The settings folder's disk is full: neither the configuration nor the
// login to head office is stored in part, and the run reads what is stored.
TEST_F(Configuration, NothingIsStoredInPartOnAFullDisk) {
    // A 1 MiB disk holds the settings; the first save and login succeed before it is filled.
    testsupport::SmallDisk disk(1024 * 1024);
    ASSERT_TRUE(disk.isMounted());
    platform::SettingsStore::setRootDir(disk.path());
    startup::runContext().codeAgente = "A01";
    ASSERT_TRUE(startup::SaveConfiguration());
    const startup::HeadOfficeLogin login{"https://sede.example", "mario", "segreta"};
    ASSERT_TRUE(startup::SaveHeadOfficeLogin("A01", login));

    disk.fill();
    startup::ConfigurationValues values = startup::ConfigurationOfRun();
    values.codeAgente = "B02";
    values.codePostazione = 9;
    QString error;
    // The failed save names the file it could not write and leaves the earlier values, workstation
    // 0 from the first save included.
    EXPECT_FALSE(startup::SaveConfiguration(values, &error));
    EXPECT_TRUE(error.startsWith("Impossibile salvare le impostazioni nel file")) << error.toStdString();
    EXPECT_EQ(stored("Code_Agente"), "A01");
    EXPECT_EQ(stored("Code_Postazione"), "0");
    // The login save fails too, and reading returns the first login unchanged.
    EXPECT_FALSE(startup::SaveHeadOfficeLogin("A01", {"https://altra.example", "luigi", "nuova"}));
    const startup::HeadOfficeLogin back = startup::ReadHeadOfficeLogin("A01");
    EXPECT_EQ(back.origin, login.origin);
    EXPECT_EQ(back.user, login.user);
    EXPECT_EQ(back.password, login.password);
}

TEST_F(Configuration, CaptionShortAndLongForm) {
    core::setSoftwareName("Zelt Order");
    startup::runContext().codeAgente = "";
    // With no agent the short form is the software name alone; with one it adds the agent code
    // after two spaces.
    EXPECT_EQ(startup::AppTitleText(true), "Zelt Order");
    startup::runContext().codeAgente = "DEMO";
    EXPECT_EQ(startup::AppTitleText(true), "Zelt Order  (Codice Agente DEMO)");
    // The long form adds the data date with two-digit day and month, then the software version.
    const QString full = startup::AppTitleText(false, "5/3/2026");
    EXPECT_TRUE(
        full.startsWith("Zelt Order  (Codice Agente DEMO) - Dati aggiornati al 05/03/2026"
                        " - Versione software: "))
        << full.toStdString();
    // A text that is no date is shown as it is.
    EXPECT_TRUE(startup::AppTitleText(false, "mai").contains(" - Dati aggiornati al mai - "));
}

}  // namespace
