#include "plugin/bundle_version.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/bundle_fixture.hpp"
#include "support/temp_dir.hpp"

namespace tarvelle {
namespace {

namespace fs = std::filesystem;
using fixture::binary_plist;
using fixture::TempDir;
using fixture::write_bundle;
using fixture::xml_plist;

struct VersionCase {
    const char* name;
    std::string entries;
    std::optional<std::string> expected;
};

// Each value form, written once as XML and once in the binary form.
const VersionCase kVersionCases[] = {
    {"string", "<key>CFBundleShortVersionString</key><string>3.1.4</string>", "3.1.4"},
    {"empty string", "<key>CFBundleShortVersionString</key><string></string>", ""},
    {"kept unchanged", "<key>CFBundleShortVersionString</key><string> 2.0 beta\t</string>",
     " 2.0 beta\t"},
    {"non-ASCII", "<key>CFBundleShortVersionString</key><string>2.0\xe2\x80\x93rc</string>",
     "2.0\xe2\x80\x93rc"},
    {"integer", "<key>CFBundleShortVersionString</key><integer>3</integer>", std::nullopt},
    {"real", "<key>CFBundleShortVersionString</key><real>3.5</real>", std::nullopt},
    {"boolean", "<key>CFBundleShortVersionString</key><true/>", std::nullopt},
    {"date", "<key>CFBundleShortVersionString</key><date>2024-01-01T00:00:00Z</date>",
     std::nullopt},
    {"array", "<key>CFBundleShortVersionString</key><array><string>1</string></array>",
     std::nullopt},
    {"dictionary", "<key>CFBundleShortVersionString</key><dict/>", std::nullopt},
    {"key missing", "<key>CFBundleVersion</key><string>77</string>", std::nullopt},
};

TEST(ReadBundleVersion, TakesOnlyAStringValueInEitherForm) {
    TempDir dir;
    for (const VersionCase& c : kVersionCases) {
        SCOPED_TRACE(c.name);
        const fs::path xml = dir / (std::string(c.name) + " xml.vst3");
        const fs::path binary = dir / (std::string(c.name) + " binary.vst3");
        write_bundle(xml, xml_plist(c.entries));
        write_bundle(binary, binary_plist(c.entries));
        EXPECT_EQ(read_bundle_version(xml.string()), c.expected);
        EXPECT_EQ(read_bundle_version(binary.string()), c.expected);
    }
}

TEST(ReadBundleVersion, NoVersionWhenThereIsNoUsableList) {
    TempDir dir;
    const std::string with_version =
        xml_plist("<key>CFBundleShortVersionString</key><string>1.0</string>");

    fs::create_directories(dir / "no list.vst3" / "Contents");
    write_bundle(dir / "empty.vst3", "");
    write_bundle(dir / "malformed.vst3", "<?xml version=\"1.0\"?><plist><dict><key>");
    write_bundle(dir / "truncated.vst3", with_version.substr(0, with_version.size() / 2));
    write_bundle(dir / "truncated binary.vst3",
                 binary_plist("<key>CFBundleShortVersionString</key><string>1.0</string>")
                     .substr(0, 20));
    write_bundle(dir / "array root.vst3",
                 "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>1.0</string>"
                 "</array></plist>");
    write_bundle(dir / "garbage.vst3", std::string(4096, '\x01'));
    fs::create_directories(dir / "folder list.vst3" / "Contents" / "Info.plist");
    fixture::write_file(dir / "plain file.vst3", with_version);

    for (const char* name : {"missing.vst3", "no list.vst3", "empty.vst3", "malformed.vst3",
                             "truncated.vst3", "truncated binary.vst3", "array root.vst3",
                             "garbage.vst3", "folder list.vst3", "plain file.vst3"}) {
        EXPECT_EQ(read_bundle_version((dir / name).string()), std::nullopt) << name;
    }
}

TEST(ReadBundleVersion, FifoInPlaceOfTheListDoesNotBlock) {
    TempDir dir;
    fs::create_directories(dir / "fifo.vst3" / "Contents");
    ASSERT_EQ(::mkfifo((dir / "fifo.vst3" / "Contents" / "Info.plist").c_str(), 0600), 0);
    EXPECT_EQ(read_bundle_version((dir / "fifo.vst3").string()), std::nullopt);
}

TEST(ReadBundleVersion, DeviceInPlaceOfTheListGivesNoVersion) {
    TempDir dir;
    fs::create_directories(dir / "device.vst3" / "Contents");
    fs::create_symlink("/dev/zero", dir / "device.vst3" / "Contents" / "Info.plist");
    EXPECT_EQ(read_bundle_version((dir / "device.vst3").string()), std::nullopt);
}

TEST(ReadBundleVersion, FollowsLinksToTheBundleAndTheList) {
    TempDir dir;
    write_bundle(dir / "real.vst3", xml_plist("<key>CFBundleShortVersionString</key>"
                                              "<string>4.2</string>"));
    fs::create_directory_symlink(dir / "real.vst3", dir / "link.vst3");
    fs::create_directories(dir / "list link.vst3" / "Contents");
    fs::create_symlink(dir / "real.vst3" / "Contents" / "Info.plist",
                       dir / "list link.vst3" / "Contents" / "Info.plist");
    EXPECT_EQ(read_bundle_version((dir / "link.vst3").string()), "4.2");
    EXPECT_EQ(read_bundle_version((dir / "list link.vst3").string()), "4.2");
}

}  // namespace
}  // namespace tarvelle
