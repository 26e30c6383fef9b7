/*
 * Implements the adapter search window and its per-adapter panels. Construction scans the
 * adapters, rebuilds the link's device list, makes one TPanelUsbDev per pair and starts a
 * one-second timer. Each tick turns the link's state for every pair into a TAdapterSearchState,
 * takes detectorLineFor's line, writes that line and the acceptance flag back, and counts the
 * pairs still searching. When none is left, later ticks follow only changes. Clicks on a panel's
 * adapter line toggle its selection and drive the buttons; a double click or "Подключить" opens
 * synchronisation for the chosen pairs and closes the window.
 */
#include "app/usb_search_window.h"

#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/believed_loader_text.h"
#include "data/text_format.h"
#include "ui/qt_text.h"
#include "ui/tool_windows.h"

// Set by the constructor and cleared by the destructor only while it still points at that window;
// the QPointer also reads null once the widget is deleted.
QPointer<TfmUSBDev> fmUSBDev;

namespace {

// Registers the USBDev kind with a creator building the window from the context and a pair reader
// that gives an empty TDevicePair, so the window is bound to no detector.
const ToolWindowRegistration usbSearchRegistration{
    ToolWindowKind::USBDev,
    {[](const ToolWindowContext &ctx) -> QWidget * { return new TfmUSBDev(ctx); },
     pairOfWidget<TfmUSBDev>([](const TfmUSBDev &) { return TDevicePair{}; })}};

// Button column layout in pixels: each 100 by 25 button sits 3 pixels inside a frame 6 pixels
// larger, and frames are 5 pixels apart and 5 from the right edge.
constexpr int kButtonW = 100, kButtonH = 25, kFrameGrow = 6, kGap = 5, kInset = 3;

QFont pointFont(int points, bool italic = false)
{
    QFont f;
    f.setPointSize(points);
    f.setItalic(italic);
    return f;
}

// A selected panel under the mouse; no desktop colour has this name.
const QColor kHoverSelected(192, 220, 255);

} // namespace

// Found is navy and Failed is red; Searching leaves the switch and gets purple.
QColor searchLineColour(TDetectorLineColour colour)
{
    switch (colour) {
    case TDetectorLineColour::Found:
        return platform::colors::clNavy;
    case TDetectorLineColour::Failed:
        return platform::colors::clRed;
    case TDetectorLineColour::Searching:
        break;
    }
    return platform::colors::clPurple;
}

// --- TPanelUsbDev ---------------------------------------------------------------------------

TPanelUsbDev::TPanelUsbDev(int index, const QString &serialNumber, QWidget *parent)
    : QFrame(parent), iPanel(index)
{
    // The labels inside are placed by absolute geometry, so the panel keeps one fixed size in the
    // vertical layout.
    setFixedSize(300, 50);
    setFrameShape(QFrame::Panel);
    setLineWidth(3);
    setAutoFillBackground(true);

    // Panels are numbered from 1 on screen, while iPanel keeps the zero-based index handed to the
    // double-click callback.
    NumberLabel = new QLabel(QString::number(index + 1) + QStringLiteral("."), this);
    NumberLabel->setGeometry(5, 5, 25, 25);
    NumberLabel->setAlignment(Qt::AlignCenter);
    NumberLabel->setFont(pointFont(12));

    AdapterLabel = new QLabel(QStringLiteral("Адаптер №") + serialNumber, this);
    AdapterLabel->setGeometry(35, 5, 250, 25);
    AdapterLabel->setFont(pointFont(12));
    AdapterLabel->setStyleSheet(QStringLiteral("border-bottom: 1px solid gray;"));
    // The panel reacts to the mouse only through eventFilter, which handles events of this label
    // alone.
    AdapterLabel->installEventFilter(this);

    DetectorLabel = new QLabel(this);
    DetectorLabel->setGeometry(35, 28, 250, 15);
    DetectorLabel->setFont(pointFont(9, true));
    // Every panel starts as searching, in purple, until a timer tick gives it a line.
    setDetectorLine(q(C_Text_Searching), platform::colors::clPurple);

    SelectMark = new QLabel(this);
    SelectMark->setGeometry(260, 5, 25, 25);
    SelectMark->setFont(pointFont(12));

    // SColor still holds the unselected colour here, so a new panel is painted as not selected.
    paintPanel(SColor);
}

void TPanelUsbDev::paintPanel(const QColor &colour)
{
    // Kept so panelColour() reports what is painted, including hover colours that SColor does not
    // hold.
    m_panelColour = colour;
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
}

