/*
 * Does the one-time setup before the first window: file-size writes fail instead of ending the
 * program, the system's separators, the designed font and Qt's Russian texts; it also claims the
 * program folder and shows the lock's problem.
 */
#include "app/program_start.h"

#include <csignal>

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "platform/decimal.h"
#include "platform/dialogs.h"
#include "platform/program_folder.h"
#include "ui/designed_font.h"

void startProgram(QApplication &app)
{
    ignoreFileSizeSignal();
    platform::takeSeparatorsFromSystemLocale();
    installDesignedFontSubstitutes();
    // The program speaks Russian whatever the machine's locale, so its standard dialogs do too.
    installQtTranslations(app, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

QTranslator *installQtTranslations(QCoreApplication &app, const QString &folder)
{
    auto *translator = new QTranslator(&app);
    // A translator that loads but is not installed is discarded the same as one that fails to
    // load.
    if (!translator->load(QStringLiteral("qtbase_ru"), folder) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

void ignoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

bool claimProgramFolder(platform::ProgramFolderLock &lock)
{
    const bool taken = lock.take();
    // A problem with the folder taken shows as a warning and the run goes on; with the folder
    // refused, it shows as an error.
    if (!lock.problem().isEmpty())
        platform::dialogs().message(QString(), lock.problem(),
                                    taken ? platform::MsgIcon::Warning : platform::MsgIcon::Error,
                                    platform::MsgButtons::Ok);
    return taken;
}
