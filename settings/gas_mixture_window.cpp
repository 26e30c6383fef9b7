/*
 * Builds the correction window: a scrolling flow of detector panels on the left and, on the right,
 * the gas, mixture, value and command controls. Each button click passes the chosen combo indices
 * and the text of Edit1 to the model, shows any non-empty message it returns and redraws the
 * panels. The model drives the set of panels through four callbacks, assigned in the constructor
 * before AddListDevise is called, so whatever that call reports through them already reaches the
 * window. A timer every C_Timer_Ms (1000 ms) lets the model poll, then redraws every panel.
 */
#include "settings/gas_mixture_window.h"

#include <algorithm>

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/dialogs.h"
#include "settings/gas_mixture_panel.h"

namespace {

const ToolWindowRegistration gasMixtureRegistration{
    ToolWindowKind::CorretGas,
    {[](const ToolWindowContext &ctx) -> QWidget * { return new TfmCorretGas(ctx); },
     // It works on every adapter: claimed with an empty pair, so that the main window closes it
     // with the pair-bound windows before the list is rebuilt.
     pairOfWidget<TfmCorretGas>([](const TfmCorretGas &) { return TDevicePair{}; })}};

// Panels left to right, wrapping to the next row, aligned to the top.
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(QWidget *parent, int spacing) : QLayout(parent), m_spacing(spacing)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~FlowLayout() override
    {
        // takeAt returns nullptr once the list is empty, which ends the loop; deleting a layout
        // item leaves its widget to its parent widget.
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // QList::value gives a null pointer for an index out of range, which is what QLayout expects
    // from itemAt past the end.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // Runs the same placement walk without moving anything, so whoever sizes FlowPanel learns how
    // tall the wrapped rows are for a given width.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }
    // The hint is the widest and the tallest single item plus margins, so the flow may shrink to
    // one panel per row.
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override
    {
        QSize size;
        for (const QLayoutItem *item : m_items)
            size = size.expandedTo(item->minimumSize());
        const QMargins m = contentsMargins();
        return size + QSize(m.left() + m.right(), m.top() + m.bottom());
    }

private:
    // Walks the items in order and starts a new row when the next one would pass the right edge.
    // With spacing 0, an area 620 wide and items 300 wide, the first two sit at x 0 and 300
    // (ending at 600), the third would end at 900 and wraps to y 0 + the row's height. Returns the
    // height used.
    int arrange(const QRect &rect, bool place) const
    {
        const QRect area = rect.marginsRemoved(contentsMargins());
        int x = area.x();
        int y = area.y();
        int rowHeight = 0;
        for (QLayoutItem *item : m_items) {
            const QSize hint = item->sizeHint();
            // QRect::right() is x + width − 1, hence the + 1. A row that is still empty (rowHeight
            // 0) takes the item even if it is too wide, so an oversized panel gets a row of its
            // own instead of pushing an empty row.
            if (x + hint.width() > area.right() + 1 && rowHeight > 0) {
                x = area.x();
                y += rowHeight + m_spacing;
                rowHeight = 0;
            }
            if (place)
                item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + m_spacing;
            rowHeight = std::max(rowHeight, hint.height());
        }
        // Height measured from the rect's top: y already includes the top margin, and the bottom
        // margin is added here.
        return y + rowHeight - rect.y() + contentsMargins().bottom();
    }

    QList<QLayoutItem *> m_items;
    int m_spacing;
};

// A button in a frame 3 pixels around it.
QWidget *framed(QToolButton *button, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    auto *l = new QHBoxLayout(frame);
    l->setContentsMargins(3, 3, 3, 3);
    l->addWidget(button);
    return frame;
}

QGroupBox *group(const QString &title, QWidget *parent)
{
    auto *g = new QGroupBox(title, parent);
    // The box gets an empty horizontal layout that callers fill through layout().
    new QHBoxLayout(g);
    return g;
}

} // namespace

