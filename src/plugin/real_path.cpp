#include "plugin/real_path.hpp"

#include <cstdlib>
#include <memory>

namespace tarvelle {

namespace {

struct FreeDeleter {
    void operator()(char* text) const { std::free(text); }
};

}  // namespace

std::optional<std::string> real_path(const std::string& path) {
    const std::unique_ptr<char, FreeDeleter> resolved(::realpath(path.c_str(), nullptr));
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

}  // namespace tarvelle
