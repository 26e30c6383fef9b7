/*
 * Computes every grid cell on demand from the merged list: row 0 holds headers; in the record rows
 * column 0 holds the row number, column 1 the status, column 2 the time, and further columns one
 * shown channel each. set keeps the list pointer, shown channels and flags, and works out the five
 * header names once from the view record's display gas; all other texts are read from the record
 * bytes when asked. rowLook's brush and font colour carry over into the number, time and most
 * channel cells.
 */
#include "archive/archive_table.h"

#include <array>

#include "data/codes.h"
#include "data/text_format.h"
#include "platform/colors.h"
#include "ui/qt_text.h"

namespace {

using namespace platform::colors;

// rowLook and statusText pick texts by index, so this order must hold.
const std::array<QString, 13> kStatus = {
    QStringLiteral("Норма"),       QStringLiteral("Заряд"),         QStringLiteral("ПОРОГ"),
    QStringLiteral("Разряд АБ"),   QStringLiteral("Включение"),     QStringLiteral("Выключение"),
    QStringLiteral("Ошибка"),      QStringLiteral("корр. порог"),   QStringLiteral("корр. ПГС"),
    QStringLiteral("Авто корр."),  QStringLiteral("Вход в сервис"), QStringLiteral("Сброс зав. н."),
    QStringLiteral("Ош.Кор. ПГС"),
};

// Pads to at least two digits: 7 gives "07", while 123 stays "123".
QString two(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

std::size_t slotAt(int slot)
{
    // Byte offset of a channel slot; inside it the float value sits at +0, gas at +4, unit at +5,
    // porog at +6 and status at +7.
    return hr4::MeasCh + std::size_t(slot) * hr4::ChannelSize;
}

// The threshold mark of a porog value.
int markOf(uint8_t porog)
{
    // Porog 0 gives no mark, 1 gives 0, 2 gives 1, 3 gives 5 and any other value gives 4.
    switch (porog) {
    case 0:
        return -1;
    case 1:
        return 0;
    case 2:
        return 1;
    case 3:
        return 5;
    default:
        return 4;
    }
}

THistoryCell look(QString text, QColor brush, QColor font = clBlack)
{
    return {std::move(text), brush, font, -1};
}

} // namespace

const QString &THistoryTable::statusText(int index)
{
    // `at` throws std::out_of_range for an index outside 0 to 12.
    return kStatus.at(std::size_t(index));
}

void THistoryTable::set(const std::vector<TTypeHistoryR4> *merged, const TShownChannels &shown,
                        const TTypehistoryTable &flags, const TTypeDevaseStructure &view)
{
    m_merged = merged;
    m_shown = shown;
    m_flags = flags;
    for (int n = 0; n < 5; ++n) {
        const uint8_t c = shown.indexCell[std::size_t(n)];
        // A position past CountChannal, or one whose channel index is not below C_Channel_Count,
        // gets an empty header.
        m_headers[std::size_t(n)] = n < shown.CountChannal && c < C_Channel_Count
                                        ? q(GetNameCell(view.cell[c].gas_scrin))
                                        : QString();
    }
}

int THistoryTable::rowCount() const
{
    // An empty list still gives a header row and one blank row.
    return std::max(2, recordCount() + 1);
}

int THistoryTable::colWidth(int col) const
{
    switch (col) {
    case 0:
        return 50;
    case 1:
        return 100;
    case 2:
        return 150;
    default:
        break;
    }
    const std::size_t n = std::size_t(col - 3);
    if (n >= 5)
        return 100;
    // Each flag adds 40: name and unit both set give 180, neither gives 100.
    return 100 + (m_flags.name_visible[n] ? 40 : 0) + (m_flags.unit_visible[n] ? 40 : 0);
}

QString THistoryTable::timeText(const TTypeHistoryR4 &record)
{
    const TTypeHistoryR4_Head h = record.head();
    return two(h.Hour) + QLatin1Char(':') + two(h.Min) + QLatin1Char(':') + two(h.Sec) +
           QStringLiteral("   ") + two(h.Day) + QLatin1Char('.') + two(h.Month) + QLatin1Char('.') +
           QStringLiteral("%1").arg(h.Year, 4, 10, QLatin1Char('0'));
}

QString THistoryTable::valueText(const TTypeHistoryR4 &record, int slot, int position) const
{
    const std::size_t at = slotAt(slot);
    const uint8_t gas = record.byteAt(at + 4);
    const uint8_t unit = record.byteAt(at + 5);
    QString text;
    const std::size_t p = std::size_t(position);
    // A position outside the flag arrays shows the bare value, formatted with the gas's LBS.
    if (p < m_flags.name_visible.size() && m_flags.name_visible[p])
        text += q(GetNameCell(gas)) + QStringLiteral("  ");
    text += q(ConvertRangeSingleToStringLbs(record.floatAt(at), GetLBSGas(gas)));
    // Units outside the catalogue have no name.
    if (p < m_flags.unit_visible.size() && m_flags.unit_visible[p])
        text += QStringLiteral("  ") + (unit < C_Count_TypeUnit ? q(GetUnitCell(unit)) : QString());
    return text;
}

THistoryCell THistoryTable::headerCell(int col) const
{
    static const QString fixed[] = {QStringLiteral("№"), QStringLiteral("Статус"),
                                    QStringLiteral("Время, дата")};
    const QString text = col < 3 ? fixed[col] : m_headers[std::size_t(col - 3)];
    return look(text, clWindowFrame);
}

THistoryCell THistoryTable::rowLook(const TTypeHistoryR4 &r) const
{
    // Kind 3 reads CorrStatus: 0 gives "корр. ПГС", any other value "Ош.Кор. ПГС".
    switch (r.TypeRecord()) {
    case 6:
        return look(kStatus[4], clBlack, clWhite);
    case 7:
        return look(kStatus[5], clGreen, clWhite);
    case 10:
        return look(kStatus[11], clGray, clWhite);
    case 9:
        return look(kStatus[10], clFuchsia, clWhite);
    case 11:
        return look(kStatus[6], clRed);
    case 8:
        return look(kStatus[1], clSkyBlue);
    case 4:
        return look(kStatus[7], clAqua);
    case 3:
        return look(r.byteAt(hr4::CorrStatus) == 0 ? kStatus[8] : kStatus[12], clAqua);
    case 5:
        return look(kStatus[9], clAqua);
    default:
        break;
    }
    // Kinds up to 2 turn yellow "ПОРОГ" when the shown channels carry a threshold, else white
    // "Норма".
    if (r.TypeRecord() <= 2)
        return recordHasThreshold(r, m_shown) ? look(kStatus[2], clYellow)
                                              : look(kStatus[0], clWhite);
    // Kinds without texts of their own still get a row of their own.
    if (r.TypeRecord() == 12)
        return look(QStringLiteral("Служебные"), clWhite);
    return look(QString::number(r.TypeRecord()), clWhite);
}

THistoryCell THistoryTable::channelCell(const TTypeHistoryR4 &r, int position,
                                        const THistoryCell &row) const
{
    const uint8_t channel = m_shown.indexCell[std::size_t(position)];
    // A channel index beyond the record's slots falls back to the position's own slot.
    const int slot = channel < C_HistoryR4_Channels ? channel : position;
    const THistoryCell blank = look(QString(), clWhite);
    switch (r.TypeRecord()) {
    case 0:
    case 1:
    case 2: {
        const std::size_t at = slotAt(slot);
        const uint8_t status = r.byteAt(at + 7);
        const uint8_t porog = r.byteAt(at + 6);
        // Status 0 shows the value, 1 to 6 show "CP0" and the status, and any higher status leaves
        // the cell empty, but it is still yellow when porog is set.
        THistoryCell c = look(QString(), porog ? QColor(clYellow) : QColor(clWhite));
        c.mark = markOf(porog);
        if (status == 0)
            c.text = valueText(r, slot, position);
        else if (status <= 6)
            c.text = QStringLiteral("CP0") + QString::number(status);
        return c;
    }
    case 3:
    case 4: {
        // The record names a detector channel; its column is where that channel is shown.
        if (r.byteAt(hr4::CorrNumber) != channel)
            return blank;
        const TTypeHistoryR4_Event_Corr corr = r.Ev_Corr();
        QString prefix;
        // Kind 4 prefixes the threshold level, kind 3 the set or failed-set word; a level outside
        // 1 to 3 gives no prefix.
        if (r.TypeRecord() == 4) {
            static const QString levels[] = {QStringLiteral("П1 "), QStringLiteral("П2 "),
                                             QStringLiteral("П1-CC ")};
            if (corr.level >= 1 && corr.level <= 3)
                prefix = levels[corr.level - 1];
        } else if (corr.level >= 1 && corr.level <= 3) {
            prefix = corr.status == 0 ? QStringLiteral("Уст. ") : QStringLiteral("Ош.Уст. ");
        }
        return look(prefix + q(ConvertRangeSingleToStringLbs(corr.value, GetLBSGas(corr.Gas))),
                    clAqua);
    }
    case 5: {
        const uint8_t status = r.byteAt(slotAt(slot) + 7);
        if (status == 7)
            return look(QStringLiteral("Корр. вып."), clAqua);
        if (status == 8)
            return look(QStringLiteral("Корр. ошб."), clAqua);
        return look(QString(), clAqua);
    }
    case 11: {
        const uint8_t where = r.byteAt(hr4::ErrDd);
        const uint8_t code = r.byteAt(hr4::ErrDd + 1);
        // With an error code only the column of the channel `where` shows it; all other cells keep
        // the row colours.
        if (code != 0)
            return look(where == channel ? QStringLiteral("CP0") + QString::number(code)
                                         : QString(),
                        row.brush, row.font);
        if (position != 0)
            return look(QString(), row.brush, row.font);
        static const QString modules[] = {QStringLiteral("Радио модуль"),
                                          QStringLiteral("Дат. движ."), QStringLiteral("Вн. ПЗУ")};
        // With no code, position 0 names the module for `where` 6 to 8 and is empty for any other
        // value.
        return look(where >= 6 && where <= 8 ? modules[where - 6] : QString(), row.brush, row.font);
    }
    default:
        return look(QString(), row.brush, row.font);
    }
}

THistoryCell THistoryTable::cell(int col, int row) const
{
    if (row == 0)
        return headerCell(col);
    const int index = row - 1;
    // Covers the spare blank row of an empty list and any column past the shown channels.
    if (index >= recordCount() || col < 0 || col >= colCount())
        return look(QString(), clWhite);
    const TTypeHistoryR4 &r = (*m_merged)[std::size_t(index)];
    const THistoryCell rowCell = rowLook(r);
    switch (col) {
    case 0:
        // The number shown is the grid row, so the first record is 1.
        return look(QString::number(row), rowCell.brush, rowCell.font);
    case 1:
        return rowCell;
    case 2:
        return look(timeText(r), rowCell.brush, rowCell.font);
    default:
        return channelCell(r, col - 3, rowCell);
    }
}