TfmCorretGas::TfmCorretGas(const ToolWindowContext &ctx, QWidget *parent)
    : ToolWindowBase(ctx, C_DesignedSize, parent), m_model(ctx.link)
{
    setPlacement(Placement::Centred);
    setWindowTitle(C_Caption_CorretGas);

    auto *main = new QHBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    // With a resizable widget the scroll area gives FlowPanel the viewport's width, and the flow's
    // height-for-width sets its height, so panels wrap into rows and scroll vertically.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    FlowPanel = new QWidget(scroll);
    new FlowLayout(FlowPanel, 0);
    scroll->setWidget(FlowPanel);
    auto *flow = new QVBoxLayout;
    NoDetectors = new QLabel(C_Text_NoDetectorListed, this);
    NoDetectors->setWordWrap(true);
    NoDetectors->setMargin(10);
    NoDetectors->hide();
    flow->addWidget(NoDetectors);
    flow->addWidget(scroll, 1);
    main->addLayout(flow, 1);

    auto *right = new QWidget(this);
    right->setFixedWidth(C_PanelWidth);
    auto *column = new QVBoxLayout(right);
    column->setSpacing(10);
    main->addWidget(right);

    // The hidden list over the top spacer, as designed; it is never shown.
    ListBox1 = new QListWidget(right);
    ListBox1->hide();
    Label1 = new QLabel(QStringLiteral("выбраны все г/а"), right);
    Label1->hide();
    SpeedButton4 = new QToolButton(right);
    SpeedButton4->setText(QStringLiteral("<<"));
    SpeedButton4->hide();
    SpeedButton1 = new QToolButton(right);
    SpeedButton1->setText(QStringLiteral(">>"));
    SpeedButton1->hide();

    QGroupBox *gas = group(QStringLiteral("выберите газ"), right);
    ComboBox1 = new QComboBox(gas);
    ComboBox1->setPlaceholderText(QStringLiteral("не выбран"));
    gas->layout()->addWidget(ComboBox1);
    column->addWidget(gas);

    QGroupBox *pgs = group(QStringLiteral("выберите ПГС"), right);
    ComboBox2 = new QComboBox(pgs);
    for (const QString &item : C_Pgs_Items)
        ComboBox2->addItem(item);
    // The mixture starts at the first entry; the command combo below starts at −1, so no command
    // is chosen until the user picks one.
    ComboBox2->setCurrentIndex(0);
    pgs->layout()->addWidget(ComboBox2);
    column->addWidget(pgs);

    QGroupBox *value = group(QStringLiteral("Введите значение"), right);
    // One value field serves both buttons: "Установить" and "Послать команду" each pass its text.
    Edit1 = new QLineEdit(QStringLiteral("0"), value);
    SpeedButton2 = new QToolButton(value);
    SpeedButton2->setText(QStringLiteral("Установить"));
    value->layout()->addWidget(Edit1);
    value->layout()->addWidget(framed(SpeedButton2, value));
    column->addWidget(value);

    QGroupBox *command = group(QStringLiteral("выберите команду"), right);
    ComboBox3 = new QComboBox(command);
    for (const QString &item : C_Service_Items)
        ComboBox3->addItem(item);
    ComboBox3->setCurrentIndex(-1);
    command->layout()->addWidget(ComboBox3);
    column->addWidget(command);
    SpeedButton3 = new QToolButton(right);
    SpeedButton3->setText(QStringLiteral("Послать команду"));
    column->addWidget(framed(SpeedButton3, right));
    column->addStretch(1);

    connect(SpeedButton2, &QToolButton::clicked, this, &TfmCorretGas::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TfmCorretGas::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TfmCorretGas::SpeedButton4Click);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &TfmCorretGas::ListBox1DblClick);

    // Assigned before AddListDevise below so that the panels the model reports are mirrored here
    // as widgets.
    m_model.onPanelAdded = [this](TPanelDevModel &panel) {
        addPanelWidget(panel);
    };
    m_model.onPanelRemoved = [this](const TPanelDevModel &panel) {
        removePanelWidget(panel);
    };
    // Every widget showing this record is renamed and has its grid rebuilt, since the detector's
    // channel count may have changed.
    m_model.onPanelChanged = [this](const TPanelDevModel &panel) {
        for (TPanelDev *w : m_panels) {
            if (w->model() != &panel)
                continue;
            // The grid is laid out again for the channels the detector holds now.
            w->setDevName(panel.DevName());
            w->SetupData(&panel);
        }
    };
    m_model.onGasListChanged = [this](const std::vector<TGasChoice> &before) {
        CreateGasList(before);
    };
    m_model.AddListDevise();
    // Rows follow adapterList's order, which is what ListBox1DblClick relies on when it passes
    // currentRow as an index.
    for (const TCorretGasModel::TAdapterLine &line : m_model.adapterList())
        ListBox1->addItem(line.text);
    // With no detector there is nothing to correct or command: the window says so. The list
    // cannot grow while it is open (a rebuild of the list closes it).
    if (m_model.adapterList().empty()) {
        NoDetectors->show();
        // Both value and command paths are disabled, so no click can reach the model without a
        // detector.
        for (QWidget *control : std::initializer_list<QWidget *>{
                 ComboBox1, ComboBox2, Edit1, SpeedButton2, ComboBox3, SpeedButton3})
            control->setEnabled(false);
    }

    Timer1 = new QTimer(this);
    Timer1->setInterval(C_Timer_Ms);
    connect(Timer1, &QTimer::timeout, this, &TfmCorretGas::Timer1Timer);
    Timer1->start();
}

