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

// Each hand-over is ordered alone, on the address of its own event: what the posting thread did
// before the post is seen by the code that runs or destroys that one event, and by nothing else
// Qt happens to dispatch after it. The event is allocated and built on the posting thread, so
// its every byte (the type Qt keeps in it included) counts as written there: the receiving side
// acquires before it reads the event at all. The sanitizer drops the order with the event's
// memory when it is freed, so a later event at the same address starts with none.
void handedOver([[maybe_unused]] QEvent *e)
{
#ifdef SELVOR_TSAN_ANNOTATIONS
    __tsan_release(e);
#endif
}

void takenOver([[maybe_unused]] QEvent *e)
{
#ifdef SELVOR_TSAN_ANNOTATIONS
    __tsan_acquire(e);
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
    // receiver; the function and what it holds are released there too, after the acquire (the
    // members are destroyed after this body).
    ~HandOverEvent() override { takenOver(this); }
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
    handedOver(e);
    QCoreApplication::postEvent(this, e);
}

void TUiHandOver::deliver(Kind kind)
{
    QCoreApplication::sendPostedEvents(this, eventType(kind));
}

bool TUiHandOver::event(QEvent *e)
{
    // Before the type is read: whether this is a hand-over is itself in the memory the posting
    // thread wrote. Any other event has no order on its address, and the acquire does nothing.
    takenOver(e);
    if (e->type() == eventType(Kind::RecordNews) || e->type() == eventType(Kind::Message)) {
        static_cast<HandOverEvent *>(e)->run();
        return true;
    }
    return QObject::event(e);
}
