#include <QApplication>
#include <QScreen>

#include "app/main_window.h"
#include "app/program_start.h"
#include "platform/program_folder.h"

// The units' own start code (decimal separator, unit converter) runs before this, as static
// initialisation; the program takes no arguments of its own.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    startProgram(app);
    platform::ProgramFolderLock folder;
    if (!claimProgramFolder(folder))
        return 1;
    TMainForm window;
    // Without a window manager (a kiosk session, a virtual display) nothing maximises the window,
    // so it starts at the screen's size in any case.
    if (QScreen *screen = window.screen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    return app.exec();
}
