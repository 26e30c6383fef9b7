#pragma once
// The legend (TAllPanelListGroup): a column of collapsible panels beside a chart, one per chart
// channel, each holding that channel's TPanelGpoup. Any number of panels may be open at once, so
// it is built from its own collapsible panels rather than a tool box. The legend passes every
// panel's event to its owner's handler.

#include <cstdint>
#include <vector>

#include <QScrollArea>
#include <QString>

#include "archive/legend_panel.h"

class QToolButton;
class QVBoxLayout;

// One collapsible panel: a header button showing the caption over a body of fixed height.
class CategoryPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int BodyHeight = 160;

    CategoryPanel(const QString &caption, QWidget *parent = nullptr);

    QWidget *body() const { return m_body; }
    QToolButton *header() const { return m_header; }
    bool isCollapsed() const { return m_collapsed; }
    void setCollapsed(bool collapsed);

private:
    QToolButton *m_header = nullptr;
    QWidget *m_body = nullptr;
    bool m_collapsed = false;
};

// A scrolling column of collapsible panels.
class CategoryPanelGroup : public QScrollArea
{
    Q_OBJECT

public:
    explicit CategoryPanelGroup(QWidget *parent = nullptr);

    CategoryPanel *addPanel(const QString &caption);
    int panelCount() const { return static_cast<int>(m_panels.size()); }
    CategoryPanel *panel(int i) const { return m_panels[static_cast<std::size_t>(i)]; }
    void collapseAll();

private:
    QWidget *m_column = nullptr;
    QVBoxLayout *m_layout = nullptr;
    std::vector<CategoryPanel *> m_panels;
};

class TAllPanelListGroup : public CategoryPanelGroup
{
    Q_OBJECT

public:
    static constexpr int DefaultHeight = 300;

    explicit TAllPanelListGroup(QWidget *owner);

    // Adds the panel of one chart channel. `number` is the owner's own number for it (the
    // scanner's parameter row, the archive's position + 1), given back in its events as `numb`
    // and by GetNumber; its place in the legend is the event's `index`.
    TPanelGpoup *AddBasePanel(int32_t number, const QString &name, long double max, long double min,
                              uint32_t colour, bool vname, bool vunit);
    // The owner's number of the panel at `place`; -1 for a place with no panel.
    int32_t GetNumber(int place) const;
    void SendMessageFromPanelGroup(const TEventAskPanelGroup &value);

    void SetFuncEvent(TFuncOfNumberEvent handler) { EventAskPanelGroup = std::move(handler); }

    int32_t countGroup = 0;
    std::vector<TPanelGpoup *> PanelGroupList;
    TFuncOfNumberEvent EventAskPanelGroup;
};
