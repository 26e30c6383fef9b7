#pragma once
// What a worker thread hands to the user-interface thread (TUiHandOver): a function queued
// through Qt's event queue to a receiver on that thread, and run there.
//
// Qt hands a posted event over under a lock of its own, inside a library built without the
// thread sanitizer, so that build would take a function built on one thread and run on the other
// for a race. Each hand-over tells the sanitizer of its own order, and of nothing more: a release
// on its event once the event is whole and before Qt is given it, an acquire on that same event
// on the receiving side before the function runs or is destroyed. What a thread wrote before one
// hand-over is not ordered before another hand-over's function, which must not read it. Every
// other build compiles the two to nothing.

#include <functional>

#include <QEvent>
#include <QObject>

class TUiHandOver : public QObject
{
public:
    // Kinds a receiver can deliver apart: record news is told at once when a window asks for it,
    // a message waits for the event loop.
    enum class Kind
    {
        RecordNews,
        Message
    };

    // Lives on the thread that creates it; that thread runs what is handed over.
    explicit TUiHandOver(QObject *parent = nullptr);

    // From any thread: queues fn to run on the receiver's thread, after what was queued before
    // it. A function still queued when the receiver is deleted is dropped unrun.
    void post(Kind kind, std::function<void()> fn);
    // On the receiver's thread: runs now, oldest first, every function of `kind` already queued.
    void deliver(Kind kind);

protected:
    bool event(QEvent *e) override;
};
