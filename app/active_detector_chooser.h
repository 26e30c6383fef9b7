#pragma once
// TfmActiveDevace, the active detector chooser: one row per listed adapter with the detector's
// name and whether the adapter accepts commands; a double click makes that pair active, and
// "Проверить соединение" re-checks the link of the selected one. Rows hold their pairs, so an
// index is never used on a list it did not come from.

#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "ui/batch_run.h"
#include "ui/detector_link.h"

class QMenu;
class QTimer;
namespace platform {
class TAllStringGrid;
}

inline const QString C_Caption_Chooser = QStringLiteral("Выберите газоанализатор");
inline const QString C_Chooser_Recheck = QStringLiteral("Проверить соединение");
inline const QString C_Link_Ok = QStringLiteral("Норма");
inline const QString C_Link_None = QStringLiteral("Нет связи");

// The chooser's state and rows, without a window.
class ChooserModel
{
public:
    explicit ChooserModel(DetectorLink *link);

    struct Row
    {
        TDevicePair pair; // empty for the header row
        QString cells[4];
    };

    // Act_Active: ScanConnect and the selection cleared, the pair stored, the rows refilled.
    void Act_Active(const TDevicePair &active);
    const std::vector<Row> &rows() const { return m_rows; }
    int SelectIndex() const { return m_selectIndex; }
    bool ScanConnect() const { return m_scanConnect; }
    bool popupAttached() const { return m_popupAttached; }

    // A cell was selected; false when the row is not selectable (the header, out of range).
    bool selectRow(int row);
    // "Проверить соединение": the identification read of the selected row's detector, a press
    // like any window's (refused with the busy message while another window's operation holds
    // the detector); false when nothing is selected or the row's pair is gone.
    bool recheckSelected();
    // The 500 ms tick; true when the rows were refilled (the re-check ended, or the device list
    // no longer matches the rows) or a detector's name changed.
    bool tick();
    // The re-check's batch.
    BatchRun &run() { return m_run; }
    // Every row takes its detector's name as it is now, the selection staying; true when one
    // changed. The chooser does it when the link tells of a rename.
    bool takeOverNames();
    // The pair a double click chooses, if a row is selected and its pair is still listed.
    std::optional<TDevicePair> chosen() const;
    // Whether the rows still show the list as it is.
    bool matchesList() const;

private:
    std::vector<TDevicePair> listed() const;

    DetectorLink *m_link;
    TDevicePair m_active;
    std::vector<Row> m_rows;
    int m_selectIndex = 0;
    bool m_scanConnect = false;
    bool m_popupAttached = false;
    bool m_rechecked = false; // the re-check ended and the rows are to be refilled
    BatchRun m_run;
};

class TfmActiveDevace : public QWidget
{
    Q_OBJECT

public:
    TfmActiveDevace(QWidget *owner, DetectorLink *link);
    ~TfmActiveDevace() override;

    platform::TAllStringGrid *grid;
    QMenu *PopupMenu1;
    QTimer *Timer1;
    // The main window's SelectActiveGA.
    TProcedure_CreateFormGasAlert procedure_CreateActiveGA;

    void Act_Active(const TDevicePair &active);
    ChooserModel &model() { return m_model; }

    // Handlers, as the grid and menu call them.
    void gridSelectCell(int col, int row, bool &canSelect);
    void gridDblClick();
    void N1Click(); // "Проверить соединение"
    void Timer1Timer();

private:
    void showRows();

    ChooserModel m_model;
};
