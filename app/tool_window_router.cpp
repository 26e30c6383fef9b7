/*
 * Finds, opens, shows and closes the MDI children of one QMdiArea by the kind and pair that the
 * tool window registry identifies for each child. Every walk over the children uses
 * childrenLastToFirst, in activation-history order. find and findOrCreate reuse a matching window
 * before creating one. closeWhere underlies every close-all variant: it asks each window that
 * wants to be asked, then closes the chosen ones, and gives up on the first refusal.
 */
#include "app/tool_window_router.h"

#include <algorithm>

#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/tool_routing.h"
#include "ui/tool_window_base.h"
#include "ui/work_area_fit.h"

ToolWindowRouter::ToolWindowRouter(QMdiArea *area) : m_area(area) {}

std::vector<QMdiSubWindow *> ToolWindowRouter::childrenLastToFirst() const
{
    const QList<QMdiSubWindow *> list = m_area->subWindowList(QMdiArea::ActivationHistoryOrder);
    return std::vector<QMdiSubWindow *>(list.begin(), list.end());
}

std::optional<ToolWindowRegistry::Identified> ToolWindowRouter::identify(QMdiSubWindow *sub) const
{
    return ToolWindowRegistry::instance().identify(sub);
}

QMdiSubWindow *ToolWindowRouter::find(std::initializer_list<ToolWindowKind> kinds,
                                      const TDevicePair &pair) const
{
    // Unidentified children and those bound to another pair are skipped. The first match in
    // activation-history order wins, so when several windows of a kind share a pair, that order
    // decides which one is returned.
    for (QMdiSubWindow *sub : childrenLastToFirst()) {
        const auto id = identify(sub);
        if (!id || id->pair != pair)
            continue;
        if (std::find(kinds.begin(), kinds.end(), id->kind) != kinds.end())
            return sub;
    }
    return nullptr;
}

void ToolWindowRouter::show(QMdiSubWindow *sub)
{
    if (!sub)
        return;
    // showNormal brings a minimised or maximised child back before it is shown and made active.
    sub->showNormal();
    sub->show();
    m_area->setActiveSubWindow(sub);
}

QMdiSubWindow *ToolWindowRouter::create(ToolWindowKind kind, const ToolWindowContext &ctx)
{
    const ToolWindowType *type = ToolWindowRegistry::instance().find(kind);
    if (!type)
        return nullptr;
    QWidget *widget = type->create(ctx);
    if (!widget)
        return nullptr;
    // A factory may return a ready QMdiSubWindow, which is added as it is; addSubWindow wraps any
    // other widget in a new frame.
    QMdiSubWindow *sub = qobject_cast<QMdiSubWindow *>(widget);
    if (sub)
        m_area->addSubWindow(sub);
    else
        sub = m_area->addSubWindow(widget);
    // Both the frame and the content are deleted on close, so closing the frame frees the content
    // with it.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    widget->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    fitIntoWorkArea(sub);
    m_area->setActiveSubWindow(sub);
    return sub;
}

QMdiSubWindow *ToolWindowRouter::findOrCreate(ToolWindowKind kind, const ToolWindowContext &ctx,
                                              bool *created)
{
    // created is false both for a window that was found and for a failed create; it is true only
    // when create returned a window.
    if (created)
        *created = false;
    if (QMdiSubWindow *sub = find({kind}, ctx.pair)) {
        show(sub);
        return sub;
    }
    QMdiSubWindow *sub = create(kind, ctx);
    if (created)
        *created = sub != nullptr;
    return sub;
}

void ToolWindowRouter::closeViews(const TDevicePair &pair)
{
    // A null pair returns at once, so unbound windows are never taken as views of "no detector".
    if (!pair)
        return;
    for (QMdiSubWindow *sub : childrenLastToFirst()) {
        const auto id = identify(sub);
        if (id && isDetectorView(id->kind) && id->pair == pair)
            sub->close();
    }
}

void ToolWindowRouter::raiseViews(const TDevicePair &pair)
{
    if (!pair)
        return;
    for (QMdiSubWindow *sub : childrenLastToFirst()) {
        const auto id = identify(sub);
        if (id && isDetectorView(id->kind) && id->pair == pair)
            show(sub);
    }
}

