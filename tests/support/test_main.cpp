#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "ui/designed_font.h"

// Every suite runs inside one QApplication on the offscreen platform, so window tests and
// plain tests share one main.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt wants a private runtime folder; CI and root shells often have none.
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        const std::string dir = "/tmp/selvor-test-runtime-" + std::to_string(::getuid());
        ::mkdir(dir.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
    // The program folder of a test that names none is one of this run's own, not the build
    // folder every test executable shares: a file one run leaves (a detector remembered as
    // write-enabled, say) must not change what the next, or a parallel one, sends.
    QTemporaryDir home;
    if (!std::getenv("SELVOR_HOME") && home.isValid())
        ::setenv("SELVOR_HOME", home.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    // Window tests measure texts in the designed font, as the program shows them.
    installDesignedFontSubstitutes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
