#pragma once
// TfmCorretGas, the gas-mixture correction ("Корректировка ПГС"): one TPanelDev per listed adapter
// in a flow of panels, and on the right the gas, the mixture (ПГС1 or ПГС3), the value with
// "Установить", and the four service commands with "Послать команду", each sent to every
// detector at once. The steps and checks are TCorretGasModel's; each panel follows its detector's
// record (its channels, its name) while the window is open. At most one is open: the main
// window holds it as the single instance of ToolWindowKind::CorretGas and closes it before the
// device list is rebuilt.

#include <vector>

#include "settings/gas_mixture_model.h"
#include "ui/tool_window_base.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTimer;
class QToolButton;
class TPanelDev;

// Shown instead of the panels when no detector is listed, with every control disabled.
inline const QString C_Text_NoDetectorListed =
    QStringLiteral("Нет подключенных газоанализаторов. Подключите их (\"Выбор адаптера\") и "
                   "откройте корректировку снова.");

class TfmCorretGas : public ToolWindowBase
{
    Q_OBJECT

public:
    static constexpr QSize C_DesignedSize{942, 683};
    static constexpr int C_PanelWidth = 319;
    static constexpr int C_Timer_Ms = 1000;

    explicit TfmCorretGas(const ToolWindowContext &ctx, QWidget *parent = nullptr);

    QWidget *FlowPanel;
    QLabel *NoDetectors;       // C_Text_NoDetectorListed, shown only when no detector is listed
    QComboBox *ComboBox1;      // gas
    QComboBox *ComboBox2;      // ПГС1 / ПГС3
    QLineEdit *Edit1;          // value
    QToolButton *SpeedButton2; // "Установить"
    QComboBox *ComboBox3;      // service command
    QToolButton *SpeedButton3; // "Послать команду"
    // Hidden, as designed.
    QListWidget *ListBox1;
    QLabel *Label1;
    QToolButton *SpeedButton4; // "<<"
    QToolButton *SpeedButton1; // ">>"
    QTimer *Timer1;

    const TCorretGasModel &model() const { return m_model; }
    const std::vector<TPanelDev *> &panelWidgets() const { return m_panels; }

    void Timer1Timer();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void ListBox1DblClick();
    void SelectInteger(int index);

private:
    void addPanelWidget(TPanelDevModel &panel);
    void removePanelWidget(const TPanelDevModel &panel);
    // Fills the gas choice from the model's list, keeping the gas chosen while it is offered.
    void CreateGasList(const std::vector<TGasChoice> &before);
    void refreshPanels();
    void showMessage(const QString &text);

    TCorretGasModel m_model;
    std::vector<TPanelDev *> m_panels;
};
