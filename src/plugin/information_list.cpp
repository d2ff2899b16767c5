#include "plugin/information_list.hpp"

#include <sys/stat.h>

#include <cstdint>

namespace tarvelle {

std::string information_list_path(std::string_view bundle) {
    return std::string(bundle) + "/Contents/Info.plist";
}

std::optional<std::uint64_t> readable_information_list_size(const std::string& list_path) {
    struct stat info {};
    if (::stat(list_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > kMaxInformationListSize) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

bool is_readable_information_list(const std::string& list_path) {
    return readable_information_list_size(list_path).has_value();
}

}  // namespace tarvelle
