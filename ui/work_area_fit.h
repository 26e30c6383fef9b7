#pragma once
// Keeping tool windows inside the main window's work area, which on a laptop screen (1366x768) is
// smaller than several designed window sizes: a window is moved and, where it must, shrunk to the
// area; what it holds then scrolls instead of leaving the screen.

#include <QScrollArea>

class QMdiSubWindow;

enum class AreaFit
{
    // A window just opened keeps its designed size where it can and is moved inside.
    MoveFirst,
    // A cascaded window keeps its place in the cascade and gives up size first.
    ShrinkFirst,
};

// Moves and shrinks (never below its minimum size) a subwindow so that it lies inside the
// viewport of its MDI area; nothing when it stands in no area.
void fitIntoWorkArea(QMdiSubWindow *sub, AreaFit fit = AreaFit::MoveFirst);

// A scroll area without a frame of its own showing `content`, which keeps its own width and
// scrolls up and down when the window is lower than it.
QScrollArea *scrollingPage(QWidget *content);
