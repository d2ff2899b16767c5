#include "command/arguments.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvelle {
namespace {

// Each command line with what it asks for, written as the fields it sets, or the words its
// usage error holds.
struct Case {
    std::vector<std::string> line;
    std::string request;  // "list user=ana json", "remove dry all names=a|b", "help"; or ""
    std::string error;    // part of the usage error; "" when the line is good
};

std::string describe(const Request& request) {
    if (std::holds_alternative<HelpRequest>(request)) return "help";
    if (const auto* list = std::get_if<ListRequest>(&request)) {
        std::string text = "list";
        if (list->user) text += " user=" + *list->user;
        if (list->json) text += " json";
        return text;
    }
    const auto& remove = std::get<RemoveRequest>(request);
    std::string text = "remove";
    if (remove.dry_run) text += " dry";
    if (remove.json) text += " json";
    if (remove.user) text += " user=" + *remove.user;
    if (remove.console_user) text += " console";
    if (remove.all) text += " all";
    if (!remove.names.empty()) {
        text += " names=";
        for (std::size_t i = 0; i < remove.names.size(); ++i) {
            text += (i == 0 ? "" : "|") + remove.names[i];
        }
    }
    return text;
}

TEST(CommandArguments, EachLineAsksForWhatItSaysOrIsAUsageError) {
    const Case cases[] = {
        {{"list"}, "list", ""},
        {{"list", "--json"}, "list json", ""},
        {{"list", "--user", "ana", "--json"}, "list user=ana json", ""},
        {{"list", "--json", "--user=ana"}, "list user=ana json", ""},
        {{"remove", "--all"}, "remove all", ""},
        {{"remove", "kurlo", "vessor (legacy)", "kurlo:AudioUnit"},
         "remove names=kurlo|vessor (legacy)|kurlo:AudioUnit",
         ""},
        {{"remove", "kurlo", "--dry-run", "--json", "--console-user"},
         "remove dry json console names=kurlo",
         ""},
        {{"remove", "--user", "ana", "--all"}, "remove user=ana all", ""},
        {{"remove", "--", "--all"}, "remove names=--all", ""},
        {{"--help"}, "help", ""},
        {{"help"}, "help", ""},
        {{}, "", "a verb is needed"},
        {{"uninstall", "--all"}, "", "unknown verb uninstall"},
        {{"list", "kurlo"}, "", "list takes no names"},
        {{"list", "--console-user"}, "", "list takes no option --console-user"},
        {{"list", "--user"}, "", "--user needs a value"},
        {{"list", "--user="}, "", "--user needs a user's name"},
        {{"list", "--json", "--json"}, "", "--json is given twice"},
        {{"remove"}, "", "remove needs --all or the names"},
        {{"remove", "--dry-run"}, "", "remove needs --all or the names"},
        {{"remove", "--all", "kurlo"}, "", "give either --all or names"},
        {{"remove", "kurlo", "--all"}, "", "give either --all or names"},
        {{"remove", "--user", "ana", "--console-user", "--all"}, "", "give one of them"},
        {{"remove", "--console-user", "--user=ana", "kurlo"}, "", "give one of them"},
        {{"remove", "--user", "ana", "--user", "bo", "--all"}, "", "--user is given twice"},
        {{"remove", "--force", "--all"}, "", "remove takes no option --force"},
        {{"remove", "-n", "--all"}, "", "remove takes no option -n"},
        {{"--help", "list"}, "", "takes nothing more"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& argument : c.line) line += "[" + argument + "]";
        SCOPED_TRACE(line);
        const auto parsed = parse_arguments(c.line);
        if (c.error.empty()) {
            ASSERT_TRUE(std::holds_alternative<Request>(parsed))
                << std::get<UsageError>(parsed).message;
            EXPECT_EQ(describe(std::get<Request>(parsed)), c.request);
        } else {
            ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
            EXPECT_NE(std::get<UsageError>(parsed).message.find(c.error), std::string::npos)
                << std::get<UsageError>(parsed).message;
        }
    }
}

}  // namespace
}  // namespace tarvelle
