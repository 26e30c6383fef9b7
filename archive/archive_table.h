#pragma once
// What the archive table shows for its merged records: columns, widths, header texts and, per
// cell, the text, brush, font colour and threshold mark. Worked out when a cell is painted or
// read (the grid asks row by row), so 140,001 records cost nothing up front; the text export
// reads the same texts the table draws.
//
// Each shown position n reads the record's channel slot indexCell[n], for values, thresholds,
// corrections and errors alike; rows of kinds without texts of their own get their number, time
// and the kind, never a previous fill's texts.

#include <QColor>
#include <QString>

#include "archive/archive_filter.h"
#include "data/detector_record.h"

constexpr int C_History_Row_Height = 30;

struct THistoryCell
{
    QString text;
    QColor brush;
    QColor font;
    int mark = -1; // threshold mark image 0 to 5, -1 none
};

class THistoryTable
{
public:
    // Status texts, in the design's order.
    static const QString &statusText(int index);

    // The list shown (not owned; it must outlive the table's use of it), the shown channels,
    // the flags and the record whose channels name the columns.
    void set(const std::vector<TTypeHistoryR4> *merged, const TShownChannels &shown,
             const TTypehistoryTable &flags, const TTypeDevaseStructure &view);
    void setFlags(const TTypehistoryTable &flags) { m_flags = flags; }

    int colCount() const { return 3 + m_shown.CountChannal; }
    // Records plus the header, at least two.
    int rowCount() const;
    int recordCount() const { return m_merged ? int(m_merged->size()) : 0; }
    int colWidth(int col) const;

    THistoryCell cell(int col, int row) const;
    QString text(int col, int row) const { return cell(col, row).text; }

    // "HH:MM:SS   DD.MM.YYYY" from the record's own fields.
    static QString timeText(const TTypeHistoryR4 &record);
    // A measurement slot's value text with the name and unit of position n as flagged.
    QString valueText(const TTypeHistoryR4 &record, int slot, int position) const;

private:
    THistoryCell headerCell(int col) const;
    THistoryCell channelCell(const TTypeHistoryR4 &r, int position, const THistoryCell &row) const;
    // Status text and colours of a record's row.
    THistoryCell rowLook(const TTypeHistoryR4 &r) const;

    const std::vector<TTypeHistoryR4> *m_merged = nullptr;
    TShownChannels m_shown;
    TTypehistoryTable m_flags;
    std::array<QString, 5> m_headers;
};
