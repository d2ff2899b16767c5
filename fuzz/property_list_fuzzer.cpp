// Feeds arbitrary bytes, as the content of a bundle's Info.plist, to the reading behind
// `read_bundle_version`. The property must hold for every input: no crash, no hang, no
// sanitizer finding, and a version, when there is one, that is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "plugin/property_list.hpp"
#include "plugin/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto version = tarvelle::version_from_property_list(bytes);
    if (version && !tarvelle::is_valid_utf8(*version)) std::abort();
    return 0;
}
