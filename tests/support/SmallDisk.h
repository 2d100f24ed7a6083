#pragma once
// A small disk of a test's own: a tmpfs of the given size (and, when given,
// number of files) mounted on a fresh temporary folder, to be filled to its
// last byte or its last file and freed again, or made read-only and
// writable again, so that a full disk is made for real rather than pretended
// (the tests run as root, whom no right of a file or folder stops: only the
// kernel's read-only mount does). Mounting needs root, as the
// test command and CI run; a disk that cannot be mounted fails the test.
//
//   testsupport::SmallDisk disk(4 * 1024 * 1024);
//   ASSERT_TRUE(disk.isMounted());
//   ... open a database in disk.path() ...
//   disk.fill();      // no byte left
//   ... the write fails ...
//   disk.release();   // the room is back
//   disk.fillInodes();    // no file can be made, though bytes are free
//   disk.setReadOnly(true);

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class SmallDisk {
  public:
    explicit SmallDisk(qint64 bytes, qint64 inodes = 0);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isMounted() const { return mounted_; }
    // The folder at the disk's root.
    QString path() const { return dir_.path(); }
    // Fills the disk to its last byte with a file of its own.
    void fill();
    // Makes empty files until no more can be made: no file, link or name
    // of a new file is left.
    void fillInodes();
    // Takes what fill() and fillInodes() made away again: the room is free.
    void release();
    // Mounts the disk again read-only, or writable.
    void setReadOnly(bool readOnly);
    // Bytes still free.
    qint64 available() const;

  private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

}  // namespace testsupport
