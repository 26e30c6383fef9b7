#pragma once
// The two ways a disk refuses a file part way, for tests of the writers: a file size limit
// (`ulimit -f`), which every test process may lower for itself, and a small file system of its
// own that runs out of space, which needs the right to mount.
//
//     FileSizeLimit limit(4096);   // writes past 4096 bytes fail until `limit` ends
//
//     FullDisk disk;
//     if (!disk.mounted())
//         GTEST_SKIP() << disk.whyNot();
//     ... put the old file there ...
//     disk.fill();                 // no block left: the next write fails for want of space

#include <sys/resource.h>

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class FileSizeLimit
{
public:
    // Lowers the soft limit of the whole process and ignores SIGXFSZ, as the program does at its
    // start, so that a write past the limit fails instead of ending the test.
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool active() const { return m_active; }

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
    bool m_active = false;
};

class FullDisk
{
public:
    // A temporary folder with a tmpfs of `bytes` mounted on it. The mount is made in a mount
    // namespace of the test's own thread, so it vanishes with the test process whatever ends it
    // and never shows outside; the files there are for that thread only (every writer the tests
    // drive runs on it).
    explicit FullDisk(qint64 bytes = 256 * 1024);
    ~FullDisk();
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool mounted() const { return m_mounted; }
    // Why there is no mount (not root, mounts refused in this container), for GTEST_SKIP.
    QString whyNot() const { return m_whyNot; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Takes every free block but `leave` bytes (rounded down to whole blocks) with a file of
    // its own, so that a write of more than is left fails part way for want of space.
    void fill(qint64 leave = 0);
    qint64 available() const;

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_whyNot;
};

} // namespace testsupport