std::vector<QPointer<QMdiSubWindow>> ToolWindowRouter::childrenWhere(const Which &which) const
{
    // The windows are held as QPointers, so a window deleted while the caller loops becomes null
    // instead of dangling.
    std::vector<QPointer<QMdiSubWindow>> chosen;
    for (QMdiSubWindow *sub : childrenLastToFirst())
        if (which(sub))
            chosen.emplace_back(sub);
    return chosen;
}

bool ToolWindowRouter::closeWhere(const Which &which)
{
    const auto asking = [](QMdiSubWindow *sub) {
        auto *w = qobject_cast<ToolWindowBase *>(contentOf(sub));
        return w && w->closeAsksFirst() ? w : nullptr;
    };
    // Every question is answered before any window closes: a "Нет" to one leaves every window
    // as it was, those that agreed before it included. A question runs an event loop of its own,
    // so any window may close itself meanwhile, and the windows are taken guarded.
    std::vector<QPointer<ToolWindowBase>> agreed;
    const auto keepAll = [&agreed] {
        for (const QPointer<ToolWindowBase> &w : agreed)
            if (w)
                w->keepOpen();
    };
    for (const QPointer<QMdiSubWindow> &sub :
         childrenWhere([&](QMdiSubWindow *s) { return which(s) && asking(s); })) {
        // The window is asked again through the guarded pointer, since an earlier question's event
        // loop may have closed it or changed whether it asks.
        ToolWindowBase *w = sub ? asking(sub) : nullptr;
        if (!w)
            continue;
        QPointer<ToolWindowBase> guarded(w);
        // Example: with three asking windows, a "Нет" from the third calls keepOpen on the first
        // two, and no window closes.
        if (!w->askToClose()) {
            keepAll();
            return false;
        }
        agreed.push_back(guarded);
    }
    // A closed child stays listed until it is deleted, and is not closed again.
    std::vector<QMdiSubWindow *> closed;
    for (const QPointer<QMdiSubWindow> &sub : childrenWhere(which)) {
        if (!sub || std::find(closed.begin(), closed.end(), sub.data()) != closed.end())
            continue;
        // If a child still refuses to close, the windows that agreed are told to keep open, but
        // those already closed in this loop stay closed.
        if (!sub->close()) {
            keepAll();
            return false;
        }
        closed.push_back(sub.data());
    }
    return true;
}

bool ToolWindowRouter::bound(QMdiSubWindow *sub) const
{
    const auto id = identify(sub);
    // A window with an adapter works on the list; one with a record of its own does not.
    return id && (id->pair.adapter || worksOnEveryAdapter(id->kind));
}

std::vector<QPointer<QMdiSubWindow>> ToolWindowRouter::closing(bool every) const
{
    // Lists the windows closeAll(every) would close, without closing any.
    return childrenWhere([this, every](QMdiSubWindow *sub) { return every || bound(sub); });
}

bool ToolWindowRouter::closeAllBound()
{
    return closeWhere([this](QMdiSubWindow *sub) { return bound(sub); });
}

bool ToolWindowRouter::closeAll()
{
    return closeWhere([](QMdiSubWindow *) { return true; });
}

bool ToolWindowRouter::closeAll(bool every, const std::function<bool(QMdiSubWindow *)> &keep)
{
    // The keep predicate excludes windows even when every is true.
    return closeWhere(
        [this, every, &keep](QMdiSubWindow *sub) { return (every || bound(sub)) && !keep(sub); });
}

void ToolWindowRouter::minimizeAll()
{
    for (QMdiSubWindow *sub : childrenLastToFirst())
        sub->showMinimized();
}

void ToolWindowRouter::restoreAll()
{
    for (QMdiSubWindow *sub : childrenLastToFirst())
        sub->showNormal();
}

void ToolWindowRouter::cascade()
{
    restoreAll();
    // The area's cascade gives every window its full size back; each is then fitted into the
    // area, keeping its place in the cascade where it can.
    m_area->cascadeSubWindows();
    // This list is in creation order, unlike the activation-history walks elsewhere.
    for (QMdiSubWindow *sub : m_area->subWindowList())
        fitIntoWorkArea(sub, AreaFit::ShrinkFirst);
}
