#pragma once
// The ways other than the mouse in which a user changes a button: the keyboard, and an assistive
// tool (a screen reader, a test driver) through the accessibility interface, which toggles a
// checkable button without a click.

#include <QAbstractButton>
#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace buttontest {

// Space down and up.
inline void spaceKey(QAbstractButton *b)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(b, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(b, &release);
}

inline void accessibleToggle(QAbstractButton *b)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(b);
    ASSERT_TRUE(a && a->actionInterface());
    a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
}

} // namespace buttontest
