#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelle {

// Larger property lists are not information property lists; reading them would only cost time.
inline constexpr std::size_t kMaxInformationListSize = 8 * 1024 * 1024;

// Where a bundle keeps its information property list.
std::string information_list_path(std::string_view bundle);

// The size of the list at `list_path` when it is a regular file (links followed) of at most the
// limit; nothing otherwise. Readers open nothing else, so that a FIFO or device in its place can
// never hold the scan.
std::optional<std::uint64_t> readable_information_list_size(const std::string& list_path);

// True when the list at `list_path` has a size by the rule above.
bool is_readable_information_list(const std::string& list_path);

}  // namespace tarvelle
