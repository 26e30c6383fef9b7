#pragma once
// The windows are laid out for Times New Roman at 16 pixels, which a Linux machine does not have.
// Liberation Serif has the same metrics, so mapping the family to it keeps the designed widths
// of labels and buttons on every machine, whatever other fonts happen to be installed.

#include <QFont>

inline const QString C_DesignedFamily = QStringLiteral("Times New Roman");

// Maps the designed family to its metric-compatible stand-in. Call once after the application
// object exists (the program's main and the tests' main).
void installDesignedFontSubstitutes();

// The designed font of a window: Times New Roman at `pixels` pixels.
QFont designedFont(int pixels = 16);
