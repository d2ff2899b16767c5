// Removal through the stand-in layer, with the real remove tool on real folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "macOS/removal.hpp"
#include "plugin/scan.hpp"
#include "support/bundle_fixture.hpp"
#include "support/recording_layer.hpp"
#include "support/temp_dir.hpp"

namespace tarvelle {
namespace {

namespace fs = std::filesystem;
using fixture::RecordingLayer;
using fixture::TempDir;
using fixture::write_file;

// A name that a shell would split, expand and quote-strip, and a newline that a line-based
// hand-over would cut.
const std::string kAwkwardName = "odd $HOME 'single' \"double\" *\nsecond line.vst3";

Component ticked(const fs::path& path, std::optional<std::string_view> receipt_id = std::nullopt) {
    return Component{.path = path.string(), .receipt_id = receipt_id, .selected = true};
}

bool entry_exists(const fs::path& path) {
    return fs::exists(fs::symlink_status(path));
}

// These tests hand real folders to the real remove tool. A layer that got its arguments wrong
// could delete something else, so each test first checks that arguments arrive unchanged.
class StandInRemoval : public testing::Test {
protected:
    void SetUp() override {
        const auto authorization = make_system_authorization_service()->acquire();
        ASSERT_NE(authorization, nullptr);
        const std::string arguments[] = {"%s|", "-r", "a b"};
        const ToolOutput output = authorization->launch_with_output("/usr/bin/printf", arguments);
        ASSERT_NE(output, nullptr);
        std::string text(64, '\0');
        text.resize(std::fread(text.data(), 1, text.size(), output.get()));
        ASSERT_EQ(text, "-r|a b|") << "the layer does not pass arguments unchanged";
    }
};

TEST_F(StandInRemoval, BundleFolderTreeIsGoneAfterTheRun) {
    TempDir dir;
    const fs::path bundle = dir / "Library/Audio/Plug-Ins/VST3/vessor3.vst3";
    fixture::write_bundle(bundle, fixture::xml_plist_with_version("3.1.0"));
    write_file(bundle / "Contents/MacOS/vessor3", "binary");
    write_file(bundle / "Contents/Resources/Presets/Init.preset", "preset");
    const fs::path neighbour = dir / "Library/Audio/Plug-Ins/VST3/kurlo.vst3";
    fixture::write_bundle(neighbour, fixture::xml_plist_with_version("1.0"));

    std::vector<Product> products{
        {"vessor3", {ticked(bundle, "com.tarvelle.vessor3.vst3")}},
        {"kurlo", {Component{.path = neighbour.string(), .receipt_id = "com.tarvelle.kurlo.vst3"}}},
    };
    for (Product& product : products) scan_components(product.components);
    ASSERT_TRUE(products[0].components[0].installed);

    uninstall_selected(products, *make_system_authorization_service());

    const Component& removed = products[0].components[0];
    EXPECT_FALSE(entry_exists(bundle));
    EXPECT_FALSE(removed.installed);
    EXPECT_FALSE(removed.selected);
    EXPECT_EQ(removed.outcome, RemovalOutcome::Removed);
    EXPECT_TRUE(products[1].components[0].installed);
    EXPECT_EQ(products[1].components[0].version, "1.0");
}

TEST_F(StandInRemoval, NothingBeyondTheTickedItemIsLost) {
    TempDir dir;
    const fs::path target = dir / "shared presets";
    write_file(target / "a.preset", "a");
    write_file(target / "Bass/b.preset", "b");
    const fs::path link = dir / "linked presets";
    fs::create_directory_symlink(target, link);

    const fs::path awkward = dir / kAwkwardName;
    write_file(awkward / "Contents/Info.plist", "plist");
    const fs::path lookalikes[] = {dir / "odd", dir / "second line.vst3",
                                   dir / kAwkwardName.substr(0, kAwkwardName.find('\n'))};
    for (const fs::path& lookalike : lookalikes) write_file(lookalike / "keep", "keep");

    std::vector<Product> products{{"p", {ticked(link), ticked(awkward)}}};
    uninstall_selected(products, *make_system_authorization_service());

    EXPECT_FALSE(entry_exists(link));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(target)));
    EXPECT_TRUE(fs::exists(target / "a.preset"));
    EXPECT_TRUE(fs::exists(target / "Bass/b.preset"));
    EXPECT_FALSE(entry_exists(awkward));
    for (const fs::path& lookalike : lookalikes) {
        SCOPED_TRACE(lookalike.string());
        EXPECT_TRUE(fs::exists(lookalike / "keep"));
    }
    for (const Component& component : products[0].components) {
        SCOPED_TRACE(component.path);
        EXPECT_EQ(component.outcome, RemovalOutcome::Removed);
        EXPECT_FALSE(component.installed);
    }
}

TEST_F(StandInRemoval, RemoveToolGetsThePathAsOneArgument) {
    TempDir dir;
    const fs::path awkward = dir / kAwkwardName;
    write_file(awkward / "Contents/Info.plist", "plist");
    // Writes each argument followed by a NUL byte, then does what the remove tool does.
    const fs::path recorder = dir / "recording-rm";
    write_file(recorder, "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + (dir / "arguments").string() +
                             "'\nexec /bin/rm \"$@\"\n");
    ::chmod(recorder.c_str(), 0755);

    std::vector<Product> products{{"p", {ticked(awkward)}}};
    // The stand-in layer runs the recorder in place of the remove tool.
    RecordingLayer layer(make_system_authorization_service(), recorder.string());
    uninstall_selected(products, layer);

    std::ifstream recorded(dir / "arguments", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(recorded), {}};
    // GNU rm's spelling of "stay on this file system", before the path.
    EXPECT_EQ(bytes,
              std::string("-r") + '\0' + "--one-file-system" + '\0' + awkward.string() + '\0');
    EXPECT_FALSE(entry_exists(awkward));
    EXPECT_EQ(products[0].components[0].outcome, RemovalOutcome::Removed);
}

TEST_F(StandInRemoval, ItemLeftInPlaceIsAFailure) {
    TempDir dir;
    const std::string tools[] = {"/bin/true", (dir / "missing-rm").string()};
    for (const std::string& tool : tools) {
        SCOPED_TRACE(tool);
        const fs::path bundle = dir / "kept.vst3";
        fixture::write_bundle(bundle, fixture::xml_plist_with_version("2.0"));
        std::vector<Product> products{{"p", {ticked(bundle)}}};
        products[0].components[0].installed = true;

        RecordingLayer layer(make_system_authorization_service(), tool);
        uninstall_selected(products, layer);

        const Component& component = products[0].components[0];
        EXPECT_TRUE(entry_exists(bundle));
        EXPECT_EQ(component.outcome, RemovalOutcome::DeleteFailed);
        EXPECT_EQ(failure_text(*component.outcome), "Failed to delete file.");
        EXPECT_TRUE(component.installed);
        EXPECT_FALSE(component.selected);
    }
}

}  // namespace
}  // namespace tarvelle
