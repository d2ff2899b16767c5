// Limits of the libplist reader that Foundation does not share: these hold only where
// `read_bundle_version` rests on libplist.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "plugin/bundle_version.hpp"
#include "support/bundle_fixture.hpp"
#include "support/temp_dir.hpp"

namespace tarvelle {
namespace {

namespace fs = std::filesystem;
using fixture::TempDir;
using fixture::write_bundle;
using fixture::xml_plist;

TEST(ReadBundleVersion, ListsAboveEightMebibytesAreNotRead) {
    TempDir dir;
    const std::string head = xml_plist("<key>CFBundleShortVersionString</key><string>9.9</string>");
    // Padding inside the document keeps it well-formed, so only the size decides.
    const auto padded = [&](std::size_t size) {
        std::string text = head;
        text.insert(text.find("<dict>"), "<!--" + std::string(size - head.size() - 7, ' ') + "-->");
        return text;
    };
    const std::size_t limit = 8u * 1024 * 1024;
    write_bundle(dir / "at limit.vst3", padded(limit));
    write_bundle(dir / "above limit.vst3", padded(limit + 1));
    ASSERT_EQ(fs::file_size(dir / "at limit.vst3" / "Contents" / "Info.plist"), limit);
    EXPECT_EQ(read_bundle_version((dir / "at limit.vst3").string()), "9.9");
    EXPECT_EQ(read_bundle_version((dir / "above limit.vst3").string()), std::nullopt);
}

}  // namespace
}  // namespace tarvelle
