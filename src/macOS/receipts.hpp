#pragma once

#include <cstdint>
#include <string_view>

#include "macOS/authorization.hpp"

namespace tarvelle {

// Whether the system's installer database still holds a receipt.
enum class ReceiptState : std::uint8_t {
    Known,       // the package tool describes it ("--pkg-info" exits 0)
    NotKnown,    // the package tool knows no such receipt (exits 1)
    Unanswered,  // the package tool did not start, or ended otherwise
};

// Asks the package tool ("--pkg-info") and waits for its answer. Needs no rights.
ReceiptState receipt_state(Authorization& tools, std::string_view receipt_id);

// Asks the package tool to forget `receipt_id` and waits for it.
ToolEnd forget_receipt_and_wait(Authorization& tools, std::string_view receipt_id);

}  // namespace tarvelle
