/*
 * Reads the run's configuration from the settings store into runContext() and writes it back in a
 * single saveAll. It also fills the branding from the open database's system parameters, falling
 * back on the installation's defaults, and builds the version text and the main window's caption.
 * ConfigurationOfRun copies runContext() into the struct that SaveConfiguration writes, so the
 * one-argument overload stores exactly what ReadConfiguration set or the run changed.
 * ReadBrandingParameters sets the software name that AppTitleText reads. ProgramVersionNumbers
 * relies on ProgramVersionText starting with "Version ".
 */
#include "startup/modGlobal.h"

#include "core/ItalianText.h"
#include "core/Prompt.h"
#include "datalib/Database.h"
#include "datalib/Engine.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "startup/Common.h"
#include "startup/OSWinUtil.h"
#include "startup/RunContext.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QLocale>

namespace startup {

namespace {

// Every key lives in kConfigurationSection of the application's settings; defaultValue is handed
// to the store along with the key.
QString readConfig(const char* key, const QString& defaultValue) {
    return platform::SettingsStore::get(platform::appName(), QLatin1String(kConfigurationSection),
                                        QLatin1String(key), defaultValue);
}

// The workstation is one hexadecimal digit of every order number: anything
// but 0 to 15 counts as 0.
std::int16_t readWorkstation(const QString& text) {
    bool ok = false;
    // The text is trimmed first, so " 7 " gives 7; "16" is out of range and "A" is not decimal, so
    // both give 0.
    const int n = text.trimmed().toInt(&ok);
    return (ok && n >= 0 && n <= 15) ? static_cast<std::int16_t>(n) : std::int16_t(0);
}

// A number as the store holds it (written with the Italian decimal comma);
// text that is no number counts as 0.
double readNumber(const QString& text) {
    try {
        // An empty result and a thrown AppError both give 0.0, so ReadConfiguration never fails on
        // this key.
        return core::italian::parseNumber(text).value_or(0.0);
    } catch (const core::AppError&) {
        return 0.0;
    }
}

// Branding defaults of the installation. When the edition logo is installed,
// the edition set applies, otherwise the generic one.
struct BrandingDefaults {
    QString startImage;
    QString logoImage;
    QString softwareName;
    QString registerName;
    QString onLineServicesURL;
};

BrandingDefaults brandingDefaults() {
    const QDir assets(platform::assetsDir());
    const QString editionLogo = assets.filePath(QStringLiteral("LogoEdizione.wmf"));
    if (FileExists(editionLogo))
        return {assets.filePath(QStringLiteral("start_04.jpg")), editionLogo, QStringLiteral("Zelt Order"),
                QStringLiteral("Edizione Agenti"),
                QStringLiteral("https://servizi.zeltorder.example/agenti/")};
    // The generic set has no register name, so RegisterName defaults to an empty string.
    return {assets.filePath(QStringLiteral("SplashAzienda.jpg")),
            assets.filePath(QStringLiteral("LogoAzienda.jpg")), QStringLiteral("Zelt Order"), QString(),
            QStringLiteral("https://servizi.zeltorder.example/")};
}

// Any std::exception from reading the parameter yields the default, so one unreadable parameter
// never stops the branding.
QString param(datalib::Database& db, const QString& name, const QString& defaultValue) {
    try {
        return db.GetSysParam(name, defaultValue);
    } catch (const std::exception&) {
        return defaultValue;
    }
}

}  // namespace

void ReadConfiguration() {
    RunContext& g = runContext();
    g.rootDir = readConfig("RootDir", platform::dataDir());
    // A RootDir stored as blanks falls back to the data folder as well, not only a missing key.
    if (g.rootDir.trimmed().isEmpty()) g.rootDir = platform::dataDir();
    g.codeAgente = readConfig("Code_Agente", QString());
    g.codePostazione = readWorkstation(readConfig("Code_Postazione", QStringLiteral("0")));
    g.defaultCodiceIva = readConfig("Default_CodiceIVA", QStringLiteral("IVA20"));
    g.valoreArrotondamento = readNumber(readConfig("ValoreArrotondamento", QStringLiteral("0")));
    // The flag is kept as a double: -1.0 for true and 0.0 for false, matching the struct's default
    // and the "-1"/"0" that SaveConfiguration writes.
    g.arrotondaInEccesso =
        StrToBoolean(readConfig("ArrotondaInEccesso", QStringLiteral("True"))) ? -1.0 : 0.0;
}

ConfigurationValues ConfigurationOfRun() {
    const RunContext& g = runContext();
    return {g.rootDir,          g.codeAgente,           g.codePostazione,
            g.defaultCodiceIva, g.valoreArrotondamento, g.arrotondaInEccesso};
}

bool SaveConfiguration(const ConfigurationValues& c, QString* error) {
    const QString section = QLatin1String(kConfigurationSection);
    const auto value = [&section](const char* key, const QString& text) {
        return platform::SettingsValue{section, QLatin1String(key), text};
    };
    // All six keys go in one saveAll call, which is what makes the write all or none.
    // ValoreArrotondamento is written with formatDouble, the Italian form that readNumber parses
    // back.
    if (!platform::SettingsStore::saveAll(
            platform::appName(),
            {value("RootDir", c.rootDir), value("Code_Agente", c.codeAgente),
             value("Code_Postazione", QString::number(c.codePostazione)),
             value("Default_CodiceIVA", c.defaultCodiceIva),
             value("ValoreArrotondamento", core::italian::formatDouble(c.valoreArrotondamento)),
             value("ArrotondaInEccesso",
                   c.arrotondaInEccesso != 0 ? QStringLiteral("-1") : QStringLiteral("0"))},
            error))
        return false;
    // This is reached only after the values were stored; on failure the data library keeps its
    // earlier documents folder.
    datalib::Application::SetDocumentsFolder(QDir(c.rootDir).filePath(QStringLiteral("Docs")));
    return true;
}

bool SaveConfiguration(QString* error) { return SaveConfiguration(ConfigurationOfRun(), error); }

void ReadBrandingParameters(datalib::Database& db) {
    RunContext& g = runContext();
    const BrandingDefaults d = brandingDefaults();
    g.startImagePath = param(db, QStringLiteral("StartImagePath"), d.startImage);
    g.logoImagePath = param(db, QStringLiteral("LogoImagePath"), d.logoImage);
    QString name = param(db, QStringLiteral("SoftwareName"), d.softwareName);
    g.registerName = param(db, QStringLiteral("RegisterName"), d.registerName);
    g.onLineServicesURL = param(db, QStringLiteral("OnLineServicesURL"), d.onLineServicesURL);
    // The installation's background, when it is installed; else none.
    QString background = QDir(platform::assetsDir()).filePath(QStringLiteral("sfondo_1600x1200.jpg"));
    if (!FileExists(background)) background.clear();
    g.backgroungImagePath = param(db, QStringLiteral("BackgroungImagePath"), background);
    // The paths are checked after the database parameters are read, so a parameter naming a
    // missing file also ends up empty; GetAbsolutePath resolves relative paths first.
    if (!FileExists(GetAbsolutePath(g.startImagePath))) g.startImagePath.clear();
    if (!FileExists(GetAbsolutePath(g.logoImagePath))) g.logoImagePath.clear();
    if (name.trimmed().isEmpty()) name = QStringLiteral("Zelt Order");
    core::setSoftwareName(name);
}

QString ProgramVersionText() {
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty()) version = QStringLiteral("1.0.0");
    const QStringList parts = version.split(QLatin1Char('.'));
    const QString major = parts.value(0, QStringLiteral("0"));
    const QString minor = parts.value(1, QStringLiteral("0"));
    // Four parts are major.minor.build.revision; three are major.minor.revision.
    const QString revision = parts.size() >= 4 ? parts.value(3) : parts.value(2, QStringLiteral("0"));
    return QStringLiteral("Version %1.%2.%3").arg(major, minor, revision);
}

// The prefix is cut off by its length, so "Version 1.5.14" gives "1.5.14".
QString ProgramVersionNumbers() { return ProgramVersionText().mid(QStringLiteral("Version ").size()); }

QString AppTitleText(bool bShort, const QString& dataAggiornamento) {
    const RunContext& g = runContext();
    QString title = core::softwareName();
    if (!g.codeAgente.isEmpty())
        title += QStringLiteral("  (Codice Agente ") + g.codeAgente + QLatin1Char(')');
    if (bShort) return title;
    QString date = dataAggiornamento;
    // A date that parses is reformatted; any other text, including empty, is shown as given.
    if (const auto parsed = core::italian::parseDate(date.trimmed()))
        date = core::italian::formatDateOnly(*parsed);
    return title + QStringLiteral(" - Dati aggiornati al ") + date +
           QStringLiteral(" - Versione software: ") + ProgramVersionNumbers();
}

}  // namespace startup
