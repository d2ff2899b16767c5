#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvelle {

// tarvelle-uninstall list [--user NAME] [--json]
struct ListRequest {
    std::optional<std::string> user;
    bool json = false;
};

// tarvelle-uninstall remove [--dry-run] [--json] [--user NAME | --console-user]
//                           (--all | PRODUCT[:KIND]...)
struct RemoveRequest {
    bool dry_run = false;
    bool json = false;
    std::optional<std::string> user;
    bool console_user = false;
    bool all = false;
    std::vector<std::string> names;  // as given; checked against the catalogue later
};

// tarvelle-uninstall --help (or help, -h)
struct HelpRequest {};

using Request = std::variant<ListRequest, RemoveRequest, HelpRequest>;

// What was wrong with the command line, in words for the person who typed it.
struct UsageError {
    std::string message;
};

// The command's arguments after the program's name. Options come anywhere after the verb, as
// "--user NAME" or "--user=NAME"; after "--" every argument is a name.
std::variant<Request, UsageError> parse_arguments(std::span<const std::string> arguments);

// The synopsis, for --help and after a usage error.
extern const std::string_view kUsage;

}  // namespace tarvelle
