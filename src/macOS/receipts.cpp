#include "macOS/receipts.hpp"

#include <string>

#include "macOS/removal.hpp"

namespace tarvelle {

ReceiptState receipt_state(Authorization& tools, std::string_view receipt_id) {
    const std::string arguments[] = {"--pkg-info", std::string(receipt_id)};
    const ToolEnd end = tools.run_to_end(kPackageTool, arguments);
    if (end.exit_status == 0) return ReceiptState::Known;
    if (end.exit_status == 1) return ReceiptState::NotKnown;
    return ReceiptState::Unanswered;
}

ToolEnd forget_receipt_and_wait(Authorization& tools, std::string_view receipt_id) {
    const std::string arguments[] = {"--forget", std::string(receipt_id)};
    return tools.run_to_end(kPackageTool, arguments);
}

}  // namespace tarvelle
