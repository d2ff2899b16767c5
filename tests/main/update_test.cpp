#include "main/update.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/coded_state.hpp"
#include "support/print.hpp"
#include "support/recording_layer.hpp"
#include "support/temp_dir.hpp"

namespace tarvelle {
namespace {

using fixture::code_of;
using fixture::coded_state_on_disk;
using fixture::LayerCall;
using fixture::RecordingLayer;
using fixture::remove_call;
using fixture::TempDir;

// Letters as in support/coded_state.hpp: i installed, x installed and ticked, . absent,
// s ticked but absent; G gone from disk since the last scan, N new on disk since then.
struct Case {
    const char* name;
    std::initializer_list<std::string_view> before;
    std::vector<Message> messages;
    std::vector<std::string> after;
    bool grant = true;       // what the authorization answers
    int authorizations = 0;  // how often it was asked

    friend void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
};

const Case kCases[] = {
    {"ToggleTwiceLeavesItAsItWas",
     {"ii", "i"},
     {ToggleComponent{0, 1}, ToggleComponent{0, 1}},
     {"ii", "i"}},
    {"ToggleTicksOnlyThatComponent", {"ii", "i"}, {ToggleComponent{0, 1}}, {"ix", "i"}},
    {"ToggleFlipsEvenWhenNotInstalled", {"i."}, {ToggleComponent{0, 1}}, {"is"}},
    {"SelectAllTicksInstalledAndClearsTheRest",
     {"i.s", "i"},
     {SetProductSelection{0, false}},
     {"x..", "i"}},
    {"SelectAllWithNothingInstalledTicksNothing",
     {"..s"},
     {SetProductSelection{0, false}},
     {"..."}},
    {"DeselectAllClearsEveryTick", {"xx.s", "x"}, {SetProductSelection{0, true}}, {"ii..", "x"}},
    // An item found gone loses its tick; a ticked item still there keeps it.
    {"RescanFollowsTheDiskAndUnticksWhatIsGone", {"Gi", "N", "x"}, {Rescan{}}, {".i", "i", "x"}},
    {"UninstallWithOnlyGoneItemsTickedAsksForNoRights",
     {"Gi", "G"},
     {Uninstall{}},
     {".i", "."},
     true,
     0},
    {"UninstallRemovesTickedItemsAndRescans", {"xi", "s."}, {Uninstall{}}, {".i", ".."}, true, 1},
    {"RefusedUninstallChangesNothing", {"xi", "s"}, {Uninstall{}}, {"xi", "s"}, false, 1},
    {"IndicesOutOfRangeChangeNothing",
     {"ix", "."},
     {ToggleComponent{0, 2}, ToggleComponent{2, 0}, SetProductSelection{2, false},
      SetProductSelection{7, true}},
     {"ix", "."}},
};

class UpdateCase : public testing::TestWithParam<Case> {};

TEST_P(UpdateCase, LeavesTheExpectedState) {
    const Case& c = GetParam();
    TempDir dir;
    AppState state = coded_state_on_disk(dir.path(), c.before);
    RecordingLayer removal;
    removal.refuse = !c.grant;

    for (const Message& message : c.messages) update(state, message, removal);

    EXPECT_EQ(code_of(state), c.after);
    EXPECT_EQ(removal.acquires(), c.authorizations);
}

INSTANTIATE_TEST_SUITE_P(Update, UpdateCase, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Update, UninstallDeletesOnlyTheTickedItem) {
    TempDir dir;
    AppState state = coded_state_on_disk(dir.path(), {"xi"});
    const auto& ticked = state.products[0].components[0].path;
    const auto& kept = state.products[0].components[1].path;
    RecordingLayer removal;

    update(state, Uninstall{}, removal);

    EXPECT_FALSE(std::filesystem::exists(ticked));
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_EQ(removal.launches(), std::vector<LayerCall>{remove_call(ticked)});
}

TEST(Update, KeepsARunsOutcomesUntilTheNextMessage) {
    TempDir dir;
    AppState state = coded_state_on_disk(dir.path(), {"xix", "G"});
    RecordingLayer removal;
    // The first item goes, the third stays.
    removal.on_call = [&](const LayerCall& call) {
        if (call == remove_call(state.products[0].components[2].path)) {
            removal.remove_tool = RecordingLayer::RemoveTool::LeavesItem;
        }
    };
    removal.remove_tool = RecordingLayer::RemoveTool::Deletes;

    update(state, Uninstall{}, removal);
    const RunOutcomes expected{{0, 0, RemovalOutcome::Removed},
                               {0, 2, RemovalOutcome::DeleteFailed},
                               {1, 0, std::nullopt}};  // gone before the run
    EXPECT_EQ(state.last_run, expected);

    update(state, CloseAlert{}, removal);
    EXPECT_EQ(state.last_run, std::nullopt);

    // Any message moves on from the run, and a run whose rights were refused did nothing.
    for (const Message& next :
         std::vector<Message>{ToggleComponent{0, 1}, Rescan{}, SetProductSelection{0, false}}) {
        update(state, Uninstall{}, removal);
        ASSERT_TRUE(state.last_run.has_value());
        update(state, next, removal);
        EXPECT_EQ(state.last_run, std::nullopt) << testing::PrintToString(next);
    }
    removal.refuse = true;
    update(state, SetProductSelection{0, false}, removal);
    const std::vector<std::string> ticked = code_of(state);
    ASSERT_EQ(ticked, (std::vector<std::string>{".xx", "."}));
    update(state, Uninstall{}, removal);
    EXPECT_EQ(state.last_run, std::nullopt);
    EXPECT_EQ(code_of(state), ticked);
}

}  // namespace
}  // namespace tarvelle
