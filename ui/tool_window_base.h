#pragma once
// What every tool window shares: its pair and link, its designed size, deletion on close, its
// place in the work area by the adapters' connect order, the hook that tells the main window it
// came to the front, and what it hears of its detector's record: a caption that ends with the
// detector's name keeps ending with it when the detector is renamed, and the window is told of
// every change of the record (pairRecordChanged, with the batch that made it), so a view shows
// what the record now holds. A window the design gives the close button only says so once
// (setCloseButtonOnly); its frame keeps it whenever it is shown.

#include <optional>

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
    // No minimise and no maximise button on the window's frame (the close button and the system
    // menu stay).
    void setCloseButtonOnly(bool only) { m_closeOnly = only; }
    bool closeButtonOnly() const { return m_closeOnly; }
    // Whether closing the window now asks the user first (and may be refused): when many
    // windows close at once, these are asked before any other window closes.
    virtual bool closeAsksFirst() const { return false; }
    // When many windows close at once, every question is answered before any window closes:
    // askToClose asks the window's question now, and true means it may close, with nothing
    // more asked when it does. A window that agreed stays as it was, and asks again next time,
    // after keepOpen (another window was kept open, so none closes).
    virtual bool askToClose() { return true; }
    virtual void keepOpen() {}

protected:
    void showEvent(QShowEvent *event) override;
    // The window came to the front of the work area. By default the activation hook of the
    // context is called with the window's pair; the main window gives that hook only to the
    // views (archive, data sheet, settings), which make their detector the active one.
    virtual void activated();
    // The record of the window's pair changed (a batch of any window filled, confirmed or
    // forgot the groups TRecordGroup in `groups`), on the user-interface thread. The caption has
    // followed a new name already. While it runs, changeBatch() is the batch that made the
    // change: BatchRun::owns tells this window's own news from another window's.
    virtual void pairRecordChanged(uint32_t groups);
    TBatchId changeBatch() const { return m_changeBatch; }

    // Rebinds the window to another pair (a window that opens unbound and binds later).
    void setPair(const TDevicePair &pair);
    // Sets the caption to `text` followed by the detector's name `name` (as the window read it
    // from the record), so that a later name follows `text` even where the detector had none.
    void setCaptionWithName(const QString &text, const QString &name);

private:
    void place();
    void onRecordChanged(const TDevicePair &pair, uint32_t groups, TBatchId batch);
    // The detector's name as the link gives it now (empty without a pair).
    QString currentName() const;

    ToolWindowContext m_ctx;
    QSize m_designedSize;
    Placement m_placement = Placement::AsTheAreaPlacesIt;
    bool m_placed = false;
    bool m_hooked = false;
    bool m_closeOnly = false;
    TBatchId m_changeBatch = 0;
    // The name the caption may end with: the detector's name when the window last looked.
    QString m_captionName;
    // The caption's own text before the name, when the window said so (setCaptionWithName).
    std::optional<QString> m_captionText;
};
