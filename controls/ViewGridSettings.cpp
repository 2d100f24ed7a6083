/*
 * Keeps one INI section's grid layout (default sort, field sequence and column widths) in memory.
 * The constructor reads it once and WriteFile writes it back. The setters change only memory and
 * set changed_, and WriteFile touches the file only when changed_ is set, replacing the whole
 * section. Widths are looked up without regard to case: widths_ is keyed by the lowercased name,
 * while names_ keeps the spelling that is written back as the key.
 */
#include "controls/ViewGridSettings.h"

#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QSettings>

#include <utility>

namespace controls {

namespace {
const char* const kWidths = "Larghezze";
const char* const kDefaultSort = "OrdinamentoPredefinito";
const char* const kSequence = "SequenzaCampi";
}  // namespace

QString ViewGridSettings::DefaultFileName() {
    QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    // The fallback name is used when the executable's base name comes out empty.
    if (program.isEmpty()) program = QStringLiteral("zeltorder");
    return platform::dataFile(program + QStringLiteral(".INI"));
}

ViewGridSettings::ViewGridSettings(QString fileName, QString section)
    : file_(std::move(fileName)), section_(std::move(section)) {
    QSettings ini(file_, QSettings::IniFormat);
    ini.beginGroup(section_);
    defaultSort_ = ini.value(QLatin1String(kDefaultSort)).toString();
    fieldSequence_ = ini.value(QLatin1String(kSequence)).toString();
    ini.beginGroup(QLatin1String(kWidths));
    for (const QString& key : ini.childKeys()) {
        bool ok = false;
        const int w = ini.value(key).toInt(&ok);
        // Values that are not numbers or are not positive are skipped, so "Importo=0" or
        // "Importo=abc" yields no entry and ColumnWidth gives nullopt.
        if (!ok || w <= 0) continue;
        widths_.insert(key.toLower(), w);
        names_.insert(key.toLower(), key);
    }
}

std::optional<int> ViewGridSettings::ColumnWidth(const QString& field) const {
    const auto it = widths_.constFind(field.toLower());
    if (it == widths_.constEnd()) return std::nullopt;
    return *it;
}

void ViewGridSettings::SetColumnWidth(const QString& field, int twips) {
    if (field.isEmpty() || twips <= 0) return;
    const QString key = field.toLower();
    // value() gives 0 for a missing key, and twips is above 0, so a new column is always stored.
    // The same width given in another spelling returns here and keeps the old spelling.
    if (widths_.value(key) == twips) return;
    widths_.insert(key, twips);
    names_.insert(key, field);
    changed_ = true;
}

void ViewGridSettings::SetDefaultSort(const QString& criterion) {
    if (criterion == defaultSort_) return;
    defaultSort_ = criterion;
    changed_ = true;
}

void ViewGridSettings::SetFieldSequence(const QString& sequence) {
    if (sequence == fieldSequence_) return;
    fieldSequence_ = sequence;
    changed_ = true;
}

void ViewGridSettings::Reset() {
    // When both are already empty, changed_ is not set, so no write follows.
    if (widths_.isEmpty() && fieldSequence_.isEmpty()) return;
    widths_.clear();
    names_.clear();
    fieldSequence_.clear();
    changed_ = true;
}

bool ViewGridSettings::WriteFile(QString* error) {
    if (!changed_) return true;
    QSettings ini(file_, QSettings::IniFormat);
    // What the file holds of the section, put back in memory if the write
    // fails: Qt would hand what it could not write to the next reading of
    // the run as if it were stored.
    ini.beginGroup(section_);
    QList<std::pair<QString, QVariant>> before;
    // allKeys inside the group includes the width keys in their "Larghezze/..." form, so the
    // restore below rebuilds the subgroup too.
    for (const QString& key : ini.allKeys()) before.append({key, ini.value(key)});
    ini.endGroup();
    // Removing the section first drops widths and values that are no longer in memory.
    ini.remove(section_);
    ini.beginGroup(section_);
    if (!defaultSort_.isEmpty()) ini.setValue(QLatin1String(kDefaultSort), defaultSort_);
    if (!fieldSequence_.isEmpty()) ini.setValue(QLatin1String(kSequence), fieldSequence_);
    ini.beginGroup(QLatin1String(kWidths));
    for (auto it = widths_.constBegin(); it != widths_.constEnd(); ++it)
        ini.setValue(names_.value(it.key()), *it);
    ini.endGroup();
    ini.endGroup();
    ini.sync();
    if (ini.status() == QSettings::NoError) {
        changed_ = false;
        return true;
    }
    // The old section goes back in place of the failed one, and changed_ stays true so the next
    // WriteFile tries again.
    ini.remove(section_);
    ini.beginGroup(section_);
    for (const auto& [key, value] : before) ini.setValue(key, value);
    ini.endGroup();
    ini.sync();
    if (error)
        *error = QStringLiteral("Impossibile salvare le impostazioni della griglia nel file \"%1\".")
                     .arg(QDir::toNativeSeparators(file_));
    return false;
}

}  // namespace controls