void TPanelUsbDev::setSelected(bool selected)
{
    NSelectB = selected;
    // SColor is the resting colour that LabelMouseLeave returns to.
    SColor = selected ? platform::colors::clMoneyGreen : platform::colors::clMenu;
    paintPanel(SColor);
}

void TPanelUsbDev::setDetectorLine(const QString &text, const QColor &colour)
{
    DetectorLabel->setText(text);
    // The colour is kept beside the palette so updatePanels can compare a new line with the
    // current one.
    m_detectorColour = colour;
    QPalette p = DetectorLabel->palette();
    p.setColor(QPalette::WindowText, colour);
    DetectorLabel->setPalette(p);
}

void TPanelUsbDev::LabelMouseEnter()
{
    paintPanel(NSelectB ? kHoverSelected : QColor(platform::colors::clGradientInactiveCaption));
}

void TPanelUsbDev::LabelMouseLeave()
{
    paintPanel(SColor);
}

void TPanelUsbDev::LabelClick()
{
    // The selection toggles before the callback, which receives the new state.
    setSelected(!NSelectB);
    if (Procedure_SelectClick)
        Procedure_SelectClick(NSelectB);
}

void TPanelUsbDev::LabelDblClick()
{
    if (Procedure_SelectDevise)
        Procedure_SelectDevise(iPanel);
}

