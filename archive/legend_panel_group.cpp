/*
 * Provides a collapsible header-and-body panel, a scrolling column of such panels, and the legend
 * built on that column. Each CategoryPanel's tool-button header shows or hides its fixed-height
 * body. CategoryPanelGroup stacks panels above a closing stretch and keeps them in insertion
 * order. TAllPanelListGroup's AddBasePanel makes one panel per chart channel, places a TPanelGpoup
 * in its body, numbers it by its place and routes its events to the legend's own
 * EventAskPanelGroup handler.
 */
#include "archive/legend_panel_group.h"

#include <QToolButton>
#include <QVBoxLayout>

#include "platform/colors.h"

namespace {

// The headers' gradient runs down to clMoneyGreen (#C0DCC0).
const char *const kHeaderStyle =
    "QToolButton { border: 1px solid #A0A0A0; text-align: left; padding: 2px 6px;"
    " font-family: 'Times New Roman'; font-weight: bold;"
    " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FFFFFF, stop:1 #C0DCC0); }";

} // namespace

CategoryPanel::CategoryPanel(const QString &caption, QWidget *parent) : QWidget(parent)
{
    m_header = new QToolButton(this);
    m_header->setText(caption);
    m_header->setStyleSheet(QString::fromLatin1(kHeaderStyle));
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A down arrow marks the body as shown; setCollapsed switches it to a right arrow.
    m_header->setArrowType(Qt::DownArrow);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_body = new QWidget(this);
    // Every body has the same fixed height, so a legend's height grows only with its count of
    // expanded panels.
    m_body->setFixedHeight(BodyHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_body);
    connect(m_header, &QToolButton::clicked, this, [this] { setCollapsed(!m_collapsed); });
}

void CategoryPanel::setCollapsed(bool collapsed)
{
    m_collapsed = collapsed;
    m_body->setVisible(!collapsed);
    m_header->setArrowType(collapsed ? Qt::RightArrow : Qt::DownArrow);
}

CategoryPanelGroup::CategoryPanelGroup(QWidget *parent) : QScrollArea(parent)
{
    // A resizable widget lets the column take the viewport's width, so the panels follow the
    // scroll area's width.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    m_column = new QWidget;
    m_layout = new QVBoxLayout(m_column);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
    // The stretch stays last so that the panels pack at the top of the column.
    m_layout->addStretch(1);
    setWidget(m_column);
}

CategoryPanel *CategoryPanelGroup::addPanel(const QString &caption)
{
    auto *panel = new CategoryPanel(caption, m_column);
    // count() - 1 is the stretch's place, so the first panel goes to 0 and each later one goes
    // just below the previous.
    m_layout->insertWidget(m_layout->count() - 1, panel); // above the closing stretch
    m_panels.push_back(panel);
    return panel;
}

void CategoryPanelGroup::collapseAll()
{
    for (CategoryPanel *p : m_panels)
        p->setCollapsed(true);
}

TAllPanelListGroup::TAllPanelListGroup(QWidget *owner) : CategoryPanelGroup(owner)
{
    // The legend fills the height its window's column leaves it, and never scrolls sideways: its
    // panels take the column's width.
    setMinimumHeight(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, platform::colors::clMenu);
    setPalette(pal);
    setAutoFillBackground(true);
}

TPanelGpoup *TAllPanelListGroup::AddBasePanel(int32_t number, const QString &name, long double max,
                                              long double min, uint32_t colour, bool vname,
                                              bool vunit)
{
    CategoryPanel *panel = addPanel(name);
    auto *group = new TPanelGpoup(panel->body());
    // cindex is taken before the count grows: the first panel gets 0 and the second gets 1,
    // matching its place in PanelGroupList, since both grow together.
    group->cindex = countGroup;
    group->number = number;
    group->SetMax(max);
    group->SetMin(min);
    // SetColor selects the colour with signals blocked, so filling the panel raises no colour
    // event.
    group->SetColor(colour);
    group->SetFuncEvent([this](const TEventAskPanelGroup &e) { SendMessageFromPanelGroup(e); });
    group->Set_V_Name(vname);
    group->Set_V_Unit(vunit);
    PanelGroupList.push_back(group);
    ++countGroup;
    return group;
}

int32_t TAllPanelListGroup::GetNumber(int place) const
{
    // Returns -1 for a place outside the list; otherwise the number the owner gave that panel.
    if (place < 0 || place >= static_cast<int>(PanelGroupList.size()))
        return -1;
    return PanelGroupList[static_cast<std::size_t>(place)]->number;
}

void TAllPanelListGroup::SendMessageFromPanelGroup(const TEventAskPanelGroup &value)
{
    // Events are dropped while no handler is set. The handler receives a copy, not the panel's own
    // EventAsk that the reference points to.
    if (EventAskPanelGroup) {
        const TEventAskPanelGroup copy = value;
        EventAskPanelGroup(copy);
    }
}
