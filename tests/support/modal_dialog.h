#pragma once
// Drives Qt's own dialogs in tests: the program's dialogs run their own event loop, so a test
// acts on one from a timer once it shows, as a user would.

#include <functional>

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace testsupport {

// Runs `act` on the modal dialog once it is shown.
inline void whenModalShows(std::function<void(QWidget *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start();
}

} // namespace testsupport
