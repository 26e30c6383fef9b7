/*
 * Puts a QLineEdit over the grid's current cell and writes its text back through setCell. The
 * editor filters events of the grid, its viewport and the line editor. Grid key presses may open
 * it through gridKey, and line-editor keys go through editorKey. Mouse presses, focus loss, moving
 * to another cell and scrolling all commit. m_col and m_row record the open cell and are -1 while
 * closed, which is what Editing, Commit and close all depend on.
 */
#include "platform/string_grid_editor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>

#include "platform/string_grid.h"

namespace platform {

// A child of the viewport made before its line editor, so that when the grid goes the editor goes
// first and no event of the grid's destruction reaches it or the line editor's handling.
TStringGridEditor::TStringGridEditor(TStringGrid *grid)
    : QObject(grid->viewport()), m_grid(grid), m_viewport(grid->viewport()),
      m_edit(new QLineEdit(grid->viewport()))
{
    m_edit->setObjectName(QStringLiteral("InplaceEditor"));
    m_edit->setFrame(false);
    m_edit->hide();
    m_grid->installEventFilter(this);
    m_viewport->installEventFilter(this);
    m_edit->installEventFilter(this);
    connect(m_grid, &TStringGrid::cellSelected, this, [this](int col, int row) {
        if (Editing() && (col != m_col || row != m_row))
            Commit();
    });
    // Scrolling moves the cell under the editor, so its geometry would be stale; the text is
    // written instead.
    for (QScrollBar *bar : {m_grid->verticalScrollBar(), m_grid->horizontalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, [this] { Commit(); });
}

TStringGridEditor::~TStringGridEditor()
{
    // The filter is removed first so the line editor's destruction events never reach eventFilter.
    m_edit->removeEventFilter(this);
    delete m_edit;
}

void TStringGridEditor::setEnabled(bool enabled)
{
    if (!enabled)
        Commit();
    m_enabled = enabled;
}

bool TStringGridEditor::ShowEditor()
{
    const int col = m_grid->Col();
    const int row = m_grid->Row();
    // Fixed cells are never edited.
    if (!m_enabled || col < m_grid->FixedCols() || row < m_grid->FixedRows())
        return false;
    const QRect rect = m_grid->CellRect(col, row);
    // A cell scrolled out of view has an empty rect and cannot hold the editor.
    if (rect.isEmpty())
        return false;
    m_col = col;
    m_row = row;
    m_edit->setGeometry(rect);
    m_edit->setText(m_grid->Cells(col, row));
    m_edit->selectAll();
    m_edit->show();
    m_edit->setFocus();
    return true;
}

void TStringGridEditor::Commit()
{
    if (!Editing())
        return;
    const int col = m_col;
    const int row = m_row;
    const QString text = m_edit->text();
    // Closing before setCell means any Commit reached again during setCell finds the editor closed
    // and returns.
    close();
    m_grid->setCell(col, row, text);
}

void TStringGridEditor::Cancel()
{
    close();
}

void TStringGridEditor::close()
{
    // Focus is read before hiding, because hiding a focused widget moves the focus away.
    const bool hadFocus = m_edit->hasFocus();
    m_col = m_row = -1;
    m_edit->hide();
    if (hadFocus)
        m_grid->setFocus();
}

bool TStringGridEditor::gridKey(QKeyEvent *event)
{
    // OnKeyDown sees every key here, even with editing off.
    if (OnKeyDown)
        OnKeyDown(event->key(), event->modifiers());
    if (!m_enabled)
        return false;
    if (event->key() == Qt::Key_F2)
        return ShowEditor();
    const QString text = event->text();
    // A printable character without Ctrl or Alt starts editing with that character as the text.
    // Typing "a" opens the editor holding "a"; Ctrl+C does not open it.
    const bool typed = !text.isEmpty() && text.at(0).isPrint() &&
                       !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (typed && ShowEditor()) {
        m_edit->setText(text);
        return true;
    }
    return false;
}

bool TStringGridEditor::editorKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Commit();
        if (OnKeyDown)
            OnKeyDown(event->key(), event->modifiers());
        return true;
    case Qt::Key_Escape:
        Cancel();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        // Leaving the cell: the text is written and the grid moves as it would.
        Commit();
        // The original event is consumed by the line editor. A copy is sent to the grid after the
        // commit, so the grid's own navigation moves the current cell.
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
        QApplication::sendEvent(m_grid, &copy);
        return true;
    }
    default:
        return false;
    }
}

bool TStringGridEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::KeyPress)
            return editorKey(static_cast<QKeyEvent *>(event));
        if (event->type() == QEvent::FocusOut && Editing())
            Commit();
        return false;
    }
    if (watched == m_grid) {
        // While editing, keys are left to the line editor.
        if (event->type() == QEvent::KeyPress && !Editing())
            return gridKey(static_cast<QKeyEvent *>(event));
        return false;
    }
    if (watched == m_viewport) {
        if (event->type() == QEvent::MouseButtonPress && Editing())
            Commit();
        else if (event->type() == QEvent::MouseButtonDblClick && m_enabled)
            ShowEditor();
    }
    return false;
}

} // namespace platform
