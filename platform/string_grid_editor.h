#pragma once
// In-place editing for a TStringGrid: a line editor over the current (never fixed) cell. Typing
// a character opens it with that character, F2 or a double click with the cell's text; Enter
// writes the text into Cells and then hands the key to OnKeyDown, as a grid with editing on
// reports Enter to its window; Escape leaves the cell as it was. Moving to another cell,
// scrolling, a click in the grid or the editor losing the focus also write the text.
//
// It watches the grid's events rather than living inside the grid, so a grid without editing
// pays nothing for it.

#include <functional>

#include <QObject>

class QKeyEvent;
class QLineEdit;
class QWidget;

namespace platform {

class TStringGrid;

class TStringGridEditor : public QObject
{
    Q_OBJECT

public:
    // Owned by the grid; editing is off until setEnabled(true).
    explicit TStringGridEditor(TStringGrid *grid);
    ~TStringGridEditor() override;

    bool Enabled() const { return m_enabled; }
    // Turning editing off writes an open editor's text first.
    void setEnabled(bool enabled);
    bool Editing() const { return m_col >= 0; }
    QLineEdit *Editor() const { return m_edit; }

    // Opens the editor on the current cell with its text selected. False when editing is off or
    // no cell is current.
    bool ShowEditor();
    // Writes the editor's text into its cell and closes it; nothing when it is not open.
    void Commit();
    // Closes the editor leaving the cell as it was.
    void Cancel();

    // Every key pressed in the grid while the editor is closed, and Enter once it has written
    // its text: OnKeyDown(key, modifiers).
    std::function<void(int key, Qt::KeyboardModifiers modifiers)> OnKeyDown;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool gridKey(QKeyEvent *event);
    bool editorKey(QKeyEvent *event);
    void close();

    TStringGrid *m_grid;
    QWidget *m_viewport;
    QLineEdit *m_edit;
    bool m_enabled = false;
    // The cell being edited; -1 when the editor is closed.
    int m_col = -1;
    int m_row = -1;
};

} // namespace platform
