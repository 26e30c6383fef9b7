#include "link/ui_hand_over.h"

#include <QCoreApplication>

#if defined(__SANITIZE_THREAD__)
#define SELVOR_TSAN_ANNOTATIONS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SELVOR_TSAN_ANNOTATIONS 1
#endif
#endif

#ifdef SELVOR_TSAN_ANNOTATIONS
#include <sanitizer/tsan_interface.h>
#endif

namespace {

// Qt keeps the events posted to one thread in one queue under one lock; the sanitizer is told of
// that lock as this one address. Every hand-over is released to it once its event is whole, and a
// receiver acquires it before it reads an event at all (the event's type included), so the
// acquire never depends on the memory it orders.
#ifdef SELVOR_TSAN_ANNOTATIONS
char g_postedQueue;
#endif

void handedOver()
{
#ifdef SELVOR_TSAN_ANNOTATIONS
    __tsan_release(&g_postedQueue);
#endif
}

void takenOver()
{
#ifdef SELVOR_TSAN_ANNOTATIONS
    __tsan_acquire(&g_postedQueue);
#endif
}

QEvent::Type eventType(TUiHandOver::Kind kind)
{
    static const QEvent::Type news = QEvent::Type(QEvent::registerEventType());
    static const QEvent::Type message = QEvent::Type(QEvent::registerEventType());
    return kind == TUiHandOver::Kind::RecordNews ? news : message;
}

class HandOverEvent final : public QEvent
{
public:
    HandOverEvent(TUiHandOver::Kind kind, std::function<void()> fn)
        : QEvent(eventType(kind)), m_fn(std::move(fn))
    {}
    // Qt deletes the event on the receiver's thread whether it ran or was dropped with its
    // receiver; the function and what it holds are released there too.
    ~HandOverEvent() override { takenOver(); }
    HandOverEvent(const HandOverEvent &) = delete;
    HandOverEvent &operator=(const HandOverEvent &) = delete;

    void run()
    {
        if (m_fn)
            m_fn();
    }

private:
    std::function<void()> m_fn;
};

} // namespace

TUiHandOver::TUiHandOver(QObject *parent) : QObject(parent) {}

void TUiHandOver::post(Kind kind, std::function<void()> fn)
{
    auto *e = new HandOverEvent(kind, std::move(fn));
    // Nothing of the event is written on this thread after this point: Qt's queue owns it.
    handedOver();
    QCoreApplication::postEvent(this, e);
}

void TUiHandOver::deliver(Kind kind)
{
    QCoreApplication::sendPostedEvents(this, eventType(kind));
}

bool TUiHandOver::event(QEvent *e)
{
    takenOver();
    if (e->type() == eventType(Kind::RecordNews) || e->type() == eventType(Kind::Message)) {
        static_cast<HandOverEvent *>(e)->run();
        return true;
    }
    return QObject::event(e);
}
