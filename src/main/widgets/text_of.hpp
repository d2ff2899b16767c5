#pragma once

#include <QString>
#include <string_view>

namespace tarvelle {

// The view's UTF-8 text as Qt holds it.
inline QString text_of(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace tarvelle
