#include "main/view.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/coded_state.hpp"
#include "support/print.hpp"

namespace tarvelle {
namespace {

using fixture::coded_product;

AppState state_of(std::initializer_list<std::string_view> codes) {
    AppState state;
    for (const std::string_view code : codes) {
        state.products.push_back(coded_product("p" + std::to_string(state.products.size()), code));
    }
    return state;
}

TEST(View, UninstallIsOfferedWhileAnInstalledItemIsTicked) {
    struct Case {
        std::initializer_list<std::string_view> products;
        bool offered;
    };
    const Case cases[] = {
        {{"ii", "i."}, false},
        {{"", "."}, false},
        {{"ii", "ix"}, true},
        // a tick on an item that is gone removes nothing
        {{"i.", ".s"}, false},
        {{"i.", ".s", "x"}, true},
    };
    for (const Case& c : cases) {
        const WindowView shown = view(state_of(c.products));
        SCOPED_TRACE(testing::PrintToString(std::vector<std::string_view>(c.products)));
        EXPECT_EQ(shown.uninstall.has_value(), c.offered);
        if (c.offered) {
            EXPECT_EQ(*shown.uninstall, Message(Uninstall{}));
        }
    }
}

TEST(View, SelectionButtonFollowsTheInstalledComponents) {
    struct Case {
        std::string_view product;
        std::optional<std::string> label;  // no button when absent
        bool all_selected = false;
    };
    const Case cases[] = {
        {"xi.", "select all", false},
        {"xx.", "deselect all", true},
        {"x.s", "deselect all", true},  // items not installed count neither way
        {"i", "select all", false},
        {"..s", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        const WindowView shown = view(state_of({"i", c.product}));
        const ProductView& product = shown.products[1];
        ASSERT_EQ(product.selection.has_value(), c.label.has_value());
        if (!c.label) continue;
        EXPECT_EQ(product.selection->label, *c.label);
        EXPECT_EQ(product.selection->message,
                  Message(SetProductSelection{.product = 1, .all_selected = c.all_selected}));
    }
}

TEST(View, NothingInstalledShowsTheNoteInsteadOfRows) {
    for (const std::string_view code : {"", ".", "s.."}) {
        SCOPED_TRACE(code);
        const WindowView shown = view(state_of({code}));
        const ProductView& product = shown.products[0];
        EXPECT_EQ(product.name, "p0");
        EXPECT_EQ(product.version, "");
        EXPECT_EQ(product.note, "Not installed.");
        EXPECT_TRUE(product.rows.empty());
        EXPECT_FALSE(product.selection);
    }
}

TEST(View, RowsListEveryComponentAndOnlyInstalledOnesSend) {
    AppState state = state_of({"i", "x.si"});
    state.products[1].components[2].kind = ComponentKind::FactoryPresetsAndSettings;
    const ProductView product = view(state).products[1];

    EXPECT_FALSE(product.note);
    struct Row {
        std::string label;
        bool checked;
        std::optional<Message> message;
    };
    const Row expected[] = {
        {"VST3", true, ToggleComponent{1, 0}},
        {"VST2", false, std::nullopt},
        {"Factory presets and settings", true, std::nullopt},
        {"AAX", false, ToggleComponent{1, 3}},
    };
    ASSERT_EQ(product.rows.size(), std::size(expected));
    for (std::size_t i = 0; i < product.rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(product.rows[i].label, expected[i].label);
        EXPECT_EQ(product.rows[i].checked, expected[i].checked);
        EXPECT_EQ(product.rows[i].message, expected[i].message);
        EXPECT_EQ(product.rows[i].enabled(), expected[i].message.has_value());
    }
}

// Each row says what it will delete, the home folder written as "~", and, while its last
// removal failed and the item is still there (offered or not), that it could not be removed.
TEST(View, RowDescriptionIsThePathAndAFailedRemoval) {
    const std::string failed_line = "\nCould not be removed. It is still installed.";
    struct Case {
        const char* name;
        std::optional<std::string> home;
        std::string path;
        std::optional<RemovalOutcome> outcome;
        bool installed;
        std::string description;
    };
    const Case cases[] = {
        {"system item", "/Users/ana", "/Library/Audio/Plug-Ins/VST3/vessor3.vst3", std::nullopt,
         true, "/Library/Audio/Plug-Ins/VST3/vessor3.vst3"},
        {"user item", "/Users/ana", "/Users/ana/Documents/tarvelle/kurlo", std::nullopt, true,
         "~/Documents/tarvelle/kurlo"},
        {"home with a trailing slash", "/Users/ana/", "/Users/ana//Documents/tarvelle/kurlo",
         std::nullopt, true, "~//Documents/tarvelle/kurlo"},
        {"a longer name is not the home folder", "/Users/ana",
         "/Users/anabel/Documents/tarvelle/kurlo", std::nullopt, true,
         "/Users/anabel/Documents/tarvelle/kurlo"},
        {"no home folder", std::nullopt, "/Users/ana/Documents/tarvelle/kurlo", std::nullopt, true,
         "/Users/ana/Documents/tarvelle/kurlo"},
        {"failed, still there", "/Users/ana", "/Users/ana/Documents/tarvelle/kurlo",
         RemovalOutcome::DeleteFailed, true, "~/Documents/tarvelle/kurlo" + failed_line},
        {"refused by a guard", std::nullopt, "/Library/Audio/Plug-Ins/VST/zenku.vst",
         RemovalOutcome::PathTooShort, true, "/Library/Audio/Plug-Ins/VST/zenku.vst" + failed_line},
        {"removed", std::nullopt, "/Library/Audio/Plug-Ins/VST/zenku.vst", RemovalOutcome::Removed,
         false, "/Library/Audio/Plug-Ins/VST/zenku.vst"},
        {"failed, since gone", std::nullopt, "/Library/Audio/Plug-Ins/VST/zenku.vst",
         RemovalOutcome::DeleteFailed, false, "/Library/Audio/Plug-Ins/VST/zenku.vst"},
        // Not offered, since it reaches the system, yet still there.
        {"a user item refused for reaching the system", "/Users/ana",
         "/Users/ana/Documents/tarvelle/kurlo", RemovalOutcome::SystemItem, false,
         "~/Documents/tarvelle/kurlo" + failed_line},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppState state{
            {Product{"p",
                     {Component{.path = "/x", .installed = true},
                      Component{.path = c.path, .installed = c.installed, .outcome = c.outcome}}}},
            c.home};
        const ProductView product = view(state).products[0];
        ASSERT_EQ(product.rows.size(), 2u);
        EXPECT_EQ(product.rows[1].description, c.description);
    }
}

TEST(View, AfterARunTellsItsOutcomeAndOffersToCloseItsAlert) {
    struct Case {
        const char* name;
        std::optional<RunOutcomes> run;
        std::optional<std::string> announcement;
        bool alert;
    };
    const Case cases[] = {
        {"no run", std::nullopt, std::nullopt, false},
        {"everything went", RunOutcomes{{0, 0, RemovalOutcome::Removed}}, "Removed 1 item.", false},
        {"an item stayed",
         RunOutcomes{{0, 0, RemovalOutcome::Removed}, {0, 1, RemovalOutcome::HoldsMount}},
         "Removed 1 item; 1 could not be removed.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppState state = state_of({"ii"});
        state.last_run = c.run;
        const WindowView shown = view(state);
        EXPECT_EQ(shown.announcement, c.announcement);
        EXPECT_EQ(shown.alert.has_value(), c.alert);
        EXPECT_EQ(offers(shown, CloseAlert{}), c.alert);
    }
}

TEST(View, VersionIsTheFirstInstalledOneThatHasAVersion) {
    struct Item {
        bool installed;
        std::optional<std::string> version;
    };
    struct Case {
        const char* name;
        std::vector<Item> items;
        std::string shown;
    };
    const Case cases[] = {
        {"NotInstalledIsPassedOver", {{false, "1.0"}, {true, std::nullopt}, {true, "3.0"}}, "3.0"},
        {"EmptyVersionEndsTheWalk", {{true, ""}, {true, "2.0"}}, ""},
        {"NoVersionAnywhere", {{true, std::nullopt}, {false, "9"}}, ""},
        {"TakenAsRead", {{true, " v1.2 beta "}}, " v1.2 beta "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Product product{"p", {}};
        for (const Item& item : c.items) {
            product.components.push_back(
                Component{.path = "/x", .version = item.version, .installed = item.installed});
        }
        EXPECT_EQ(product_version_text(product), c.shown);
        EXPECT_EQ(view(AppState{{product}}).products[0].version, c.shown);
    }
}

}  // namespace
}  // namespace tarvelle
