/*
 * Shows the characteristic editor as a tool window: a panel of fields and five buttons beside a
 * string grid. Every event copies the controls into TEditFeaturesModel through storeControls, runs
 * the matching model step, then shows the model again, so the widgets keep no state of their own
 * between steps. Cell drawing, Enter in the grid and resizes of the grid are routed here as well.
 * The registration at the top lets the window be created for ToolWindowKind::EditFeatures.
 */
#include "settings/characteristic_editor_window.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/string_grid.h"
#include "platform/string_grid_editor.h"
#include "ui/qt_text.h"

namespace {

// The factory builds the window from its context; the pair function always returns a default
// TDevicePair.
const ToolWindowRegistration characteristicEditorRegistration{
    ToolWindowKind::EditFeatures,
    {[](const ToolWindowContext &ctx) -> QWidget * { return new TfmEditFeatures(ctx); },
     pairOfWidget<TfmEditFeatures>([](const TfmEditFeatures &) { return TDevicePair{}; })}};

// Converts Qt text into the std::string the model works with.
std::string s(const QString &text)
{
    return text.toStdString();
}

QToolButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each button at least as wide as its text; the panel's spare width is shared out.
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return b;
}

} // namespace

TfmEditFeatures::TfmEditFeatures(const ToolWindowContext &ctx, QWidget *parent)
    : ToolWindowBase(ctx, C_DesignedSize, parent)
{
    setObjectName(QStringLiteral("fmEditFeatures"));
    setWindowTitle(C_Caption_EditFeatures);

    auto *panel = new QWidget(this);
    // At least the designed width, wider where the buttons' texts need it.
    panel->setMinimumWidth(C_PanelWidth);
    // The fixed horizontal policy keeps the panel at its width, while the grid, with stretch 1,
    // takes all the extra width.
    panel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto *form = new QVBoxLayout(panel);
    auto field = [&](const QString &label, QWidget *control) {
        form->addWidget(new QLabel(label, panel));
        form->addWidget(control);
    };
    auto edit = [&](const char *name) {
        auto *e = new QLineEdit(panel);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };

    ComboBox1 = new QComboBox(panel);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    for (const std::string &item : TEditFeaturesModel::kindItems())
        ComboBox1->addItem(q(item));
    field(QStringLiteral("Выберете тип характеристики"), ComboBox1);
    Edit1 = edit("Edit1");
    field(QStringLiteral("Описание характеристики"), Edit1);
    Edit2 = edit("Edit2");
    field(QStringLiteral("Длинна характеристики"), Edit2);
    Edit3 = edit("Edit3");
    field(QStringLiteral("Измеряемый компанент"), Edit3);
    Edit4 = edit("Edit4");
    field(QStringLiteral("Диапазон измеряемых концентраций"), Edit4);
    ComboBox2 = new QComboBox(panel);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setEditable(true);
    // With NoInsert a typed unit is read as the current text but never added to the list.
    ComboBox2->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string &item : TEditFeaturesModel::unitItems())
        ComboBox2->addItem(q(item));
    // The unit is kept as written; nothing compares it with the units a detector knows.
    ComboBox2->setToolTip(
        QStringLiteral("Единицы записываются в файл как текст и ни с чем не сравниваются"));
    field(QStringLiteral("Еденицы измерения"), ComboBox2);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    SpeedButton1 = button(panel, "SpeedButton1", QStringLiteral("Новая"));
    SpeedButton2 = button(panel, "SpeedButton2", QStringLiteral("Сохранить"));
    SpeedButton3 = button(panel, "SpeedButton3", QStringLiteral("Список"));
    SpeedButton4 = button(panel, "SpeedButton4", QStringLiteral("Копия"));
    SpeedButton5 = button(panel, "SpeedButton5", QStringLiteral("Редакт."));
    for (QToolButton *b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5})
        buttons->addWidget(b);
    form->addLayout(buttons);
    form->addStretch(1);

    StringGrid1 = new platform::TStringGrid(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    // Row 0 and column 0 are fixed headers, matching the layout of the model's sheet.
    StringGrid1->setFixedCols(1);
    StringGrid1->setFixedRows(1);
    // The filter on the viewport catches its resizes; see eventFilter.
    StringGrid1->viewport()->installEventFilter(this);
    // Cells are typed through this editor; storeControls commits it and showGrid cancels it.
    GridEditor = new platform::TStringGridEditor(StringGrid1);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel);
    layout->addWidget(StringGrid1, 1);

    connect(ComboBox1, &QComboBox::activated, this, &TfmEditFeatures::ComboBox1Select);
    connect(Edit2, &QLineEdit::returnPressed, this, &TfmEditFeatures::Edit2KeyDown);
    connect(SpeedButton1, &QToolButton::clicked, this, &TfmEditFeatures::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TfmEditFeatures::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TfmEditFeatures::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TfmEditFeatures::SpeedButton4Click);
    connect(SpeedButton5, &QToolButton::clicked, this, &TfmEditFeatures::SpeedButton5Click);
    // The grid's callbacks are std::function members, so they are assigned here rather than
    // connected.
    StringGrid1->OnSelectCell = [this](int col, int row, bool &canSelect) {
        StringGrid1SelectCell(col, row, canSelect);
    };
    StringGrid1->OnDrawCell = [this](QPainter &painter, int col, int row, const QRect &rect) {
        StringGrid1DrawCell(painter, col, row, rect);
    };
    GridEditor->OnKeyDown = [this](int key, Qt::KeyboardModifiers) {
        StringGrid1KeyDown(key);
    };

    // The first show builds the panel and grid from the model's initial state.
    showModel();
}

