/*
 * Gives tests two scoped ways to make a write fail part way: a lowered RLIMIT_FSIZE with SIGXFSZ
 * ignored, and a tmpfs mounted over a temporary folder inside a private mount namespace of the
 * thread, which fill() can use up. Each object records whether it took effect (m_active,
 * m_mounted), so its destructor undoes only what was done.
 */
#include "tests/support/file_write_limits.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <QByteArray>
#include <QFile>

#include <gtest/gtest.h>

namespace testsupport {

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    if (getrlimit(RLIMIT_FSIZE, &m_saved) != 0) {
        ADD_FAILURE() << "getrlimit: " << std::strerror(errno);
        return;
    }
    // The old handler is saved before the limit drops, so a failed setrlimit can put it back at
    // once.
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = m_saved;
    small.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) {
        ADD_FAILURE() << "setrlimit: " << std::strerror(errno);
        std::signal(SIGXFSZ, m_handler);
        return;
    }
    m_active = true;
}

FileSizeLimit::~FileSizeLimit()
{
    // A constructor that failed either changed nothing or already undid its change.
    if (!m_active)
        return;
    setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_handler);
}

namespace {

// Once per thread: a copy of the mount table that no longer shares mounts with the machine's.
QString privateMountNamespace()
{
    // The lambda runs once per thread; later FullDisk objects on that thread reuse its result, a
    // failure reason included.
    thread_local QString why = [] {
        if (::unshare(CLONE_NEWNS) != 0)
            return QStringLiteral("no mount namespace of its own (%1)")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        // Without MS_PRIVATE, the tmpfs mount could propagate to the mount table the namespace was
        // copied from.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return QStringLiteral("the mounts stay shared (%1)")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return QString();
    }();
    return why;
}

} // namespace

FullDisk::FullDisk(qint64 bytes)
{
    if (!m_dir.isValid()) {
        m_whyNot = QStringLiteral("no temporary folder");
        return;
    }
    m_whyNot = privateMountNamespace();
    if (!m_whyNot.isEmpty()) {
        m_whyNot = QStringLiteral("A full disk needs the right to mount: ") + m_whyNot;
        return;
    }
    const QByteArray where = QFile::encodeName(m_dir.path());
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("tmpfs", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) !=
        0) {
        m_whyNot = QStringLiteral("A full disk needs the right to mount a tmpfs: %1")
                       .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
}

FullDisk::~FullDisk()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

qint64 FullDisk::available() const
{
    struct statvfs s
    {
    };
    if (::statvfs(QFile::encodeName(m_dir.path()).constData(), &s) != 0)
        return -1;
    // For example, 64 free blocks of 4096 bytes give 262144.
    return qint64(s.f_bavail) * qint64(s.f_frsize);
}

void FullDisk::fill(qint64 leave)
{
    ASSERT_TRUE(m_mounted);
    QFile filler(m_dir.filePath(QStringLiteral(".filler")));
    ASSERT_TRUE(filler.open(QIODevice::Append | QIODevice::Unbuffered));
    const QByteArray block(4096, 'f');
    // Bounded by the blocks the disk had when mounted, never by time.
    for (qint64 left = available(); left > leave; left = available()) {
        // With 10000 left and leave 3000, the chunk is 4096; with 5904 left, it is 2904.
        const qint64 chunk = std::min<qint64>(block.size(), left - leave);
        // A write that stores nothing ends the loop, so a disk that is already full cannot keep it
        // spinning.
        if (filler.write(block.constData(), chunk) <= 0)
            break;
    }
    ASSERT_LE(available(), leave);
}

} // namespace testsupport