bool TPanelUsbDev::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == AdapterLabel) {
        switch (event->type()) {
        case QEvent::Enter:
            LabelMouseEnter();
            break;
        case QEvent::Leave:
            LabelMouseLeave();
            break;
        // A click acts on the release of the left button.
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                LabelClick();
            break;
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                LabelDblClick();
                // Returning true keeps the label from handling the double click itself.
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// --- TfmUSBDev ------------------------------------------------------------------------------

TfmUSBDev::TfmUSBDev(const ToolWindowContext &ctx, QWidget *parent)
    : ToolWindowBase(ctx, QSize(422, 311), parent)
{
    fmUSBDev = this;
    setWindowTitle(q(C_Caption_Search));
    // The window's frame adds 8 pixels to the 422 of the client area.
    setMinimumWidth(C_Min_WindowWidth - 8);

    // The host's vertical layout holds the panels, then the loader label, then a stretch;
    // CreatePanel inserts each panel before the last two items to keep that order.
    FlowPanel = new QScrollArea(this);
    FlowPanel->setFrameShape(QFrame::NoFrame);
    FlowPanel->setWidgetResizable(true);
    m_panelHost = new QWidget;
    m_panelLayout = new QVBoxLayout(m_panelHost);
    m_panelLayout->setContentsMargins(2, 2, 2, 2);
    m_panelLayout->setSpacing(2);
    LoaderLabel = new QLabel(m_panelHost);
    LoaderLabel->setWordWrap(true);
    LoaderLabel->setFixedWidth(300);
    LoaderLabel->setFont(pointFont(9, true));
    QPalette loaderPalette = LoaderLabel->palette();
    loaderPalette.setColor(QPalette::WindowText, searchLineColour(TDetectorLineColour::Failed));
    LoaderLabel->setPalette(loaderPalette);
    LoaderLabel->hide();
    m_panelLayout->addWidget(LoaderLabel);
    m_panelLayout->addStretch(1);
    FlowPanel->setWidget(m_panelHost);

    // Each button is made in its own frame and written back through a pointer to its member so the
    // connections below can use it; SizeButton places the frames.
    const char *texts[4] = {"Поиск", "Выбрать все", "Очистить", "Подключить"};
    QToolButton **buttons[4] = {&SpeedButton1, &SpeedButton2, &SpeedButton3, &SpeedButton4};
    for (int i = 0; i < 4; ++i) {
        Frames[i] = new QFrame(this);
        Frames[i]->setFrameShape(QFrame::StyledPanel);
        auto *b = new QToolButton(Frames[i]);
        b->setText(q(texts[i]));
        b->setAutoRaise(true);
        b->setFont(pointFont(9));
        b->setGeometry(kInset, kInset, kButtonW, kButtonH);
        *buttons[i] = b;
    }
    connect(SpeedButton1, &QToolButton::clicked, this, &TfmUSBDev::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TfmUSBDev::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TfmUSBDev::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TfmUSBDev::SpeedButton4Click);

    Timer1 = new QTimer(this);
    Timer1->setInterval(C_Timer_Ms);
    connect(Timer1, &QTimer::timeout, this, &TfmUSBDev::Timer1Timer);

    // Without a link no adapters are listed and no panels are made, yet the timer still runs: its
    // first tick counts nothing searching and ends the search.
    if (link())
        m_adapters = link()->scanAdapters();
    StartConnectFTDI();
    CreatePanel();
    // 1 marks the search as running and is the caption's first dot count; 0 means the search is
    // over.
    status_Faind_device = 1;
    SizeButton();
    // All buttons start disabled; the end of the search enables "Поиск" and "Выбрать все", and
    // selection clicks drive the others.
    for (QToolButton *b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4})
        b->setEnabled(false);
    Timer1->start();
}

TfmUSBDev::~TfmUSBDev()
{
    if (fmUSBDev == this)
        fmUSBDev = nullptr;
}

void TfmUSBDev::SizeButton()
{
    // With the client width 422, frameW is 106 and frameX is 422 - 5 - 106 = 311, so the frames
    // sit at y 5, 41, 77 and 113 and the scroll area gets the 306 pixels left of them; std::max
    // keeps that width from going negative.
    const int frameW = kButtonW + kFrameGrow, frameH = kButtonH + kFrameGrow;
    const int frameX = width() - kGap - frameW;
    for (int i = 0; i < 4; ++i)
        Frames[i]->setGeometry(frameX, kGap + i * (frameH + kGap), frameW, frameH);
    FlowPanel->setGeometry(0, 0, std::max(0, frameX - kGap), height());
}

void TfmUSBDev::StartConnectFTDI()
{
    // Cleared first so that, with no link, no pairs of the old list remain for CreatePanel.
    m_pairs.clear();
    if (!link())
        return;
    // Rebuilding the list closes every window bound to a detector of the old list first.
    link()->rebuild(m_adapters);
    // Read after the rebuild, so panel indices follow the new list.
    m_pairs = link()->pairs();
}

void TfmUSBDev::CreatePanel()
{
    // Panel i belongs to m_pairs[i]; updatePanels, connectOne and SpeedButton4Click rely on that
    // index, so panels and pairs are rebuilt together.
    for (int i = 0; i < int(m_pairs.size()); ++i) {
        auto *panel = new TPanelUsbDev(
            i, QString::fromStdString(m_pairs[std::size_t(i)].adapter->Dev.SerialNumber),
            m_panelHost);
        panel->Procedure_SelectClick = [this](bool) {
            StartAdapterClick();
        };
        panel->Procedure_SelectDevise = [this](int index) {
            StartAdapter(index);
        };
        // Before the line of the detectors it did not find, and the stretch.
        m_panelLayout->insertWidget(m_panelLayout->count() - 2, panel);
        panels.push_back(panel);
    }
}

void TfmUSBDev::removePanels()
{
    // deleteLater keeps each panel alive until control returns to the event loop, while removing
    // it from the layout now makes room for the new panels.
    for (TPanelUsbDev *panel : panels) {
        m_panelLayout->removeWidget(panel);
        panel->deleteLater();
    }
    panels.clear();
}

int TfmUSBDev::TimerConnectFtdi()
{
    return updatePanels(false);
}

int TfmUSBDev::updatePanels(bool searchOver)
{
    int searching = 0;
    // Only indices held by both the pairs and the panels are visited; with no link none is, and
    // the count is 0.
    const int count = link() ? std::min<int>(int(m_pairs.size()), int(panels.size())) : 0;
    for (int i = 0; i < count; ++i) {
        const TDevicePair &pair = m_pairs[std::size_t(i)];
        const TAdapterLinkState a = link()->adapterState(pair);
        TAdapterSearchState s;
        s.ftStatusConn = a.ftStatusConn;
        s.ftStatus = a.ftStatus;
        s.typeDev = a.typeDev;
        s.serialShown = CalcSerialNumber(a.serialMake, a.dataMake);
        s.acceptsCommands = a.accepting;
        s.workerIdle = link()->idle(pair);
        s.inLoader = link()->operation(pair).loader;
        const TDetectorLine line = detectorLineFor(s);
        const QString text = QString::fromStdString(line.text);
        const QColor colour = searchLineColour(line.colour);
        // Once the search is over, a panel follows only a change of what the link knows (its
        // loader answering late, a detector that failed since): its line is rewritten, and the
        // adapter's acceptance set with it, only when it would read otherwise.
        if (searchOver && (!line.changed || (panels[i]->DetectorLabel->text() == text &&
                                             panels[i]->detectorColour() == colour)))
            continue;
        if (line.changed)
            panels[i]->setDetectorLine(text, colour);
        // Set and Clear write the pair's acceptance flag in the link; Unchanged leaves it as it
        // is.
        if (line.accept == TAcceptChange::Set)
            link()->setAccepting(pair, true);
        else if (line.accept == TAcceptChange::Clear)
            link()->setAccepting(pair, false);
        // During the search every panel is visited, so this counts the pairs whose line is still
        // searching; Timer1Timer ends the search at 0.
        if (line.stillSearching)
            ++searching;
    }
    // Runs on every tick, during the search and after it.
    showUnreachableLoaders();
    return searching;
}

void TfmUSBDev::showUnreachableLoaders()
{
    QStringList lines;
    if (link())
        for (const TBelievedLoader &loader : link()->unlistedLoaders())
            lines << unreachableLoaderText(loader);
    const QString text = lines.join(QLatin1Char('\n'));
    // Setting the text only when it differs leaves the label untouched on ticks with the same
    // list.
    if (LoaderLabel->text() != text)
        LoaderLabel->setText(text);
    LoaderLabel->setVisible(!lines.isEmpty());
}

void TfmUSBDev::Timer1Timer()
{
    // After the search only changes are followed; the caption and buttons stay as they are.
    if (status_Faind_device == 0) {
        updatePanels(true);
        return;
    }
    // The caption shows the current count before it advances: 1 to 6, then 1 again, adding one ".
    // " a second.
    setWindowTitle(QString::fromStdString(searchCaption(status_Faind_device)));
    status_Faind_device = nextSearchDots(status_Faind_device);
    // The timer is not stopped here: status 0 switches the later ticks to updatePanels(true).
    if (TimerConnectFtdi() == 0) {
        status_Faind_device = 0;
        setWindowTitle(q(C_Text_SearchDone));
        SpeedButton2->setEnabled(true);
        SpeedButton1->setEnabled(true);
    }
}

void TfmUSBDev::StartAdapterClick()
{
    std::vector<bool> selected;
    for (const TPanelUsbDev *panel : panels)
        selected.push_back(panel->NSelectB);
    // Both connect and clear need a selected panel, and select-all is enabled unless every panel
    // is selected; e.g. two of three selected enables all three, while three of three disables
    // select-all. With no panels all three are off; "Поиск" is not touched.
    const TSearchButtons b = selectionButtons(selected);
    SpeedButton4->setEnabled(b.connect);
    SpeedButton3->setEnabled(b.clear);
    SpeedButton2->setEnabled(b.selectAll);
}

void TfmUSBDev::connectOne(int index)
{
    // An index out of range or a missing link does nothing.
    if (link() && index >= 0 && index < int(m_pairs.size()))
        link()->openSynchronisation(m_pairs[std::size_t(index)]);
}

void TfmUSBDev::StartAdapter(int index)
{
    // The window closes even when nothing was opened.
    connectOne(index);
    closeToolWindow(this);
}

void TfmUSBDev::SpeedButton1Click()
{
    // A search again rebuilds the list: what was opened on the old one since closes first.
    QPointer<TfmUSBDev> self(this);
    const auto search = [self] {
        if (!self)
            return;
        self->removePanels();
        if (self->link())
            self->m_adapters = self->link()->scanAdapters();
        self->StartConnectFTDI();
        self->CreatePanel();
        // 1 makes the next tick search and animate again.
        self->status_Faind_device = 1;
    };
    if (context().beforeRebuild)
        context().beforeRebuild(search);
    else
        search();
}

void TfmUSBDev::SpeedButton2Click()
{
    for (TPanelUsbDev *panel : panels)
        panel->setSelected(true);
    StartAdapterClick();
}

void TfmUSBDev::SpeedButton3Click()
{
    for (TPanelUsbDev *panel : panels)
        panel->setSelected(false);
    StartAdapterClick();
}

void TfmUSBDev::SpeedButton4Click()
{
    std::vector<bool> selected;
    for (const TPanelUsbDev *panel : panels)
        selected.push_back(panel->NSelectB);
    // order gives each selected panel its place among the selected ones; e.g. selection false,
    // true, true gives -1, 0, 1.
    const std::vector<int32_t> order = connectOrder(selected);
    bool any = false;
    for (std::size_t i = 0; i < panels.size(); ++i) {
        if (!selected[i])
            continue;
        // The place is written only for panels that have a pair; connectOne checks the index
        // again.
        if (link() && i < m_pairs.size())
            link()->setPlaceInConnectOrder(m_pairs[i], order[i]);
        connectOne(int(i));
        any = true;
    }
    // With nothing selected the window stays open.
    if (any)
        closeToolWindow(this);
}

void TfmUSBDev::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The button column is placed again on each resize so it stays against the right edge.
    SizeButton();
}

void TfmUSBDev::showEvent(QShowEvent *event)
{
    ToolWindowBase::showEvent(event);
    // The MDI frame gets the full minimum width of 430, the widget 8 pixels less from the
    // constructor; with no frame found nothing changes.
    if (QMdiSubWindow *sub = subWindowOf(this))
        sub->setMinimumWidth(C_Min_WindowWidth);
}