void TfmEditFeatures::ComboBox1Select(int index)
{
    storeControls();
    m_model.ComboBox1Select(index);
    // Shown also when the choice was refused, so the drop-down goes back to the kind in force.
    showModel();
}

void TfmEditFeatures::Edit2KeyDown()
{
    storeControls();
    m_model.Edit2Enter();
    showModel();
}

void TfmEditFeatures::SpeedButton1Click()
{
    // Each handler takes the same three steps: without storeControls the model would act on stale
    // texts, and without showModel the widgets would keep showing the old state.
    storeControls();
    m_model.SpeedButton1Click();
    showModel();
}

void TfmEditFeatures::SpeedButton2Click()
{
    storeControls();
    m_model.SpeedButton2Click();
    showModel();
}

void TfmEditFeatures::SpeedButton3Click()
{
    storeControls();
    m_model.SpeedButton3Click();
    showModel();
}

void TfmEditFeatures::SpeedButton4Click()
{
    storeControls();
    m_model.SpeedButton4Click();
    showModel();
}

void TfmEditFeatures::SpeedButton5Click()
{
    storeControls();
    m_model.SpeedButton5Click();
    showModel();
}

void TfmEditFeatures::StringGrid1SelectCell(int col, int row, bool &)
{
    // In the value table a selection only records the cell for a later Enter; nothing is stored or
    // shown again, so typing is not disturbed.
    if (!m_model.ListFeaturesActive) {
        m_model.AcolS = col;
        m_model.ARowS = row;
        return;
    }
    storeControls();
    m_model.StringGrid1SelectCell(col, row);
    // Only the panel is shown again, because the grid still holds the same list.
    showPanel();
}

void TfmEditFeatures::StringGrid1KeyDown(int key)
{
    // Other keys pass through without touching the model.
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    storeControls();
    m_model.StringGrid1Enter();
    // Only the grid is shown again, since an Enter changes at most the current cell.
    showGrid();
}

