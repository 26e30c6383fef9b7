#pragma once
// TPanelDev, one detector's panel in the gas-mixture correction window: the detector's name
// (sky blue under the mouse, a click reports the panel's index), a two-row grid of gas names with
// the unit each channel measures in below them ("CH4\n%lel" in the header cell) and live values,
// the temperature and the status line. It shows a TPanelDevModel and owns nothing
// of the link.

#include <functional>

#include <QFrame>

class QGroupBox;
class QLabel;
class QPainter;
class TPanelDevModel;

namespace platform {
class TStringGrid;
}

class TPanelDev : public QFrame
{
    Q_OBJECT

public:
    static constexpr int C_Width = 300;
    // As designed; the panel is one line of the units' letters taller.
    static constexpr int C_Height = 155;

    explicit TPanelDev(QWidget *parent = nullptr);

    QLabel *Name;    // the detector's name
    QLabel *NStatus; // status line
    QLabel *NTemp;   // temperature
    QLabel *NPress;  // pressure, kept empty
    QFrame *bevel;
    QGroupBox *GropBox;
    platform::TStringGrid *StrGr;

    // Called with DevNameIndex when the name is clicked.
    std::function<void(int index)> funcreturnIndex;

    QString DevName() const;
    void setDevName(const QString &name);
    int DevNameIndex() const { return m_index; }
    void setDevNameIndex(int index) { m_index = index; }
    int CountCh() const { return m_countCh; }

    // Binds the panel to its model and lays the grid out for its channels.
    void SetupData(const TPanelDevModel *model);
    // Shows what the model holds now.
    void refresh();
    const TPanelDevModel *model() const { return m_model; }

    void StrGrDrawCell(QPainter &painter, int col, int row, const QRect &rect);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setNameColour(const QColor &colour);

    const TPanelDevModel *m_model = nullptr;
    int m_index = 0;
    int m_countCh = -1;
};
