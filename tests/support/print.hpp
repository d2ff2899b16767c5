#pragma once

#include <ostream>

#include "main/message.hpp"

namespace tarvelle {

// Readable messages in test failures.
inline void PrintTo(const Message& message, std::ostream* out) {
    std::visit(
        [out](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, Uninstall>) *out << "Uninstall";
            if constexpr (std::is_same_v<M, Rescan>) *out << "Rescan";
            if constexpr (std::is_same_v<M, CloseAlert>) *out << "CloseAlert";
            if constexpr (std::is_same_v<M, ToggleComponent>) {
                *out << "ToggleComponent{" << m.product << ", " << m.component << "}";
            }
            if constexpr (std::is_same_v<M, SetProductSelection>) {
                *out << "SetProductSelection{" << m.product << ", " << m.all_selected << "}";
            }
        },
        message);
}

}  // namespace tarvelle
