#pragma once
// Texts below the windows are UTF-8 std::string; a window shows them as QString.

#include <string>

#include <QString>

inline QString q(const std::string &text)
{
    return QString::fromStdString(text);
}
