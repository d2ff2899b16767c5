// What a removal run meets on a real disk, through the stand-in layer that runs /bin/rm for real:
// whatever happens, nothing outside the ticked items loses a byte, and the rescan tells the truth.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "macOS/authorization.hpp"
#include "macOS/removal.hpp"
#include "plugin/scan.hpp"
#include "support/bundle_fixture.hpp"
#include "support/child_process.hpp"
#include "support/coded_state.hpp"
#include "support/recording_layer.hpp"
#include "support/temp_dir.hpp"

namespace tarvelle {
namespace {

namespace fs = std::filesystem;
using fixture::ChildUser;
using fixture::LayerCall;
using fixture::outcome_text;
using fixture::TempDir;

// Every file below `folder` with its contents, links with their targets.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink()) {
            files[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[name] = std::string(std::istreambuf_iterator<char>(in), {});
        } else {
            files[name] = "folder";
        }
    }
    return files;
}

bool entry_exists(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

struct Item {
    const char* name;  // below the items folder
    const char* receipt;
};

struct RemovalCase {
    const char* name;
    ChildUser user;
    std::string remove_tool;  // empty: the real one
    std::vector<Item> ticked;
    // Builds what the disk holds at the scan and changes it between the scan and the run.
    std::function<void(const fs::path& items, const fs::path& precious)> before_scan;
    std::function<void(const fs::path& items)> after_scan;
    std::vector<const char*> expected;  // per ticked item: "installed|missing outcome"
    std::vector<const char*> gone;      // below the items folder, after the run
    std::vector<const char*> kept;
    const char* launches;  // "forget" and "remove" lines, in order
};

void make_bundle(const fs::path& bundle) {
    fixture::write_bundle(bundle, fixture::xml_plist_with_version("1.0"));
    fixture::write_file(bundle / "Contents" / "Resources" / "factory.preset", "preset");
}

const RemovalCase kRemovalCases[] = {
    {
        "an item that vanished after the scan",
        ChildUser::Same,
        "",
        {{"a.vst3", "com.test.a"}},
        [](const fs::path& items, const fs::path&) { make_bundle(items / "a.vst3"); },
        [](const fs::path& items) { fs::remove_all(items / "a.vst3"); },
        {"missing -"},
        {"a.vst3"},
        {},
        "",  // nothing ticked is left to remove, so no rights are asked for
    },
    {
        "an item that is a link to a folder of precious files",
        ChildUser::Same,
        "",
        {{"a.vst3", "com.test.a"}},
        [](const fs::path& items, const fs::path& precious) {
            fs::create_directory_symlink(precious, items / "a.vst3");
        },
        {},
        {"missing removed"},
        {"a.vst3"},
        {},
        "remove a.vst3\nforget com.test.a\n",
    },
    {
        // The loop could not be looked through: it counts as still there and keeps its receipt,
        // in a run that removes another item.
        "a link loop in place of the item",
        ChildUser::Same,
        "",
        {{"a.vst3", "com.test.a"}, {"other.vst3", "com.test.other"}},
        [](const fs::path& items, const fs::path&) {
            fs::create_symlink(items / "b.vst3", items / "a.vst3");
            fs::create_symlink(items / "a.vst3", items / "b.vst3");
            make_bundle(items / "other.vst3");
        },
        {},
        {"installed Could not look at the item.", "missing removed"},
        {"other.vst3"},
        {"a.vst3", "b.vst3"},
        "remove other.vst3\nforget com.test.other\n",
    },
    {
        // Searching the folder was allowed at the scan and refused at the run: the item could
        // not be looked at, so it is still there, with its receipt.
        "an item in a folder the user may no longer search",
        ChildUser::Unprivileged,
        "",
        {{"locked/a.vst3", "com.test.a"}, {"other.vst3", "com.test.other"}},
        [](const fs::path& items, const fs::path&) {
            make_bundle(items / "locked" / "a.vst3");
            make_bundle(items / "other.vst3");
        },
        [](const fs::path& items) { fs::permissions(items / "locked", fs::perms::none); },
        {"installed Could not look at the item.", "missing removed"},
        {"other.vst3"},
        {"locked/a.vst3/Contents/Info.plist"},
        "remove other.vst3\nforget com.test.other\n",
    },
    {
        "two ticked items with the same receipt",
        ChildUser::Same,
        "",
        {{"a.vst3", "com.test.shared"}, {"a.component", "com.test.shared"}},
        [](const fs::path& items, const fs::path&) {
            make_bundle(items / "a.vst3");
            make_bundle(items / "a.component");
        },
        {},
        {"missing removed", "missing removed"},
        {"a.vst3", "a.component"},
        {},
        "remove a.vst3\nforget com.test.shared\nremove a.component\nforget com.test.shared\n",
    },
    {
        "a remove tool that fails without deleting",
        ChildUser::Same,
        "/bin/false",
        {{"a.vst3", "com.test.a"}},
        [](const fs::path& items, const fs::path&) { make_bundle(items / "a.vst3"); },
        {},
        {"installed Failed to delete file."},
        {},
        {"a.vst3/Contents/Info.plist", "a.vst3/Contents/Resources/factory.preset"},
        "remove a.vst3\n",  // the item stays, and so does its receipt
    },
    {
        // rm deletes what it may, reports the rest and exits with an error.
        "a remove tool that cannot delete everything",
        ChildUser::Unprivileged,
        "",
        {{"a.vst3", "com.test.a"}},
        [](const fs::path& items, const fs::path&) {
            make_bundle(items / "a.vst3");
            fs::permissions(items / "a.vst3" / "Contents" / "Resources",
                            fs::perms::owner_read | fs::perms::owner_exec);
        },
        {},
        {"installed Failed to delete file."},
        {"a.vst3/Contents/Info.plist"},
        {"a.vst3/Contents/Resources/factory.preset"},
        "remove a.vst3\n",  // the item stays, and so does its receipt
    },
};

// The case's shorthand "forget ID" and "remove NAME" lines as the launches are written down.
std::string expand_launches(const std::string& shorthand, const fs::path& items) {
    std::istringstream lines(shorthand);
    std::ostringstream out;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("forget ")) {
            out << fixture::forget_call(line.substr(7)) << "\n";
        } else {
            out << fixture::remove_call((items / line.substr(7)).string()) << "\n";
        }
    }
    return out.str();
}

