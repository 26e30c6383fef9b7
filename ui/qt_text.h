#pragma once
// Texts below the windows are UTF-8 (std::string, string views, literals); a window shows them as
// QString.

#include <string_view>

#include <QString>

inline QString q(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
