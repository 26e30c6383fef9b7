/*
 * Carries out what every tool window shares. The constructor subscribes to the link's record
 * events, and each event for the window's own pair first repairs the caption's trailing name and
 * then calls pairRecordChanged, with changeBatch() set to that event's batch for the length of the
 * call. The first show inside an MDI subwindow places the window by its Placement, fits it into
 * the work area and hooks the subwindow's state changes once, so that coming to the front calls
 * activated(). m_captionName must stay the name the caption really ends with, so it is taken again
 * on rebinding, on first placement and after each rename.
 */
#include "ui/tool_window_base.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopedValueRollback>

#include "ui/tool_window_frame.h"

#include "ui/work_area_fit.h"

ToolWindowBase::ToolWindowBase(const ToolWindowContext &ctx, QSize designedSize, QWidget *parent)
    : QWidget(parent), m_ctx(ctx), m_designedSize(designedSize)
{
    setAttribute(Qt::WA_DeleteOnClose);
    resize(designedSize);
    if (m_ctx.link) {
        connect(&m_ctx.link->recordEvents(), &RecordEvents::changed, this,
                &ToolWindowBase::onRecordChanged);
        // Taken now so that a rename arriving before the first show can already be matched against
        // the caption.
        m_captionName = currentName();
    }
}

void ToolWindowBase::activated()
{
    if (m_ctx.activated)
        m_ctx.activated(m_ctx.pair);
}

void ToolWindowBase::pairRecordChanged(uint32_t) {}

void ToolWindowBase::setPair(const TDevicePair &pair)
{
    m_ctx.pair = pair;
    // Only the expected trailing name changes here; the caption itself is left for the owner to
    // set.
    m_captionName = currentName();
}

void ToolWindowBase::setCaptionWithName(const QString &text, const QString &name)
{
    m_captionText = text;
    m_captionName = name;
    setWindowTitle(text + name);
}

QString ToolWindowBase::currentName() const
{
    // Empty when unbound or without a link, so such a window never has a name to replace.
    return m_ctx.link && m_ctx.pair ? m_ctx.link->name(m_ctx.pair) : QString();
}

void ToolWindowBase::onRecordChanged(const TDevicePair &pair, uint32_t groups, TBatchId batch)
{
    // Every window hears the events of every pair; an unbound window, or one bound to another
    // pair, ignores them.
    if (!m_ctx.pair || !(pair == m_ctx.pair))
        return;
    if (groups & RG_Name) {
        // Every caption that names the detector ends with its name, alone or after the window's
        // own text, so only that end is replaced; a caption without the name stays as it is.
        const QString name = currentName();
        const QString title = windowTitle();
        // Example: text "Settings " and name "A" gave the title "Settings A"; on a rename to "B"
        // the first branch writes "Settings B", while a title set elsewhere that still ends with
        // "A" has that end cut off and "B" appended.
        if (name != m_captionName) {
            if (m_captionText && title == *m_captionText + m_captionName)
                setWindowTitle(*m_captionText + name);
            else if (title == m_captionName ||
                     (!m_captionName.isEmpty() && title.endsWith(m_captionName)))
                setWindowTitle(title.left(title.size() - m_captionName.size()) + name);
        }
        // Taken even when the caption was left alone, so the next rename is matched against the
        // current name.
        m_captionName = name;
    }
    // changeBatch() holds `batch` only while pairRecordChanged runs and goes back to its earlier
    // value when this scope ends.
    const QScopedValueRollback news(m_changeBatch, batch);
    pairRecordChanged(groups);
}

void ToolWindowBase::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QMdiSubWindow *sub = subWindowOf(this);
    if (!sub)
        return; // placed once it stands in the work area
    // Placed on the first show only, so a window the user moved is not moved back when it is shown
    // again.
    if (!m_placed) {
        m_placed = true;
        place();
        // A window may name its detector before it is shown (the synchronisation window's
        // provisional name): the caption holds the name as it is now.
        m_captionName = currentName();
    }
    // Connected once; a second connection would call activated() twice for each activation.
    if (!m_hooked) {
        m_hooked = true;
        connect(sub, &QMdiSubWindow::windowStateChanged, this,
                [this](Qt::WindowStates before, Qt::WindowStates now) {
                    // Only the step into the active state counts, not other state changes while
                    // the window stays active.
                    if (now.testFlag(Qt::WindowActive) && !before.testFlag(Qt::WindowActive))
                        activated();
                });
    }
    // Applied on every show; keepCloseButtonOnly writes the flags only when they differ from the
    // frame's.
    if (m_closeOnly)
        keepCloseButtonOnly(this);
}

void ToolWindowBase::place()
{
    QMdiSubWindow *sub = subWindowOf(this);
    // -1 without a link, or when the link gives this pair no place.
    const int at = m_ctx.link ? m_ctx.link->placeInConnectOrder(m_ctx.pair) : -1;
    auto centre = [sub] {
        if (sub->mdiArea()) {
            const QRect area = sub->mdiArea()->viewport()->rect();
            sub->move(area.center() - QPoint(sub->width() / 2, sub->height() / 2));
        }
    };
    switch (m_placement) {
    case Placement::AsTheAreaPlacesIt:
        break;
    case Placement::StackedByConnectOrder:
        // Example: place 2 with a 300-pixel-high subwindow moves it to (5, 600).
        if (at != -1)
            sub->move(5, at * sub->height());
        else
            centre();
        break;
    case Placement::CascadedByConnectOrder:
        if (at != -1) {
            // Example: place 1 moves it to (30, 30).
            sub->move(at * 25 + 5, at * 25 + 5);
            m_ctx.link->setPlaceInConnectOrder(m_ctx.pair, -1);
        }
        break;
    case Placement::Centred:
        centre();
        break;
    }
    // Whatever the placement, even the area's own, the window ends up pulled inside the viewport.
    fitIntoWorkArea(sub);
}
