#include "main/failure_report.hpp"

namespace tarvelle {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::string_view failure_name(StartFailure failure) {
    switch (failure) {
        case StartFailure::ExecutorCreationFailed: return "ExecutorCreationFailed";
        case StartFailure::WindowCreationFailed: return "WindowCreationFailed";
        case StartFailure::GraphicsCreationFailed: return "GraphicsCreationFailed";
    }
    return "WindowCreationFailed";
}

std::string fold_onto_one_line(std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    bool pending_space = false;
    for (const char c : text) {
        if (is_space(c)) {
            pending_space = !folded.empty();
            continue;
        }
        if (pending_space) folded.push_back(' ');
        pending_space = false;
        folded.push_back(c);
    }
    return folded;
}

std::string failure_report(StartFailure failure, std::string_view description) {
    std::string line = "Error: ";
    line += failure_name(failure);
    line += '(';
    line += fold_onto_one_line(description);
    line += ")\n";
    return line;
}

}  // namespace tarvelle
