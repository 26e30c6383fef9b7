#pragma once
// Finding, showing, creating and closing the main window's MDI children by kind and pair,
// through the registry of window kinds.

#include <functional>
#include <optional>
#include <vector>

#include <QMdiSubWindow>
#include <QPointer>

#include "ui/tool_windows.h"

class QMdiArea;

class ToolWindowRouter
{
public:
    explicit ToolWindowRouter(QMdiArea *area);

    // The children in the order of the form's child index, last first: the one activated
    // longest ago comes first, the active one last.
    std::vector<QMdiSubWindow *> childrenLastToFirst() const;
    // The kind and pair of a child, when a registered kind claims it.
    std::optional<ToolWindowRegistry::Identified> identify(QMdiSubWindow *sub) const;

    // The first child of one of the kinds bound to exactly this pair, walking last to first.
    QMdiSubWindow *find(std::initializer_list<ToolWindowKind> kinds, const TDevicePair &pair) const;
    // Restores a child to its normal size and brings it to the front.
    void show(QMdiSubWindow *sub);
    // Creates a window of the kind into the MDI area and shows it; null when the kind is not
    // registered or its creator gave nothing.
    QMdiSubWindow *create(ToolWindowKind kind, const ToolWindowContext &ctx);
    // Shows the child found for the kind and pair, or creates one; `created` tells which.
    QMdiSubWindow *findOrCreate(ToolWindowKind kind, const ToolWindowContext &ctx,
                                bool *created = nullptr);

    // FaindAndClosePerviousForm / FaindAndTopPerviousForm: the archive, data-sheet and settings
    // windows of the pair. An empty pair has no views.
    void closeViews(const TDevicePair &pair);
    void raiseViews(const TDevicePair &pair);
    // Closes every child bound to a detector pair, and those that work on every adapter (before
    // the device list is rebuilt). Windows without a pair (a viewer of archive files, an unbound
    // scanner) stay. The windows that ask before closing are closed first: when one of them
    // stays open (a firmware window whose user keeps it), no other closes, and false comes back.
    bool closeAllBound();
    // Closes every child the same way (before the link ends).
    bool closeAll();
    // closeAll (every) or closeAllBound, leaving open the children `keep` picks (a write flow of
    // theirs that must end first).
    bool closeAll(bool every, const std::function<bool(QMdiSubWindow *)> &keep);
    // The children closeAllBound (every: closeAll) would close, last to first, guarded: a window
    // that closes itself meanwhile (while a question is open) reads as null.
    std::vector<QPointer<QMdiSubWindow>> closing(bool every) const;

    void minimizeAll();
    void restoreAll();
    void cascade();

private:
    using Which = std::function<bool(QMdiSubWindow *)>;
    // Whether a child is bound to a detector of the list, or works on every adapter.
    bool bound(QMdiSubWindow *sub) const;
    std::vector<QPointer<QMdiSubWindow>> childrenWhere(const Which &which) const;
    // Closes the children `which` picks, those that ask first before the others; the rest are
    // taken anew once every question is answered, so none is closed twice or after it is gone.
    bool closeWhere(const Which &which);

    QMdiArea *m_area;
};
