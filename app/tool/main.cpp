#include <QApplication>

#include "app/main_window.h"

// The units' own start code (decimal separator, unit converter) runs before this, as static
// initialisation; the program takes no arguments of its own.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TMainForm window;
    window.showMaximized();
    return app.exec();
}
