/*
 * Strips the minimise and maximise buttons from a tool window's MDI frame by giving it a fixed set
 * of flags that keeps the title, system menu and close button.
 */
#include "ui/tool_window_frame.h"

#include <QMdiSubWindow>

#include "ui/tool_windows.h"

void keepCloseButtonOnly(QWidget *window)
{
    QMdiSubWindow *sub = subWindowOf(window);
    if (!sub)
        return;
    const Qt::WindowFlags flags = Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (sub->windowFlags() != flags)
        sub->setWindowFlags(flags);
}
