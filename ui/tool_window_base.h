#pragma once
// What every tool window shares: its pair and link, its designed size, deletion on close, its
// place in the work area by the adapters' connect order, and the hook that tells the main window
// it came to the front.

#include <QSize>
#include <QWidget>

#include "ui/detector_link.h"
#include "ui/tool_windows.h"

class ToolWindowBase : public QWidget
{
    Q_OBJECT

public:
    // Where the window stands when it is first shown in the work area.
    enum class Placement
    {
        AsTheAreaPlacesIt,
        // One under another by the adapter's place in the connect order (x 5, y place x
        // height); centred when the adapter has no place.
        StackedByConnectOrder,
        // Cascaded by the place (place x 25 + 5 both ways), which the window then takes, so
        // later windows of the same adapter are placed by the area.
        CascadedByConnectOrder,
        Centred,
    };

    ToolWindowBase(const ToolWindowContext &ctx, QSize designedSize, QWidget *parent = nullptr);

    const TDevicePair &pair() const { return m_ctx.pair; }
    DetectorLink *link() const { return m_ctx.link; }
    const ToolWindowContext &context() const { return m_ctx; }
    QSize sizeHint() const override { return m_designedSize; }

    void setPlacement(Placement placement) { m_placement = placement; }
    Placement placement() const { return m_placement; }

protected:
    void showEvent(QShowEvent *event) override;
    // The window came to the front of the work area. By default the main window is told the
    // window's pair (views make their detector the active one).
    virtual void activated();

    // Rebinds the window to another pair (a window that opens unbound and binds later).
    void setPair(const TDevicePair &pair) { m_ctx.pair = pair; }

private:
    void place();

    ToolWindowContext m_ctx;
    QSize m_designedSize;
    Placement m_placement = Placement::AsTheAreaPlacesIt;
    bool m_placed = false;
    bool m_hooked = false;
};
