#pragma once
// Pictures for the small tool buttons of the windows, drawn in code as the tool bar's are, so that
// no button depends on an emoji or any other font a machine may not have.

#include <QIcon>

enum class ButtonPicture
{
    Start,   // a triangle pointing right: start reading
    Save,    // a diskette: write to a file
    Text,    // a page with lines: write a text file
    Open,    // an open folder: read from a file
    Picture, // a framed landscape: save a picture
};

// A 20 by 20 pixel picture, in colour and greyed for a disabled button.
QIcon buttonPicture(ButtonPicture picture);
