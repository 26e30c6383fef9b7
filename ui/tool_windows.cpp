/*
 * Keeps the registry of tool-window kinds as a flat list with at most one entry per kind, plus
 * helpers that lead from a tool window to the MDI subwindow around it and back. Lookups walk the
 * list in registration order. A kind whose create is empty counts as missing for find and has, yet
 * identify still asks its pairOf.
 */
#include "ui/tool_windows.h"

#include <algorithm>

#include <QMdiSubWindow>

ToolWindowRegistry &ToolWindowRegistry::instance()
{
    // A function-local static is built on first use, so registrations made by other files' static
    // objects find it ready whatever their order of initialisation.
    static ToolWindowRegistry registry;
    return registry;
}

void ToolWindowRegistry::registerKind(ToolWindowKind kind, ToolWindowType type)
{
    for (Entry &entry : m_entries) {
        if (entry.kind == kind) {
            entry.type = std::move(type);
            return;
        }
    }
    m_entries.push_back(Entry{kind, std::move(type)});
}

void ToolWindowRegistry::unregisterKind(ToolWindowKind kind)
{
    std::erase_if(m_entries, [kind](const Entry &entry) { return entry.kind == kind; });
}

bool ToolWindowRegistry::has(ToolWindowKind kind) const
{
    return find(kind) != nullptr;
}

const ToolWindowType *ToolWindowRegistry::find(ToolWindowKind kind) const
{
    for (const Entry &entry : m_entries)
        if (entry.kind == kind && entry.type.create)
            return &entry.type;
    return nullptr;
}

std::optional<ToolWindowRegistry::Identified> ToolWindowRegistry::identify(QWidget *widget) const
{
    if (!widget)
        return std::nullopt;
    for (const Entry &entry : m_entries) {
        if (!entry.type.pairOf)
            continue;
        // The first entry whose pairOf claims the widget decides its kind.
        if (auto pair = entry.type.pairOf(widget))
            return Identified{entry.kind, *pair};
    }
    return std::nullopt;
}

QMdiSubWindow *subWindowOf(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(w))
            return sub;
    }
    return nullptr;
}

QWidget *contentOf(QMdiSubWindow *sub)
{
    if (!sub)
        return nullptr;
    // A subwindow that shows no widget stands for itself.
    return sub->widget() ? sub->widget() : sub;
}

void closeToolWindow(QWidget *widget)
{
    if (!widget)
        return;
    if (QMdiSubWindow *sub = subWindowOf(widget))
        sub->close();
    else
        widget->close();
}
