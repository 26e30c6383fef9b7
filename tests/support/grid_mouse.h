#pragma once
// Mouse clicks on a string grid's cells and on an open pop-up menu, as the window system
// delivers them: press and release on the grid's viewport, and for the right button the
// context-menu event that follows the press on X11.

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

#include "platform/string_grid.h"

namespace testsupport {

inline void sendButton(QWidget *target, QEvent::Type type, QPoint at, Qt::MouseButton button)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A click at the middle of a cell in view.
inline void clickCell(platform::TStringGrid *grid, int col, int row,
                      Qt::MouseButton button = Qt::LeftButton)
{
    QWidget *viewport = grid->viewport();
    const QPoint at = grid->CellRect(col, row).center();
    sendButton(viewport, QEvent::MouseButtonPress, at, button);
    if (button == Qt::RightButton) {
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &menu);
    }
    sendButton(viewport, QEvent::MouseButtonRelease, at, button);
}

// The pop-up menu open now, if any.
inline QMenu *openPopupMenu()
{
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

// Clicks the item of the open pop-up menu with this text; false when no menu is open or it has
// no such item.
inline bool clickPopupItem(const QString &text)
{
    QMenu *menu = openPopupMenu();
    if (!menu)
        return false;
    for (QAction *action : menu->actions()) {
        if (action->text() != text)
            continue;
        const QPoint at = menu->actionGeometry(action).center();
        sendButton(menu, QEvent::MouseButtonPress, at, Qt::LeftButton);
        sendButton(menu, QEvent::MouseButtonRelease, at, Qt::LeftButton);
        return true;
    }
    return false;
}

} // namespace testsupport
