#pragma once
// The adapter search window (TfmUSBDev) and its adapter panels (TPanelUsbDev). Opening it
// rebuilds the device list from the adapters attached now; once a second it shows what each
// adapter's worker found behind it, and below the panels each detector believed in its loader
// that no panel's detector is taken for, in the words of the exit; connecting a panel opens its
// detector's synchronisation (the firmware window for a detector in its loader: the main window
// decides).

#include <functional>
#include <vector>

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include "app/usb_search_model.h"
#include "platform/colors.h"
#include "ui/tool_window_base.h"

class QLabel;
class QTimer;
class QToolButton;
class QScrollArea;
class QVBoxLayout;

using TProcedure_SelectDevise = std::function<void(int index)>;
using TProcedure_SelectClick = std::function<void(bool selected)>;

// The colour of a panel's detector line.
QColor searchLineColour(TDetectorLineColour colour);

class TPanelUsbDev : public QFrame
{
    Q_OBJECT

public:
    TPanelUsbDev(int index, const QString &serialNumber, QWidget *parent = nullptr);

    QLabel *NumberLabel = nullptr;
    QLabel *AdapterLabel = nullptr;
    QLabel *DetectorLabel = nullptr;
    QLabel *SelectMark = nullptr;

    bool NSelectB = false;
    QColor SColor = platform::colors::clMenu;
    int iPanel = 0;
    TProcedure_SelectDevise Procedure_SelectDevise;
    TProcedure_SelectClick Procedure_SelectClick;

    void setSelected(bool selected);
    void setDetectorLine(const QString &text, const QColor &colour);
    QColor detectorColour() const { return m_detectorColour; }
    QColor panelColour() const { return m_panelColour; }

    // Events of the adapter line.
    void LabelMouseEnter();
    void LabelMouseLeave();
    void LabelClick();
    void LabelDblClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void paintPanel(const QColor &colour);
    QColor m_detectorColour;
    QColor m_panelColour;
};

class TfmUSBDev : public ToolWindowBase
{
    Q_OBJECT

public:
    static constexpr int C_Min_WindowWidth = 430;
    static constexpr int C_Timer_Ms = 1000;

    // FormCreate: lists the adapters, rebuilds the device list, makes the panels, starts searching.
    explicit TfmUSBDev(const ToolWindowContext &ctx, QWidget *parent = nullptr);
    ~TfmUSBDev() override;

    int32_t status_Faind_device = 0;

    QScrollArea *FlowPanel = nullptr;
    QFrame *Frames[4] = {};
    QToolButton *SpeedButton1 = nullptr; // "Поиск"
    QToolButton *SpeedButton2 = nullptr; // "Выбрать все"
    QToolButton *SpeedButton3 = nullptr; // "Очистить"
    QToolButton *SpeedButton4 = nullptr; // "Подключить"
    QTimer *Timer1 = nullptr;
    std::vector<TPanelUsbDev *> panels;
    // The detectors believed in their loaders that the search did not find, one a line; hidden
    // when there is none.
    QLabel *LoaderLabel = nullptr;

    void SizeButton();
    void StartConnectFTDI();
    void CreatePanel();
    // Updates the panels; returns how many adapters are still being searched.
    int TimerConnectFtdi();
    void StartAdapterClick();
    // Connects one adapter (double click): its synchronisation (or, in its loader, its firmware
    // window) opens when its detector answered; the search window closes in any case.
    void StartAdapter(int index);

    // The detectors of the panels, in panel order.
    const std::vector<TDevicePair> &pairs() const { return m_pairs; }

public slots:
    void Timer1Timer();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The panels from the link's state; after the search (`searchOver`) only those that would
    // read otherwise. How many adapters are still being searched.
    int updatePanels(bool searchOver);
    void showUnreachableLoaders();
    void connectOne(int index);
    void removePanels();
    std::vector<TDeviseParam> m_adapters;
    std::vector<TDevicePair> m_pairs;
    QWidget *m_panelHost = nullptr;
    QVBoxLayout *m_panelLayout = nullptr;
};

// The adapter search window while it is open.
extern QPointer<TfmUSBDev> fmUSBDev;
