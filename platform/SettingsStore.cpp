#include "platform/SettingsStore.h"

#include "platform/PrivateFiles.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace platform {

namespace {

QString& rootOverride() {
    static QString dir;
    return dir;
}

// Slashes would make QSettings nest groups; keep section and key names flat.
QString flat(QString name) {
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return name;
}

QString keyPath(const QString& section, const QString& key) {
    return flat(section) + QLatin1Char('/') + flat(key);
}

// File names may not hold path separators either.
QString fileNameOf(const QString& application) {
    QString name = flat(application.trimmed());
    if (name.isEmpty()) name = appName();
    return name + QStringLiteral(".ini");
}

}  // namespace

QString SettingsStore::rootDir() {
    if (!rootOverride().isEmpty()) return rootOverride();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Zelt Order");
}

void SettingsStore::setRootDir(const QString& dir) { rootOverride() = dir; }

QString SettingsStore::fileFor(const QString& application) {
    return QDir(rootDir()).filePath(fileNameOf(application));
}

QString SettingsStore::get(const QString& application, const QString& section, const QString& key,
                           const QString& defaultValue) {
    QSettings s(fileFor(application), QSettings::IniFormat);
    const QVariant v = s.value(keyPath(section, key));
    if (!v.isValid()) return defaultValue;
    // A value written by hand without quotes ("9600,n,8,1") comes back as a list.
    if (v.userType() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

bool SettingsStore::save(const QString& application, const QString& section, const QString& key,
                         const QString& value) {
    return saveAll(application, {SettingsValue{section, key, value}});
}

bool SettingsStore::saveAll(const QString& application, const QList<SettingsValue>& values, QString* error) {
    // The settings hold the agent's login: folder and files are the user's alone.
    makePrivatePath(rootDir());
    makePrivate(rootDir());
    const QString file = fileFor(application);
    createPrivateFile(file);
    makePrivate(file);
    QSettings s(file, QSettings::IniFormat);
    QList<QVariant> before;  // what the file holds (invalid: no such key)
    for (const SettingsValue& v : values) {
        before.append(s.value(keyPath(v.section, v.key)));
        s.setValue(keyPath(v.section, v.key), v.value);
    }
    s.sync();
    makePrivate(file);
    // The file is written aside and renamed in: its folder on the disk too,
    // so that what was saved stays saved after a power cut.
    if (s.status() == QSettings::NoError) {
        syncFolderOf(file);
        return true;
    }
    // Qt keeps in memory what it could not write, and would hand it to every
    // later reading of the run as if it were stored: what the file holds
    // goes back in its place.
    for (qsizetype i = values.size() - 1; i >= 0; --i) {
        const QString path = keyPath(values[i].section, values[i].key);
        if (before[i].isValid())
            s.setValue(path, before[i]);
        else
            s.remove(path);
    }
    s.sync();
    if (error)
        *error = QStringLiteral("Impossibile salvare le impostazioni nel file \"%1\".")
                     .arg(QDir::toNativeSeparators(file));
    return false;
}

bool SettingsStore::remove(const QString& application, const QString& section, const QString& key) {
    QSettings s(fileFor(application), QSettings::IniFormat);
    s.remove(key.isEmpty() ? flat(section) : keyPath(section, key));
    s.sync();
    if (s.status() != QSettings::NoError) return false;
    syncFolderOf(fileFor(application));
    return true;
}

}  // namespace platform
