// Feeds arbitrary bytes, as the content of a bundle's Info.plist, to the reading behind
// `read_bundle_version`. The property must hold for every input: no crash, no hang, no
// sanitizer finding, and a version, when there is one, that is valid UTF-8. For XML, the check
// must also read the list as libplist reads it: it gives up only on what libplist gives up on,
// and counts at least the nodes of the tree libplist builds, so that no part of a list it
// vouches for went unread.
#include <plist/plist.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <type_traits>

#include "plugin/property_list.hpp"
#include "plugin/property_list_check.hpp"
#include "plugin/utf8.hpp"

namespace {

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistNode = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistDeleter>;

// The nodes of a tree, each key of a dictionary one of them.
std::uint64_t count_nodes(plist_t node) {
    std::uint64_t nodes = 1;
    if (plist_get_node_type(node) == PLIST_ARRAY) {
        for (std::uint32_t i = 0; i < plist_array_get_size(node); ++i) {
            nodes += count_nodes(plist_array_get_item(node, i));
        }
    } else if (plist_get_node_type(node) == PLIST_DICT) {
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        char* key = nullptr;
        plist_t value = nullptr;
        for (plist_dict_next_item(node, iter, &key, &value); value != nullptr;
             plist_dict_next_item(node, iter, &key, &value)) {
            nodes += 1 + count_nodes(value);
            std::free(key);
            key = nullptr;
        }
        std::free(key);
        std::free(iter);
    }
    return nodes;
}

bool is_within_limits(const tarvelle::XmlListWork& work) {
    return work.nodes <= tarvelle::kMaxPropertyListNodes &&
           work.nesting <= tarvelle::kMaxPropertyListNesting &&
           work.moved_bytes <= tarvelle::kMaxPropertyListBytes &&
           work.key_steps <= tarvelle::kMaxPropertyListKeySteps;
}

// Inputs here are small, so libplist may be handed what the check refuses for its cost.
void check_reads_xml_as_libplist_does(std::string_view bytes) {
    const tarvelle::XmlListWork work = tarvelle::xml_list_work(bytes);
    if (!is_within_limits(work) && work.well_formed) return;
    plist_t root = nullptr;
    plist_from_xml(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    const PlistNode tree(root);
    if (!work.well_formed && tree) std::abort();
    if (tree && count_nodes(tree.get()) > work.nodes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto version = tarvelle::version_from_property_list(bytes);
    if (version && !tarvelle::is_valid_utf8(*version)) std::abort();
    if (!bytes.empty() && !tarvelle::is_binary_property_list(bytes)) {
        check_reads_xml_as_libplist_does(bytes);
    }
    return 0;
}
