// tarvelle-uninstall: the administrators' command (docs/administrators.md).
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "command/command.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto tools = tarvelle::make_direct_authorization_service();
    const tarvelle::CommandSystem system{
        .tools = *tools,
        .is_root = ::geteuid() == 0,
        .accounts = tarvelle::system_accounts(),
    };
    const int status = tarvelle::run_command(arguments, system, std::cout, std::cerr);
    std::cout.flush();
    return status;
}
