#include "settings/gas_mixture_panel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "platform/colors.h"
#include "platform/string_grid.h"
#include "settings/gas_mixture_model.h"
#include "ui/elided_label.h"

namespace colors = platform::colors;

namespace {

constexpr int C_Border = 3;
constexpr int C_Inner = 3;
constexpr int C_BevelLine = 1;
constexpr int C_GridWidth = TPanelDev::C_Width - 2 * (C_Border + C_BevelLine + C_Inner);
constexpr int C_GroupHeight = 30;
constexpr int C_FontNames = 12;
constexpr int C_FontUnits = 9;
constexpr int C_FontValues = 18;

QFont sized(QFont font, int points)
{
    font.setPointSize(points);
    return font;
}

} // namespace

TPanelDev::TPanelDev(QWidget *parent) : QFrame(parent)
{
    // The header names each channel's unit on a line of its own below the gas, and the panel
    // grows by that line, so the status keeps the room it was designed with.
    const int unitLine = QFontMetrics(sized(font(), C_FontUnits)).height();
    setFixedSize(C_Width, C_Height + unitLine);
    setFrameShape(QFrame::NoFrame);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(C_Border, C_Border, C_Border, C_Border);
    bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::Box);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setLineWidth(C_BevelLine);
    outer->addWidget(bevel);

    auto *column = new QVBoxLayout(bevel);
    column->setContentsMargins(C_Inner, C_Inner, C_Inner, C_Inner);
    column->setSpacing(0);

    Name = new QLabel(QStringLiteral("name"), bevel);
    Name->setAlignment(Qt::AlignCenter);
    Name->setAutoFillBackground(true);
    Name->installEventFilter(this);
    Name->setCursor(Qt::PointingHandCursor);
    setNameColour(colors::clMenu);
    column->addWidget(Name);
    column->addSpacing(5);

    const int labelHeight = Name->sizeHint().height();
    StrGr = new platform::TStringGrid(bevel);
    StrGr->setFixedRows(0);
    StrGr->setFixedCols(0);
    StrGr->setRowCount(2);
    StrGr->setColCount(0);
    StrGr->setRowHeight(0, labelHeight + 5 + unitLine);
    StrGr->setRowHeight(1, int(1.5 * labelHeight + 5));
    StrGr->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StrGr->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StrGr->setFixedSize(C_GridWidth, StrGr->RowHeights(0) + StrGr->RowHeights(1) +
                                         3 * StrGr->GridLineWidth() + 2 * StrGr->frameWidth());
    StrGr->setEnabled(false);
    StrGr->OnDrawCell = [this](QPainter &p, int col, int row, const QRect &r) {
        StrGrDrawCell(p, col, row, r);
    };
    column->addWidget(StrGr);

    GropBox = new QGroupBox(bevel);
    GropBox->setFixedSize(C_GridWidth - 1, C_GroupHeight);
    auto *group = new QHBoxLayout(GropBox);
    group->setContentsMargins(5, 2, 0, 2);
    NTemp = new QLabel(GropBox);
    NPress = new QLabel(GropBox);
    // Half the width each, more for the one whose text needs it.
    group->addWidget(NTemp, 1);
    group->addWidget(NPress, 1);
    column->addWidget(GropBox);

    // The status line takes the rest of the panel and wraps there, so a refusal or a failure
    // with its reason reads whole; only a text longer than its lines is shortened, with the whole
    // of it as a tool tip.
    auto *status = new ElidedLabel(Qt::ElideRight, bevel);
    status->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    status->setWrapping(true);
    status->setFullText(C_Status_Ready);
    NStatus = status;
    column->addWidget(NStatus, 1);
}

QString TPanelDev::DevName() const
{
    return Name->text();
}

void TPanelDev::setDevName(const QString &name)
{
    Name->setText(name);
}

void TPanelDev::SetupData(const TPanelDevModel *model)
{
    m_model = model;
    m_countCh = model ? model->CountCh() : -1;
    // A detector without a gas channel gets an empty grid rather than a division by nothing.
    const int columns = m_countCh + 1;
    StrGr->setColCount(columns);
    for (int c = 0; c < columns; ++c) {
        StrGr->setColWidth(c, C_GridWidth / columns - StrGr->GridLineWidth());
        StrGr->setCell(c, 0, model->GetNameCh(c) + QLatin1Char('\n') + model->GetUnitCh(c));
    }
    refresh();
}

void TPanelDev::refresh()
{
    if (!m_model)
        return;
    for (int c = 0; c <= m_countCh; ++c)
        StrGr->setCell(c, 1, m_model->valueText(c));
    NTemp->setText(m_model->temperature());
    NPress->setText(m_model->pressure());
    setLabelText(NStatus, m_model->status());
    StrGr->viewport()->update();
}

void TPanelDev::StrGrDrawCell(QPainter &painter, int col, int row, const QRect &rect)
{
    painter.fillRect(rect, colors::clMenu);
    painter.setPen(colors::clBlack);
    const QString text = StrGr->Cells(col, row);
    if (row != 0) {
        painter.setFont(sized(painter.font(), C_FontValues));
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
        return;
    }
    // The gas on its line, the unit in smaller letters on the line below.
    const QString gas = text.section(QLatin1Char('\n'), 0, 0);
    const QString unit = text.section(QLatin1Char('\n'), 1);
    const QFont unitFont = sized(painter.font(), C_FontUnits);
    const int unitHeight = QFontMetrics(unitFont).height();
    const QRect gasRect = rect.adjusted(0, 0, 0, -unitHeight);
    painter.setFont(sized(painter.font(), C_FontNames));
    painter.drawText(gasRect, Qt::AlignCenter | Qt::TextSingleLine, gas);
    painter.setFont(unitFont);
    painter.drawText(QRect(rect.left(), gasRect.bottom() + 1, rect.width(), unitHeight),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, unit);
}

bool TPanelDev::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Name) {
        switch (event->type()) {
        case QEvent::Enter:
            setNameColour(colors::clSkyBlue);
            break;
        case QEvent::Leave:
            setNameColour(colors::clMenu);
            break;
        case QEvent::MouseButtonPress:
            if (funcreturnIndex)
                funcreturnIndex(m_index);
            return true;
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void TPanelDev::setNameColour(const QColor &colour)
{
    QPalette p = Name->palette();
    p.setColor(QPalette::Window, colour);
    Name->setPalette(p);
}
