/*
 * ChooserModel holds the chooser's rows and selection without a window. TfmActiveDevace draws them
 * in a four-column grid and passes the grid's selection, double click, context menu and 500 ms
 * timer to the model. Act_Active rebuilds the rows from the link's pair list, with row 0 as the
 * header, and clears the selection. Each tick then drives the re-check's BatchRun, rebuilds the
 * rows when the list changed or a re-check finished, or takes over renamed detectors. Rows keep
 * their own pair, so chosen and recheckSelected check that the pair is still listed before using
 * it.
 */
#include "app/active_detector_chooser.h"

#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/dialogs.h"
#include "platform/string_grid.h"
#include "ui/write_failure.h"

ChooserModel::ChooserModel(DetectorLink *link) : m_link(link), m_run(link, 500)
{
    // A refused batch leaves m_rechecked false, so the rows are not rebuilt. Only a batch that got
    // through sets it, and the next tick then refills the rows.
    m_run.onFinished = [this](const TBatchOutcome &outcome) {
        m_scanConnect = false;
        // Refused: the detector is another window's until its operation ends, or runs its
        // loader, which answers no identification.
        if (const std::string refused = failedReadLine(outcome, {}); !refused.empty()) {
            platform::dialogs().message(C_Caption_Chooser, QString::fromStdString(refused),
                                        platform::MsgIcon::Warning, platform::MsgButtons::Ok);
            return;
        }
        m_rechecked = true;
    };
}

std::vector<TDevicePair> ChooserModel::listed() const
{
    // Without a link the list is empty, so only the header row is shown.
    return m_link ? m_link->pairs() : std::vector<TDevicePair>{};
}

void ChooserModel::Act_Active(const TDevicePair &active)
{
    m_scanConnect = false;
    m_selectIndex = 0;
    m_active = active;
    m_rechecked = false;
    m_rows.clear();
    const std::vector<TDevicePair> pairs = listed();
    Row header;
    header.cells[0] = QStringLiteral("№");
    header.cells[2] = QStringLiteral("Газоанализатор");
    header.cells[3] = QStringLiteral("Связь");
    m_rows.push_back(header);
    // Row i+1 shows pairs[i]: with two adapters the rows are header, 1 and 2, and selection index
    // 2 is the second adapter.
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        Row row;
        row.pair = pairs[i];
        row.cells[0] = QString::number(i + 1);
        // The star needs a pair that tests true and equals the active one, so the header's empty
        // pair is never marked.
        row.cells[1] = row.pair && row.pair == active ? QStringLiteral("*") : QStringLiteral(" ");
        row.cells[2] = m_link->name(row.pair);
        row.cells[3] = m_link->accepting(row.pair) ? C_Link_Ok : C_Link_None;
        m_rows.push_back(row);
    }
}

bool ChooserModel::selectRow(int row)
{
    // This is set before the range check, so even a click on the header counts as the first
    // selection that enables the menu.
    m_popupAttached = true;
    // Row 0 is the header and is never selectable; a rejected row keeps the previous selection.
    if (row <= 0 || row >= int(m_rows.size()))
        return false;
    m_selectIndex = row;
    return true;
}

bool ChooserModel::matchesList() const
{
    const std::vector<TDevicePair> pairs = listed();
    // The rows are one header plus one per pair, so three pairs need four rows; any pair out of
    // its place also fails the match.
    if (pairs.size() + 1 != m_rows.size())
        return false;
    for (std::size_t i = 0; i < pairs.size(); ++i)
        if (!(pairs[i] == m_rows[i + 1].pair))
            return false;
    return true;
}

bool ChooserModel::recheckSelected()
{
    if (!m_link || m_selectIndex <= 0 || m_selectIndex >= int(m_rows.size()))
        return false;
    const TDevicePair pair = m_rows[std::size_t(m_selectIndex)].pair;
    // A run still busy, for example with an earlier re-check, refuses a new one.
    if (!m_link->listed(pair) || m_run.running())
        return false;
    m_run.setPair(pair);
    m_scanConnect = true;
    m_run.startCheck({BatchCommand::reg(Read_command_reg_VersionDevise)});
    return true;
}

bool ChooserModel::tick()
{
    // The chooser's timer follows its re-check too (the run's own timer may come first).
    if (m_run.running())
        m_run.tick();
    // A changed list is rebuilt first; Act_Active also drops the selection and any pending
    // m_rechecked.
    if (!matchesList()) {
        Act_Active(m_active);
        return true;
    }
    // Only the re-check's own batch is waited for, not every worker.
    if (m_rechecked) {
        // The rebuild clears m_rechecked, so one finished re-check refills the rows exactly once.
        Act_Active(m_active);
        return true;
    }
    // A list rebuilt while the chooser was open is shown before its detectors are synchronised,
    // so their names come later; they are taken over as they come, keeping the selection.
    return takeOverNames();
}

