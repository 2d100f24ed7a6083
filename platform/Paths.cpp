/*
 * Finds the per-user data folder and the assets folder, each replaceable by an override held in a
 * function-local static, and makes private work folders under the data folder. A WorkFolder first
 * removes the folders beside it whose lock no living process holds, then makes a folder with a
 * unique name and locks it. Any failure leaves a cause, found by writing a probe file.
 * writeFileAtomically writes through FileWriter and keeps the old file unless every byte went and
 * the commit succeeded.
 */
#include "platform/Paths.h"

#include "platform/PrivateFiles.h"
#include "platform/SafeFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace platform {

namespace {

QString& dataOverride() {
    static QString dir;
    return dir;
}

QString& assetsOverride() {
    static QString dir;
    return dir;
}

}  // namespace

QString dataDir() {
    QString dir = dataOverride();
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
              QStringLiteral("/Zelt Order");
    // Made private on every call, the override included.
    makePrivatePath(dir);
    return dir;
}

QString assetsDir() {
    if (!assetsOverride().isEmpty()) return assetsOverride();
    // Installed layout: <prefix>/bin/zeltorder and <prefix>/share/zeltorder.
    const QString appDir = QCoreApplication::applicationDirPath();
    const QString installed = QDir(appDir).absoluteFilePath(QStringLiteral("../share/zeltorder"));
    // An application in <prefix>/bin finds <prefix>/share/zeltorder. Without that folder, the
    // executable's own folder serves.
    if (QFileInfo(installed).isDir()) return QDir::cleanPath(installed);
    return appDir;
}

QString dataFile(const QString& name) { return QDir(dataDir()).filePath(name); }

void setDataDirOverride(const QString& dir) { dataOverride() = dir; }

void setAssetsDirOverride(const QString& dir) { assetsOverride() = dir; }

namespace {

const QString kInUse = QStringLiteral("in-uso.lock");

// Removes the folders of `parent` that no living program holds.
void removeLeftovers(const QString& parent) {
    const QFileInfoList folders = QDir(parent).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& folder : folders) {
        const QString lockFile = QDir(folder.absoluteFilePath()).filePath(kInUse);
        // A folder just made, whose owner has not locked it yet.
        if (!QFileInfo::exists(lockFile) && folder.lastModified().secsTo(QDateTime::currentDateTime()) < 60)
            continue;
        QLockFile lock(lockFile);
        // Only a dead owner makes a lock stale, never its age.
        lock.setStaleLockTime(0);
        // tryLock fails only while a living process holds the lock. A missing lock file is made
        // and removed again by unlock, so the folder goes.
        if (!lock.tryLock(0)) continue;
        lock.unlock();
        QDir(folder.absoluteFilePath()).removeRecursively();
    }
}

// Why nothing can be made in `folder` (or in the nearest folder above it
// that is there), as the system answers a small file written there.
QString whyNothingIsMadeIn(QString folder) {
    // Climbs to the nearest folder that exists. It stops at the root, whose absolutePath is
    // itself.
    for (QString up; !QFileInfo(folder).isDir() && (up = QFileInfo(folder).absolutePath()) != folder;)
        folder = up;
    FileWriter probe(QDir(folder).filePath(QStringLiteral("prova-spazio")));
    // The probe file is removed when the writer ends. If it went in, the failure had a cause the
    // system does not name.
    if (probe.open() && probe.write("0", 1) == 1 && probe.finishWriting())
        return QStringLiteral("errore imprevisto del sistema");
    return fileErrorCause(probe.failureNumber());
}

}  // namespace

WorkFolder::WorkFolder(const QString& purpose) {
    const QString parent = QDir(dataDir()).filePath(purpose);
    QDir().mkpath(parent);
    removeLeftovers(parent);
    dir_ = std::make_unique<QTemporaryDir>(QDir(parent).filePath(QStringLiteral("XXXXXX")));
    if (!dir_->isValid()) {
        failure_ = whyNothingIsMadeIn(parent);
        return;
    }
    lock_ = std::make_unique<QLockFile>(dir_->filePath(kInUse));
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        lock_.reset();
        failure_ = whyNothingIsMadeIn(dir_->path());
    }
}

WorkFolder::~WorkFolder() {
    // Unlocked before the temporary folder that holds the lock file is removed.
    if (lock_) lock_->unlock();
    lock_.reset();
    dir_.reset();
}

bool WorkFolder::isValid() const { return dir_ && dir_->isValid() && lock_; }

QString WorkFolder::path() const { return dir_ ? dir_->path() : QString(); }

QString WorkFolder::filePath(const QString& name) const { return dir_ ? dir_->filePath(name) : QString(); }

bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error) {
    FileWriter file(path);
    // A short write fails here, before commit can replace the target.
    if (file.open() && file.write(data) == data.size() && file.commit()) return true;
    if (error) *error = file.failure();
    return false;
}

}  // namespace platform