// Runs the case's removal in a child as the case's user; gives the states and launches it saw.
fixture::ChildResult run_case(const RemovalCase& c, const fs::path& items) {
    std::vector<Product> products{{"ticked", {}}, {"untouched", {}}};
    for (const Item& item : c.ticked) {
        products[0].components.push_back(Component{.path = (items / item.name).string(),
                                                   .receipt_id = item.receipt,
                                                   .kind = ComponentKind::Vst3});
    }
    products[1].components.push_back(
        Component{.path = (items / "untouched.vst3").string(), .kind = ComponentKind::Vst3});
    for (Product& product : products) scan_components(product.components);
    for (Component& component : products[0].components) component.selected = true;
    if (c.after_scan) c.after_scan(items);

    return fixture::run_in_child(c.user, [&] {
        // The real layer runs the tools, with the case's program in place of the remove tool.
        fixture::RecordingLayer layer(make_system_authorization_service(), c.remove_tool);
        uninstall_selected(products, layer);
        std::ostringstream out;
        for (const Product& product : products) {
            for (const Component& component : product.components) {
                out << (component.installed ? "installed " : "missing ") << outcome_text(component)
                    << (component.selected ? " selected" : "") << "\n";
            }
        }
        out << "--\n";
        for (const LayerCall& call : layer.launches()) out << call << "\n";
        return out.str();
    });
}

TEST(RemovalRun, HostileDiskLosesNothingOutsideTheTickedItems) {
    std::string skipped;
    for (const RemovalCase& c : kRemovalCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path items = dir / "items";
        const fs::path precious = dir / "precious";
        fixture::write_file(precious / "song.wav", "every byte of it");
        fixture::write_file(precious / "deep" / "mix.wav", "and this one");
        make_bundle(items / "untouched.vst3");
        c.before_scan(items, precious);
        if (c.user == ChildUser::Unprivileged && ::geteuid() == 0) {
            fs::permissions(dir.path(), fs::perms::others_exec, fs::perm_options::add);
            for (const auto& entry : fs::recursive_directory_iterator(items)) {
                ASSERT_EQ(::lchown(entry.path().c_str(), fixture::kUnprivilegedId,
                                   fixture::kUnprivilegedId),
                          0);
            }
            ASSERT_EQ(::chown(items.c_str(), fixture::kUnprivilegedId, fixture::kUnprivilegedId),
                      0);
        }
        const auto precious_before = snapshot(precious);

        const auto result = run_case(c, items);
        if (!result.user_switched) {
            skipped += std::string(skipped.empty() ? "" : "; ") + c.name;
            continue;
        }
        ASSERT_TRUE(result.finished) << "the run did not finish";

        std::string expected;
        for (const char* state : c.expected) expected += std::string(state) + "\n";
        expected += "installed -\n--\n";  // the unticked item, then the launches
        EXPECT_EQ(result.output, expected + expand_launches(c.launches, items));

        for (const char* name : c.gone) EXPECT_FALSE(entry_exists(items / name)) << name;
        for (const char* name : c.kept) EXPECT_TRUE(entry_exists(items / name)) << name;
        EXPECT_TRUE(fs::exists(items / "untouched.vst3" / "Contents" / "Info.plist"));
        EXPECT_EQ(snapshot(precious), precious_before);
    }
    if (!skipped.empty()) GTEST_SKIP() << "cannot switch to an unprivileged user for: " << skipped;
}

}  // namespace
}  // namespace tarvelle
