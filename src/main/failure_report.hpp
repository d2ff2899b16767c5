#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvelle {

// Why the window could not be brought up.
enum class StartFailure : std::uint8_t {
    ExecutorCreationFailed,
    WindowCreationFailed,
    GraphicsCreationFailed,
};

std::string_view failure_name(StartFailure failure);

// Every run of white space (line breaks included) becomes one space; nothing at either end.
std::string fold_onto_one_line(std::string_view text);

// The single line written to standard error: "Error: " kind "(" description ")" and a line feed.
std::string failure_report(StartFailure failure, std::string_view description);

}  // namespace tarvelle
