// The built program, started where no window can be made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

extern char** environ;

namespace tarvelle {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int status = -1;
    std::string standard_error;
};

// Runs the program in `folder` with `variables` in place of the display-related ones, and
// collects what it writes to standard error.
ProgramRun run_program(const fs::path& folder, const std::vector<std::string>& variables) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM" ||
            name == "HOME" || name.rfind("XDG_", 0) == 0) {
            continue;
        }
        environment.push_back(variable);
    }
    environment.insert(environment.end(), variables.begin(), variables.end());
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);

    int ends[2];
    if (::pipe(ends) != 0) return {};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    ::posix_spawn_file_actions_addclose(&actions, ends[0]);
    ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::string program = TARVELLE_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    pid_t child = 0;
    const int spawned =
        ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);

    ProgramRun run;
    std::array<char, 4096> buffer;
    for (;;) {
        const ssize_t got = ::read(ends[0], buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        run.standard_error.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    if (spawned != 0) return run;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

std::vector<fs::path> everything_under(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) found.push_back(entry);
    return found;
}

TEST(StartFailure, NoDisplayGivesOneErrorLineAndStatusOne) {
    fixture::TempDir dir;
    fs::create_directories(dir / "home");
    const std::vector<fs::path> before = everything_under(dir.path());

    const ProgramRun run =
        run_program(dir.path(), {"QT_QPA_PLATFORM=xcb", "HOME=" + (dir / "home").string()});

    EXPECT_EQ(run.status, 1);
    // The window layer has nothing to draw on: the failure is the window's, not the renderer's.
    EXPECT_TRUE(std::regex_match(run.standard_error,
                                 std::regex(R"(Error: WindowCreationFailed\([^\n]+\)\n)")))
        << run.standard_error;
    EXPECT_EQ(everything_under(dir.path()), before);  // nothing written, not even a cache
}

}  // namespace
}  // namespace tarvelle
