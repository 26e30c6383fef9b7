#include "platform/program_folder.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace platform {

namespace {

QString withoutTrailingSlash(QString path)
{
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
    if (folder != "/")
        folder += '/';
    return folder + name;
}

bool ensureSubfolder(const std::string &name)
{
    const QString path = QString::fromStdString(programSubfolder(name));
    if (QFileInfo(path).isDir())
        return true;
    return QDir().mkpath(path) && QFileInfo(path).isDir();
}

} // namespace platform
