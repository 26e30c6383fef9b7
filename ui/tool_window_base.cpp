#include "ui/tool_window_base.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include "ui/work_area_fit.h"

ToolWindowBase::ToolWindowBase(const ToolWindowContext &ctx, QSize designedSize, QWidget *parent)
    : QWidget(parent), m_ctx(ctx), m_designedSize(designedSize)
{
    setAttribute(Qt::WA_DeleteOnClose);
    resize(designedSize);
}

void ToolWindowBase::activated()
{
    if (m_ctx.activated)
        m_ctx.activated(m_ctx.pair);
}

void ToolWindowBase::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QMdiSubWindow *sub = subWindowOf(this);
    if (!sub)
        return; // placed once it stands in the work area
    if (!m_placed) {
        m_placed = true;
        place();
    }
    if (!m_hooked) {
        m_hooked = true;
        connect(sub, &QMdiSubWindow::windowStateChanged, this,
                [this](Qt::WindowStates before, Qt::WindowStates now) {
                    if (now.testFlag(Qt::WindowActive) && !before.testFlag(Qt::WindowActive))
                        activated();
                });
    }
}

void ToolWindowBase::place()
{
    QMdiSubWindow *sub = subWindowOf(this);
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
        if (at != -1)
            sub->move(5, at * sub->height());
        else
            centre();
        break;
    case Placement::CascadedByConnectOrder:
        if (at != -1) {
            sub->move(at * 25 + 5, at * 25 + 5);
            m_ctx.link->setPlaceInConnectOrder(m_ctx.pair, -1);
        }
        break;
    case Placement::Centred:
        centre();
        break;
    }
    fitIntoWorkArea(sub);
}
