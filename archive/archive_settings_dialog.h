#pragma once
// The archive table's settings (TfmTableHistory): which record kinds the table shows and whether
// measurement cells carry the gas name and unit. Modeless and on top; the archive window keeps
// one and shows it again, so two open copies can never overwrite each other's choices.

#include <array>
#include <functional>

#include <QDialog>

#include "archive/archive_filter.h"

class QCheckBox;
class QToolButton;

using TProcedure_SetHistoryShowTable = std::function<void()>;

class TfmTableHistory : public QDialog
{
    Q_OBJECT

public:
    explicit TfmTableHistory(QWidget *parent = nullptr);

    // Shows the flags of `table` (the names and units of position 0).
    void SetData(TTypehistoryTable *table);
    TProcedure_SetHistoryShowTable repaintTable;

    std::array<QCheckBox *, 9> CheckBox{}; // CheckBox1 .. CheckBox9
    QToolButton *SpeedButton1 = nullptr;   // "Принять"

public slots:
    void SpeedButton1Click();

private:
    TTypehistoryTable *PTableVisible = nullptr;
};
