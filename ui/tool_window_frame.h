#pragma once
// The frame of the tool windows that the design gives the close button only (with the system
// menu): no minimise and no maximise button.

class QWidget;

// Sets the flags of the MDI frame that holds `window`, once it sits in one; does nothing for a
// window outside a frame.
void keepCloseButtonOnly(QWidget *window);
