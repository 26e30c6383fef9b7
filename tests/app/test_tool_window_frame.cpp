// The tool windows that the design gives the close button only: in the work area their frame
// has the system menu and the close button, and no minimise or maximise button.

#include <functional>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

#include "app/firmware_window.h"
#include "app/settings_backup_window.h"
#include "tests/app/test_device_connect_fixture.h"

namespace {

using namespace connection_test;

class ToolWindowFrame : public LinkFixture
{
};

TEST_F(ToolWindowFrame, FirmwareAndBackupHaveTheCloseButtonOnly)
{
    bus->addDetector("A1");
    connectAll();
    ToolWindowContext ctx;
    ctx.pair = pairAt(0);
    ctx.link = &deviceListLink();
    const struct
    {
        const char *what;
        std::function<QWidget *()> make;
    } windows[] = {
        {"firmware",
         [&] {
             return new TfmProg(ctx);
         }},
        {"backup",
         [&] {
             return new TfmProgramm(ctx);
         }},
    };
    for (const auto &w : windows) {
        SCOPED_TRACE(w.what);
        QMdiArea area;
        QMdiSubWindow *sub = area.addSubWindow(w.make());
        EXPECT_TRUE(sub->windowFlags() & Qt::WindowMinimizeButtonHint) << "Qt's default frame";
        area.show();
        sub->show();
        const Qt::WindowFlags flags = sub->windowFlags();
        EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
        EXPECT_TRUE(sub->isVisible());
    }
}

} // namespace
