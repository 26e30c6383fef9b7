/*
 * Decides which folder the program keeps its files in, creates it and its subfolders on demand,
 * and guards it with a lock file against a second running copy. The choice is SELVOR_HOME when
 * set, else the executable's folder when it is a writable directory, else a "selvor" folder under
 * the XDG data home. Each call of programFolder, programSubfolder, ensureSubfolder and
 * ensureProgramFolder makes that choice again from the environment and the file system.
 * ProgramFolderLock::take holds its lock for as long as the object lives; it returns false only
 * when another process holds the lock.
 */
#include "platform/program_folder.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

namespace platform {

namespace {

QString withoutTrailingSlash(QString path)
{
    // The size check keeps a lone "/" as the root, while "/a/" becomes "/a".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString executableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before the application object exists (or in a plain tool) the kernel still knows.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString target = self.canonicalFilePath();
    return target.isEmpty() ? QString() : QFileInfo(target).absolutePath();
}

bool isWritableFolder(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return false;
    // Creating files in a directory needs both write and search permission, so both bits are
    // tested.
    return ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
}

QString dataHomeFolder()
{
    // A relative XDG_DATA_HOME is invalid by the XDG rules and is ignored.
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return withoutTrailingSlash(QDir::cleanPath(xdg)) + QStringLiteral("/selvor");
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        home = QDir::homePath();
    return withoutTrailingSlash(QDir::cleanPath(home)) + QStringLiteral("/.local/share/selvor");
}

} // namespace

std::string programFolderFor(const std::string &executableFolder)
{
    const QString overridden = qEnvironmentVariable("SELVOR_HOME");
    if (!overridden.isEmpty())
        return withoutTrailingSlash(QDir::cleanPath(overridden)).toStdString();
    const QString exe = QString::fromStdString(executableFolder);
    // A read-only install folder is passed over here, and files go to the data home instead.
    if (isWritableFolder(exe))
        return withoutTrailingSlash(QDir::cleanPath(exe)).toStdString();
    return dataHomeFolder().toStdString();
}

std::string programFolder()
{
    return programFolderFor(executableFolder().toStdString());
}

std::string programSubfolder(const std::string &name)
{
    std::string folder = programFolder();
    // The root already ends in a slash; appending one would give "//name".
    if (folder != "/")
        folder += '/';
    return folder + name;
}

bool ensureSubfolder(const std::string &name)
{
    const QString path = QString::fromStdString(programSubfolder(name));
    if (QFileInfo(path).isDir())
        return true;
    // The isDir check after mkpath confirms that a directory actually stands at the path.
    return QDir().mkpath(path) && QFileInfo(path).isDir();
}

bool ensureProgramFolder()
{
    const QString path = QString::fromStdString(programFolder());
    if (QFileInfo(path).isDir())
        return true;
    return QDir().mkpath(path) && QFileInfo(path).isDir();
}

ProgramFolderLock::ProgramFolderLock() = default;
ProgramFolderLock::~ProgramFolderLock() = default;

bool ProgramFolderLock::take(const std::string &folder)
{
    const QString path = QString::fromStdString(folder.empty() ? programFolder() : folder);
    const QString shown =
        QStringLiteral("«") + QDir::toNativeSeparators(path) + QStringLiteral("»");
    m_problem.clear();
    // Returns true: a folder that cannot be created does not stop the program, only its saving,
    // and m_problem says so.
    if (!QFileInfo(path).isDir() && !QDir().mkpath(path)) {
        m_problem = QStringLiteral("Не удалось создать папку программы ") + shown +
                    QStringLiteral(": программа не сохранит в ней свои файлы.");
        return true;
    }
    m_lock = std::make_unique<QLockFile>(path + QLatin1Char('/') + QLatin1String(C_Lock_File));
    // The program runs for days: a lock is stale only when its program is gone.
    m_lock->setStaleLockTime(0);
    // A timeout of 0 tries once and returns at once instead of waiting for the other holder.
    if (m_lock->tryLock(0))
        return true;
    // Only LockFailedError means another process holds the lock; any other error, such as missing
    // rights, still lets the program start.
    const bool held = m_lock->error() == QLockFile::LockFailedError;
    m_lock.reset();
    if (held) {
        m_problem = QStringLiteral("Программа уже запущена с папкой ") + shown +
                    QStringLiteral(". Вторая программа с той же папкой не запускается: они "
                                   "переписывали бы файлы друг друга, в том числе список "
                                   "газоанализаторов с разрешённой записью.");
        return false;
    }
    // Nothing can be kept there anyway; the program goes on, and says so.
    m_problem = QStringLiteral("Нет прав на запись в папку программы ") + shown +
                QStringLiteral(": программа не сохранит в ней свои файлы.");
    return true;
}

} // namespace platform
