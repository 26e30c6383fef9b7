#pragma once
// TfmEditFeatures, the characteristic editor ("Редактор характеристик"): lists the
// characteristic files of the features folder, opens one, edits its description and value
// table, saves it over the file or as a new one. It talks to no detector. The steps and checks
// are TEditFeaturesModel's; this window shows the model and hands it the user's edits. At most one
// is open: the main window holds it as the single instance of ToolWindowKind::EditFeatures.

#include "settings/characteristic_editor_model.h"
#include "ui/tool_window_base.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPainter;
class QToolButton;

namespace platform {
class TStringGrid;
class TStringGridEditor;
} // namespace platform

inline const QString C_Caption_EditFeatures = QStringLiteral("Редактор характеристик");

class TfmEditFeatures : public ToolWindowBase
{
    Q_OBJECT

public:
    static constexpr int C_PanelWidth = 337;
    static constexpr QSize C_DesignedSize{900, 460};

    explicit TfmEditFeatures(const ToolWindowContext &ctx = {}, QWidget *parent = nullptr);

    QComboBox *ComboBox1; // kind
    QLineEdit *Edit1;     // note
    QLineEdit *Edit2;     // row count
    QLineEdit *Edit3;     // gas
    QLineEdit *Edit4;     // range
    QComboBox *ComboBox2; // unit, free text
    QToolButton *SpeedButton1, *SpeedButton2, *SpeedButton3, *SpeedButton4, *SpeedButton5;
    platform::TStringGrid *StringGrid1;
    // Edits the value table in place; off while the grid shows the file list.
    platform::TStringGridEditor *GridEditor;

    const TEditFeaturesModel &model() const { return m_model; }

    void ComboBox1Select(int index);
    void Edit2KeyDown();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void StringGrid1SelectCell(int col, int row, bool &canSelect);
    void StringGrid1KeyDown(int key);
    void StringGrid1DrawCell(QPainter &painter, int col, int row, const QRect &rect);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The controls into the model, and the model back into the controls (no handler fires).
    void storeControls();
    void showPanel();
    void showGrid();
    void showModel();
    void applyColumnWidths();

    TEditFeaturesModel m_model;
};