void TfmCorretGas::Timer1Timer()
{
    m_model.Timer1Timer();
    refreshPanels();
}

void TfmCorretGas::SpeedButton4Click()
{
    m_model.SpeedButton4Click();
}

void TfmCorretGas::ListBox1DblClick()
{
    // currentRow is −1 when no row is selected; it is passed on unchanged.
    m_model.addPanel(ListBox1->currentRow());
}

void TfmCorretGas::SelectInteger(int index)
{
    // Each panel with a matching index overwrites the label, so with repeated indices the last
    // panel's name stays.
    for (TPanelDev *p : m_panels)
        if (p->DevNameIndex() == index)
            Label1->setText(p->DevName());
}

void TfmCorretGas::SpeedButton2Click()
{
    // Arguments are the gas index (−1 while the placeholder shows), the mixture index and the raw
    // value text; the model does the checks.
    showMessage(m_model.SpeedButton2Click(ComboBox1->currentIndex(), ComboBox2->currentIndex(),
                                          Edit1->text()));
    refreshPanels();
}

void TfmCorretGas::SpeedButton3Click()
{
    showMessage(m_model.SpeedButton3Click(ComboBox3->currentIndex(), Edit1->text()));
    refreshPanels();
}

void TfmCorretGas::addPanelWidget(TPanelDevModel &panel)
{
    auto *w = new TPanelDev(FlowPanel);
    w->setDevName(panel.DevName());
    // The index a click on this panel's name reports, through funcreturnIndex, to SelectInteger.
    w->setDevNameIndex(panel.Nindex());
    w->funcreturnIndex = [this](int index) {
        SelectInteger(index);
    };
    w->SetupData(&panel);
    FlowPanel->layout()->addWidget(w);
    m_panels.push_back(w);
}

void TfmCorretGas::removePanelWidget(const TPanelDevModel &panel)
{
    // Panels are matched by the address of their model, the same key onPanelChanged uses.
    const auto it = std::find_if(m_panels.begin(), m_panels.end(),
                                 [&](const TPanelDev *w) { return w->model() == &panel; });
    if (it == m_panels.end())
        return;
    // Deleted now: the widget shows its model, which goes right after this.
    delete *it;
    m_panels.erase(it);
}

void TfmCorretGas::CreateGasList(const std::vector<TGasChoice> &before)
{
    // Read before clear(), which resets the index; the blocker keeps the clear and refill from
    // emitting index-change signals, and choiceAfterRebuild maps the old choice onto the new list.
    const int chosen = ComboBox1->currentIndex();
    QSignalBlocker block(ComboBox1);
    ComboBox1->clear();
    for (const TGasChoice &g : m_model.gasList())
        ComboBox1->addItem(g.text);
    ComboBox1->setCurrentIndex(choiceAfterRebuild(before, chosen, m_model.gasList()));
}

void TfmCorretGas::refreshPanels()
{
    for (TPanelDev *p : m_panels)
        p->refresh();
}

void TfmCorretGas::showMessage(const QString &text)
{
    // The model signals "nothing to report" with an empty string.
    if (!text.isEmpty())
        platform::showMessage(text);
}