void TfmEditFeatures::StringGrid1DrawCell(QPainter &painter, int col, int row, const QRect &rect)
{
    // Header cells are painted in the button-shadow colour and the current value cell in the
    // highlight colours; column 0 is left-aligned and the others are centred.
    const bool fixed = row == 0 || col == 0;
    const bool current = !fixed && col == StringGrid1->Col() && row == StringGrid1->Row();
    const QPalette &pal = StringGrid1->palette();
    painter.fillRect(rect, fixed     ? platform::colors::clBtnShadow()
                           : current ? pal.color(QPalette::Highlight)
                                     : pal.color(QPalette::Base));
    painter.setPen(current ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
    const Qt::Alignment align = col == 0 ? Qt::AlignLeft : Qt::AlignHCenter;
    painter.drawText(rect.adjusted(2, 0, -2, 0), int(align | Qt::AlignVCenter) | Qt::TextSingleLine,
                     StringGrid1->Cells(col, row));
}

bool TfmEditFeatures::eventFilter(QObject *watched, QEvent *event)
{
    // The value columns share the grid's width, also after the window is resized.
    if (watched == StringGrid1->viewport() && event->type() == QEvent::Resize)
        applyColumnWidths();
    // The event is passed on, so the viewport still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void TfmEditFeatures::storeControls()
{
    // Committing first moves the text of an open cell editor into the grid before the grid is
    // copied.
    GridEditor->Commit();
    TEditFeaturesPanel &p = m_model.panel;
    p.note = s(Edit1->text());
    p.rows = s(Edit2->text());
    p.gas = s(Edit3->text());
    p.range = s(Edit4->text());
    p.unit = s(ComboBox2->currentText());
    TEditFeaturesSheet &sheet = m_model.sheet;
    // The grid is copied back only when its size matches the sheet; otherwise the sheet stays as
    // the model last left it.
    if (sheet.cols != StringGrid1->ColCount() || sheet.rows != StringGrid1->RowCount())
        return;
    for (int r = 0; r < sheet.rows; ++r)
        for (int c = 0; c < sheet.cols; ++c)
            sheet.setCell(c, r, s(StringGrid1->Cells(c, r)));
}

void TfmEditFeatures::showPanel()
{
    const TEditFeaturesPanel &p = m_model.panel;
    {
        const QSignalBlocker block(ComboBox1);
        // An index of -1 leaves no item selected, so the placeholder set next shows the kind's
        // name.
        ComboBox1->setCurrentIndex(p.kindIndex);
        ComboBox1->setPlaceholderText(q(p.kindText));
    }
    // Signals are blocked so that showing the model does not run handlers as if the user had
    // typed.
    for (auto [edit, text] : {std::pair{Edit1, &p.note}, std::pair{Edit2, &p.rows},
                              std::pair{Edit3, &p.gas}, std::pair{Edit4, &p.range}}) {
        const QSignalBlocker block(edit);
        edit->setText(q(*text));
    }
    const QSignalBlocker block(ComboBox2);
    ComboBox2->setEditText(q(p.unit));
    // Saving is disabled while the grid lists files.
    SpeedButton2->setEnabled(m_model.canSave());
}

void TfmEditFeatures::showGrid()
{
    // Cancelling drops any open edit, so an old cell editor cannot write into the rebuilt grid.
    GridEditor->Cancel();
    const TEditFeaturesSheet &sheet = m_model.sheet;
    StringGrid1->setColCount(sheet.cols);
    StringGrid1->setRowCount(sheet.rows);
    for (int r = 0; r < sheet.rows; ++r)
        for (int c = 0; c < sheet.cols; ++c)
            StringGrid1->setCell(c, r, q(sheet.cell(c, r)));
    applyColumnWidths();
    // The file list cannot be typed into.
    GridEditor->setEnabled(!m_model.ListFeaturesActive);
}

void TfmEditFeatures::showModel()
{
    showPanel();
    showGrid();
}

void TfmEditFeatures::applyColumnWidths()
{
    const std::vector<int> widths = m_model.columnWidths(StringGrid1->viewport()->width());
    // Widths for columns the grid does not have are ignored.
    for (int c = 0; c < int(widths.size()) && c < StringGrid1->ColCount(); ++c)
        StringGrid1->setColWidth(c, widths[std::size_t(c)]);
}
