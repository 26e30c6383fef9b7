#include "platform/atomic_file.h"

#include <cerrno>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

namespace platform {

namespace {

QString quotedName(const QString &path)
{
    return QStringLiteral("«") + QDir::toNativeSeparators(path) + QStringLiteral("»");
}

FileWriteResult failed(const QString &path, const QString &reason)
{
    return fileWriteFailure(path, reason);
}

// The part of `folder` that is a file where a folder must be: the nearest part of it that
// exists, when that is not a folder; empty when every part that exists is a folder.
QString fileInTheWay(const QString &folder)
{
    QFileInfo part(folder);
    while (!part.exists()) {
        const QString up = part.absolutePath();
        if (up == part.absoluteFilePath())
            return {};
        part = QFileInfo(up);
    }
    return part.isDir() ? QString() : part.absoluteFilePath();
}

// Why a step of the write failed, from the system's error code (taken right after the step) and
// what the disk shows now; the system's own text only when nothing plainer fits.
// Where a write to `path` lands: the save goes through a symbolic link to the file it names, so
// the folder that is missing or locked is that file's, not the link's.
QString writtenPath(const QString &path)
{
    QFileInfo info(path);
    for (int hop = 0; hop < 40 && info.isSymLink(); ++hop)
        info = QFileInfo(info.symLinkTarget());
    return info.absoluteFilePath();
}

QString reasonFor(int error, const QString &named, qint64 size, const QSaveFile &file)
{
    const QString path = writtenPath(named);
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        if (const QString file = fileInTheWay(folder); !file.isEmpty())
            return quotedName(file) + QStringLiteral(" не папка, а файл");
        return QStringLiteral("папка ") + quotedName(folder) + QStringLiteral(" не существует");
    case EACCES:
    case EPERM:
        if (info.exists() && !info.isWritable())
            return QStringLiteral("файл защищён от записи");
        return QStringLiteral("нет прав на запись в папку ") + quotedName(folder);
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("на диске не хватает места");
    case EROFS:
        return QStringLiteral("диск доступен только для чтения");
    case EFBIG:
        return QStringLiteral("файл слишком велик для этого диска");
    default:
        break;
    }
    if (file.error() == QFileDevice::ResourceError)
        return QStringLiteral("на диске не хватает места");
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < size)
        return QStringLiteral("на диске не хватает места");
    return QStringLiteral("ошибка записи (") + file.errorString() + QLatin1Char(')');
}

} // namespace

FileWriteResult fileWriteFailure(const QString &path, const QString &reason)
{
    FileWriteResult result;
    result.error = QStringLiteral("Не удалось сохранить файл ") + quotedName(path) +
                   QStringLiteral(": ") + reason + QLatin1Char('.');
    result.reason = reason;
    return result;
}

FileWriteResult writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    if (path.isEmpty())
        return failed(path, QStringLiteral("не указано имя файла"));
    const QFileInfo info(path);
    // A folder of that name is never replaced by a file.
    if (info.isDir())
        return failed(path, QStringLiteral("на этом месте находится папка"));

    QSaveFile file(path);
    errno = 0;
    // Unbuffered: Qt keeps a small file in its own buffer and writes it only inside commit(),
    // which then puts the short temporary file in the old one's place without a word.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const int error = errno;
        return failed(path, reasonFor(error, path, bytes.size(), file));
    }
    const auto cancel = [&](int error) {
        const QString reason = reasonFor(error, path, bytes.size(), file);
        file.cancelWriting();
        return failed(path, reason);
    };
    errno = 0;
    if (file.write(bytes) != bytes.size())
        return cancel(errno);
    errno = 0;
    if (!file.flush())
        return cancel(errno);
    // Some file systems (network ones, those with quotas) tell of a full disk only when the data
    // reaches it; commit() syncs too but does not look at the answer. A file that cannot be
    // synced at all (EINVAL) is left to commit().
    errno = 0;
    if (::fsync(file.handle()) != 0 && errno != EINVAL)
        return cancel(errno);
    errno = 0;
    if (!file.commit()) {
        const int error = errno;
        return failed(path, reasonFor(error, path, bytes.size(), file));
    }
    FileWriteResult result;
    result.ok = true;
    return result;
}

} // namespace platform
