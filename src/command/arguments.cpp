#include "command/arguments.hpp"

namespace tarvelle {

const std::string_view kUsage =
    "usage: tarvelle-uninstall list [--user NAME] [--json]\n"
    "       tarvelle-uninstall remove [--dry-run] [--json] [--user NAME | --console-user]\n"
    "                                 (--all | PRODUCT[:KIND]...)\n";

namespace {

UsageError error(std::string message) {
    return {std::move(message)};
}

// Reads the value of an option given as "--name VALUE" or "--name=VALUE"; `at` moves past it.
std::variant<std::string, UsageError> option_value(std::span<const std::string> arguments,
                                                   std::size_t& at, std::string_view name) {
    const std::string& argument = arguments[at];
    if (argument.size() > name.size() && argument[name.size()] == '=') {
        return argument.substr(name.size() + 1);
    }
    if (at + 1 >= arguments.size()) return error(std::string(name) + " needs a value");
    return arguments[++at];
}

bool is_option(std::string_view argument, std::string_view name) {
    return argument == name || (argument.starts_with(name) && argument.size() > name.size() &&
                                argument[name.size()] == '=');
}

// Sets `user` from "--user NAME", once.
std::optional<UsageError> take_user(std::span<const std::string> arguments, std::size_t& at,
                                    std::optional<std::string>& user) {
    auto value = option_value(arguments, at, "--user");
    if (auto* failed = std::get_if<UsageError>(&value)) return *failed;
    if (user) return error("--user is given twice");
    std::string& name = std::get<std::string>(value);
    if (name.empty()) return error("--user needs a user's name");
    user = std::move(name);
    return std::nullopt;
}

// Sets a flag given at most once.
std::optional<UsageError> take_flag(std::string_view argument, bool& flag) {
    if (flag) return error(std::string(argument) + " is given twice");
    flag = true;
    return std::nullopt;
}

std::variant<Request, UsageError> parse_list(std::span<const std::string> arguments) {
    ListRequest request;
    for (std::size_t at = 1; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        std::optional<UsageError> failed;
        if (is_option(argument, "--user")) {
            failed = take_user(arguments, at, request.user);
        } else if (argument == "--json") {
            failed = take_flag(argument, request.json);
        } else if (argument.starts_with("-")) {
            failed = error("list takes no option " + argument);
        } else {
            failed = error("list takes no names; it lists every item (" + argument + ")");
        }
        if (failed) return *failed;
    }
    return Request{request};
}

std::variant<Request, UsageError> parse_remove(std::span<const std::string> arguments) {
    RemoveRequest request;
    bool names_only = false;
    for (std::size_t at = 1; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        std::optional<UsageError> failed;
        if (names_only || !argument.starts_with("-")) {
            request.names.push_back(argument);
        } else if (argument == "--") {
            names_only = true;
        } else if (is_option(argument, "--user")) {
            failed = take_user(arguments, at, request.user);
        } else if (argument == "--console-user") {
            failed = take_flag(argument, request.console_user);
        } else if (argument == "--dry-run") {
            failed = take_flag(argument, request.dry_run);
        } else if (argument == "--json") {
            failed = take_flag(argument, request.json);
        } else if (argument == "--all") {
            failed = take_flag(argument, request.all);
        } else {
            failed = error("remove takes no option " + argument);
        }
        if (failed) return *failed;
    }
    if (request.user && request.console_user) {
        return error("--user and --console-user name the same thing: give one of them");
    }
    if (request.all && !request.names.empty()) {
        return error("--all removes every product: give either --all or names, not both");
    }
    if (!request.all && request.names.empty()) {
        return error("remove needs --all or the names of what to remove");
    }
    return Request{request};
}

}  // namespace

std::variant<Request, UsageError> parse_arguments(std::span<const std::string> arguments) {
    if (arguments.empty()) return error("a verb is needed: list or remove");
    const std::string& verb = arguments.front();
    if (verb == "list") return parse_list(arguments);
    if (verb == "remove") return parse_remove(arguments);
    if (verb == "--help" || verb == "-h" || verb == "help") {
        if (arguments.size() > 1) return error(verb + " takes nothing more");
        return Request{HelpRequest{}};
    }
    return error("unknown verb " + verb + ": list or remove");
}

}  // namespace tarvelle
