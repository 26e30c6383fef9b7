/*
 * Keeps subwindows inside their MDI area's viewport and wraps content that is taller than its
 * window. fitIntoWorkArea first cuts the size to at most the room, never below the subwindow's
 * minimum, and then moves the window so that it ends inside the viewport. With ShrinkFirst it
 * first cuts the size to what fits from the current corner, so that the move has less to do.
 */
#include "ui/work_area_fit.h"

#include <algorithm>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QScrollBar>

namespace {

int moveInto(int pos, int length, int room)
{
    // Pulls a start coordinate back so the span ends inside the room, never before 0: pos 900,
    // length 400 and room 1000 give 600; a span longer than the room starts at 0.
    return std::max(0, std::min(pos, room - length));
}

// Asks for its content's width and scroll bar (so nothing hides behind the bar) but for little
// height: the window may be shorter than the content, which then scrolls.
class ScrollingPage : public QScrollArea
{
public:
    ScrollingPage()
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

    QSize sizeHint() const override
    {
        if (!widget())
            return QScrollArea::sizeHint();
        // The width grows by the scroll bar's hinted width so the content is not covered when the
        // bar appears.
        return widget()->sizeHint() + QSize(bar(), 0);
    }
    QSize minimumSizeHint() const override
    {
        if (!widget())
            return QScrollArea::minimumSizeHint();
        // The height falls back to the scroll area's own minimum, so the window may be made
        // shorter than its content.
        return QSize(widget()->minimumSizeHint().width() + bar(),
                     QScrollArea::minimumSizeHint().height());
    }

private:
    int bar() const { return verticalScrollBar()->sizeHint().width(); }
};

} // namespace

void fitIntoWorkArea(QMdiSubWindow *sub, AreaFit fit)
{
    // A maximised or minimised subwindow, or one outside an area, is left as it is.
    if (!sub || !sub->mdiArea() || sub->isMaximized() || sub->isMinimized())
        return;
    const QSize room = sub->mdiArea()->viewport()->size();
    const QSize least = sub->minimumSize().expandedTo(sub->minimumSizeHint());
    QRect r = sub->geometry();
    if (fit == AreaFit::ShrinkFirst) {
        // Example: x 500, width 800 and room 1000 give width 500, so the window keeps its corner.
        r.setWidth(std::max(least.width(), std::min(r.width(), room.width() - r.x())));
        r.setHeight(std::max(least.height(), std::min(r.height(), room.height() - r.y())));
    }
    // Never below `least`: a minimum larger than the room leaves the window overflowing, and
    // moveInto then starts it at 0.
    r.setWidth(std::max(least.width(), std::min(r.width(), room.width())));
    r.setHeight(std::max(least.height(), std::min(r.height(), room.height())));
    r.moveTo(moveInto(r.x(), r.width(), room.width()), moveInto(r.y(), r.height(), room.height()));
    if (r != sub->geometry())
        sub->setGeometry(r);
}

QScrollArea *scrollingPage(QWidget *content)
{
    auto *area = new ScrollingPage;
    area->setWidget(content);
    return area;
}
