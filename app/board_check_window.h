#pragma once
// The board check and board setup window (TfmTestPSB): checks a second-family detector's board
// against the board table's limits and sets a detector up for a model variant and a board. One
// per detector; its 200 ms timer advances the steps while the adapter's worker is idle.

#include "app/board_check_model.h"
#include "ui/tool_window_base.h"

class QComboBox;
class QTextEdit;
class QToolButton;

class TfmTestPSB : public ToolWindowBase
{
    Q_OBJECT

public:
    explicit TfmTestPSB(const ToolWindowContext &ctx, QWidget *parent = nullptr);

    BoardCheckModel &model() { return m_model; }
    // The window's timer; tests tick it on virtual time.
    void Timer1Timer() { m_model.run().tick(); }

    QToolButton *SpeedButton1 = nullptr; // "Проверка"
    QToolButton *SpeedButton2 = nullptr; // "Настроить"
    QComboBox *ComboBox2 = nullptr;      // model variants (TypeDev_R72)
    QComboBox *ComboBox1 = nullptr;      // boards (TypePSB)
    QTextEdit *RichEdit1 = nullptr;

    // Appends a report line: par 0 black, 1 red, 2 bold italic; an empty text an empty line.
    void S_Add(const QString &text, int par);

protected:
    void pairRecordChanged(uint32_t groups) override { m_model.recordChanged(groups); }

private:
    void FillTypePSB();
    void ComboBox1Change();
    void SpeedButton1Click();
    void SpeedButton2Click();

    BoardCheckModel m_model;
};
