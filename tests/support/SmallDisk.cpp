#include "SmallDisk.h"

#include <gtest/gtest.h>
#include <QByteArray>
#include <QFile>
#include <QStorageInfo>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace testsupport {

namespace {
QString fillerPath(const QString& root) { return root + QStringLiteral("/.filler"); }
}  // namespace

SmallDisk::SmallDisk(qint64 bytes) {
    if (!dir_.isValid()) {
        ADD_FAILURE() << "no temporary folder for the small disk";
        return;
    }
    const QByteArray where = QFile::encodeName(dir_.path());
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=700";
    if (::mount("tmpfs", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        ADD_FAILURE() << "cannot mount a tmpfs on " << where.constData() << ": " << std::strerror(errno)
                      << " (the tests that fill a disk run as root)";
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk() {
    if (!mounted_) return;
    // A file still open on it (a database a test did not close) must not keep
    // the mount alive past the test: the detach lets it go when that file closes.
    if (::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH) != 0)
        ADD_FAILURE() << "cannot unmount the small disk: " << std::strerror(errno);
}

void SmallDisk::fill() {
    if (!mounted_) return;
    const int fd =
        ::open(QFile::encodeName(fillerPath(path())).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) {
        ADD_FAILURE() << "cannot make the filler: " << std::strerror(errno);
        return;
    }
    // Large pieces first, then ever smaller ones down to a single byte.
    static const QByteArray block(64 * 1024, 'x');
    for (qint64 piece = block.size(); piece >= 1; piece /= 2) {
        while (::write(fd, block.constData(), static_cast<size_t>(piece)) == piece) {
        }
    }
    ::close(fd);
}

void SmallDisk::release() {
    if (mounted_) QFile::remove(fillerPath(path()));
}

qint64 SmallDisk::available() const {
    QStorageInfo info(path());
    info.refresh();
    return info.bytesAvailable();
}

}  // namespace testsupport
