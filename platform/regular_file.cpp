#include "platform/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace platform {

namespace {

// What a path is, when it is not a regular file.
QString notRegular(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("это папка, а не файл");
    if (S_ISFIFO(mode))
        return QStringLiteral("это канал (FIFO), а не файл");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("это устройство, а не файл");
    if (S_ISSOCK(mode))
        return QStringLiteral("это сокет, а не файл");
    return QStringLiteral("это не обычный файл");
}

QString errnoReason(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("файл не найден");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав на чтение");
    case ELOOP:
        return QStringLiteral("ссылки образуют круг");
    case ENXIO:
        return QStringLiteral("это не обычный файл");
    default:
        return QStringLiteral("ошибка чтения (%1)")
            .arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

FileReadResult refused(const QString &reason, bool missing = false)
{
    FileReadResult result;
    result.missing = missing;
    result.reason = reason;
    return result;
}

// The size against the format's limits; empty when it fits.
QString sizeProblem(std::size_t size, std::size_t minBytes, std::size_t maxBytes)
{
    if (size > maxBytes)
        return QStringLiteral("размер файла %1 байт больше допустимого (%2 байт)")
            .arg(qulonglong(size))
            .arg(qulonglong(maxBytes));
    if (size == 0 && minBytes > 0)
        return QStringLiteral("файл пуст");
    if (size < minBytes)
        return QStringLiteral("размер файла %1 байт меньше допустимого (%2 байт)")
            .arg(qulonglong(size))
            .arg(qulonglong(minBytes));
    return {};
}

class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

FileReadResult readRegularFile(const std::string &path, std::size_t maxBytes, std::size_t minBytes)
{
    if (path.empty())
        return refused(QStringLiteral("не указано имя файла"), true);
    // Looked at before it is opened: opening a device can already do something (a tape rewinds,
    // a terminal becomes the controlling one).
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0) {
        const int error = errno;
        return refused(errnoReason(error), error == ENOENT || error == ENOTDIR);
    }
    if (!S_ISREG(info.st_mode))
        return refused(notRegular(info.st_mode));
    if (const QString problem = sizeProblem(std::size_t(info.st_size), minBytes, maxBytes);
        !problem.isEmpty())
        return refused(problem);

    // Non-blocking, and looked at again once open: the path may have been replaced meanwhile,
    // and a FIFO put in its place must not hold the open.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0)
        return refused(errnoReason(errno));
    if (::fstat(fd.get(), &info) != 0)
        return refused(errnoReason(errno));
    if (!S_ISREG(info.st_mode))
        return refused(notRegular(info.st_mode));
    if (const QString problem = sizeProblem(std::size_t(info.st_size), minBytes, maxBytes);
        !problem.isEmpty())
        return refused(problem);

    // One byte more than the limit is asked for, so a file that grew since is still caught.
    FileReadResult result;
    result.bytes.resize(
        qsizetype(std::size_t(info.st_size) < maxBytes ? info.st_size + 1 : qint64(maxBytes) + 1));
    std::size_t got = 0;
    while (got < std::size_t(result.bytes.size())) {
        const ssize_t n =
            ::read(fd.get(), result.bytes.data() + got, std::size_t(result.bytes.size()) - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refused(errnoReason(errno));
        if (n == 0)
            break;
        got += std::size_t(n);
        if (got == std::size_t(result.bytes.size()) && got <= maxBytes)
            result.bytes.resize(qsizetype(std::min(got * 2, maxBytes + 1)));
    }
    if (const QString problem = sizeProblem(got, minBytes, maxBytes); !problem.isEmpty())
        return refused(problem);
    result.bytes.resize(qsizetype(got));
    result.ok = true;
    return result;
}

FileReadResult readRegularFile(const QString &path, std::size_t maxBytes, std::size_t minBytes)
{
    return readRegularFile(QFile::encodeName(path).toStdString(), maxBytes, minBytes);
}

QString fileReadMessage(const QString &path, const FileReadResult &result)
{
    return QStringLiteral("Файл %1 не прочитан: %2.").arg(path, result.reason);
}

} // namespace platform