bool ChooserModel::takeOverNames()
{
    bool renamed = false;
    // Starts at 1 to skip the header row.
    for (std::size_t i = 1; i < m_rows.size(); ++i) {
        const QString name = m_link->name(m_rows[i].pair);
        if (name != m_rows[i].cells[2]) {
            m_rows[i].cells[2] = name;
            renamed = true;
        }
    }
    return renamed;
}

std::optional<TDevicePair> ChooserModel::chosen() const
{
    if (!m_link || m_selectIndex <= 0 || m_selectIndex >= int(m_rows.size()))
        return std::nullopt;
    const TDevicePair &pair = m_rows[std::size_t(m_selectIndex)].pair;
    // A pair removed from the link since the rows were built yields nothing, so a stale row never
    // chooses a gone adapter.
    if (!m_link->listed(pair))
        return std::nullopt;
    return pair;
}

TfmActiveDevace::TfmActiveDevace(QWidget *owner, DetectorLink *link)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), m_model(link)
{
    // Closing, as after a double click, destroys the chooser together with its model and run.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(C_Caption_Chooser);
    resize(563, 159);

    grid = new platform::TAllStringGrid(this);
    grid->SetupWariand_one();
    grid->setFixedRows(0);
    grid->setFixedCols(0);
    grid->setColCount(4);
    grid->setRowCount(1);
    grid->setColWidth(0, 20);
    grid->setColWidth(1, 20);
    grid->setColWidth(2, 400);
    grid->setColWidth(3, 100);
    // Every row in the chooser's own colours: aqua for the selected one, button face for the
    // rest, black text; column 0 left-aligned, the others centred.
    grid->OnDrawCell = [this](QPainter &painter, int col, int row, const QRect &rect) {
        // SelectIndex 0 means nothing is selected, so the header row is never painted aqua.
        const bool selected = m_model.SelectIndex() != 0 && row == m_model.SelectIndex();
        painter.fillRect(rect,
                         selected ? platform::colors::clAqua() : platform::colors::clBtnFace());
        painter.setPen(platform::colors::clBlack());
        const unsigned format = (col == 0 ? platform::DT_LEFT : platform::DT_CENTER) |
                                platform::DT_VCENTER | platform::DT_SINGLELINE;
        painter.drawText(rect, platform::drawTextFlags(format),
                         grid->Cells(col, row).left(platform::TAllStringGrid::MaxCellText));
    };
    grid->OnSelectCell = [this](int col, int row, bool &canSelect) {
        gridSelectCell(col, row, canSelect);
    };
    grid->OnDblClick = [this] {
        gridDblClick();
    };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->addAction(C_Chooser_Recheck, this, &TfmActiveDevace::N1Click);
    // No menu until a row has been selected once.
    grid->setContextMenuPolicy(Qt::NoContextMenu);
    // Connected now, but requests only arrive once gridSelectCell switches the policy to
    // CustomContextMenu.
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(grid->mapToGlobal(pos)); });

    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TfmActiveDevace::Timer1Timer);
    Timer1->start();
    // Without a link there are no rename events, and the timer alone updates the rows.
    if (link)
        connect(&link->recordEvents(), &RecordEvents::changed, this,
                [this](const TDevicePair &, uint32_t groups) {
                    // Only events that include RG_Name refresh the names, and the grid is redrawn
                    // only when a name actually differed.
                    if ((groups & RG_Name) && m_model.takeOverNames())
                        showRows();
                });
}

TfmActiveDevace::~TfmActiveDevace() = default;

void TfmActiveDevace::Act_Active(const TDevicePair &active)
{
    m_model.Act_Active(active);
    showRows();
}

void TfmActiveDevace::showRows()
{
    const auto &rows = m_model.rows();
    // The grid's row count follows the model, header included, so rows that vanished are dropped.
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < 4; ++c)
            grid->setCell(c, r, rows[std::size_t(r)].cells[c]);
    grid->viewport()->update();
}

void TfmActiveDevace::gridSelectCell(int, int row, bool &canSelect)
{
    // Read before selectRow sets the flag, to tell whether this is the first selection.
    const bool first = !m_model.popupAttached();
    canSelect = m_model.selectRow(row);
    if (first)
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
    grid->viewport()->update();
}

void TfmActiveDevace::gridDblClick()
{
    const std::optional<TDevicePair> pair = m_model.chosen();
    // With no row chosen or no callback set, nothing is activated, but the window still closes.
    if (procedure_CreateActiveGA && pair)
        procedure_CreateActiveGA(*pair);
    close();
}

void TfmActiveDevace::N1Click()
{
    // A refused re-check, with nothing selected, a pair gone or a run busy, does nothing visible
    // here.
    m_model.recheckSelected();
}

void TfmActiveDevace::Timer1Timer()
{
    if (m_model.tick())
        showRows();
}
