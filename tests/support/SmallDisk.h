#pragma once
// A small disk of a test's own: a tmpfs of the given size mounted on a fresh
// temporary folder, to be filled to its last byte and freed again, so that a
// full disk is made for real rather than pretended. Mounting needs root, as the
// test command and CI run; a disk that cannot be mounted fails the test.
//
//   testsupport::SmallDisk disk(4 * 1024 * 1024);
//   ASSERT_TRUE(disk.isMounted());
//   ... open a database in disk.path() ...
//   disk.fill();      // no byte left
//   ... the write fails ...
//   disk.release();   // the room is back

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class SmallDisk {
  public:
    explicit SmallDisk(qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isMounted() const { return mounted_; }
    // The folder at the disk's root.
    QString path() const { return dir_.path(); }
    // Fills the disk to its last byte with a file of its own.
    void fill();
    // Takes that file away again: the room it took is free.
    void release();
    // Bytes still free.
    qint64 available() const;

  private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

}  // namespace testsupport
