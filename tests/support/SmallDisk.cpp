/*
 * Mounts a tmpfs of a given size, and optionally file count, on a fresh temporary folder, then
 * exhausts, frees or write-protects it. The constructor alone sets mounted_, and each other
 * mutating method returns at once without it. fill() writes into one hidden file and fillInodes()
 * creates empty files in one hidden folder until the kernel refuses, and release() deletes both.
 * The destructor lazily detaches the mount.
 */
#include "SmallDisk.h"

#include <gtest/gtest.h>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStorageInfo>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace testsupport {

namespace {
QString fillerPath(const QString& root) { return root + QStringLiteral("/.filler"); }
QString inodeFillers(const QString& root) { return root + QStringLiteral("/.fillers"); }
}  // namespace

SmallDisk::SmallDisk(qint64 bytes, qint64 inodes) {
    if (!dir_.isValid()) {
        ADD_FAILURE() << "no temporary folder for the small disk";
        return;
    }
    const QByteArray where = QFile::encodeName(dir_.path());
    // For bytes 4194304 and inodes 0 this gives "size=4194304,mode=700"; inodes 100 appends
    // ",nr_inodes=100".
    QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=700";
    if (inodes > 0) options += ",nr_inodes=" + QByteArray::number(inodes);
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
    // The piece halves from 65536 down to 1, each size being written until a write stores less
    // than asked or fails. So a remainder smaller than a block is still filled, and the loop ends
    // after the one-byte pass.
    for (qint64 piece = block.size(); piece >= 1; piece /= 2) {
        while (::write(fd, block.constData(), static_cast<size_t>(piece)) == piece) {
        }
    }
    ::close(fd);
}

void SmallDisk::fillInodes() {
    if (!mounted_) return;
    const QString folder = inodeFillers(path());
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
        ADD_FAILURE() << "cannot make the fillers' folder: " << std::strerror(errno);
        return;
    }
    // Names count up from 0; running out of room (ENOSPC) is the expected end, and any other error
    // fails the test.
    for (int n = 0;; ++n) {
        const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/%1").arg(n)).constData(),
                              O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            if (errno != ENOSPC) ADD_FAILURE() << "cannot make a filler: " << std::strerror(errno);
            return;
        }
        ::close(fd);
    }
}

void SmallDisk::release() {
    if (!mounted_) return;
    QFile::remove(fillerPath(path()));
    QDir(inodeFillers(path())).removeRecursively();
}

void SmallDisk::setReadOnly(bool readOnly) {
    if (!mounted_) return;
    // The remount repeats the nosuid and nodev flags of the first mount, adding MS_RDONLY only
    // when asked.
    const unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0);
    if (::mount("tmpfs", QFile::encodeName(path()).constData(), "tmpfs", flags, nullptr) != 0)
        ADD_FAILURE() << "cannot mount the small disk again: " << std::strerror(errno);
}

qint64 SmallDisk::available() const {
    QStorageInfo info(path());
    info.refresh();
    return info.bytesAvailable();
}

}  // namespace testsupport
