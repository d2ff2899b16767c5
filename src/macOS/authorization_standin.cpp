// Where Authorization Services does not exist: acquiring always succeeds without a dialog and
// tools run with the program's own rights, directly, with no shell in between.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "macOS/authorization.hpp"
#include "plugin/file_descriptor.hpp"

extern char** environ;

namespace tarvelle {

namespace {

class SpawnActions {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// Starts `tool` with `arguments`, standard input from /dev/null and, when `output` is open,
// standard output into it.
std::optional<pid_t> spawn(std::string_view tool, std::span<const std::string> arguments,
                           const FileDescriptor& output) {
    const std::string path(tool);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    SpawnActions actions;
    if (::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0) !=
        0) {
        return std::nullopt;
    }
    if (output &&
        ::posix_spawn_file_actions_adddup2(actions.get(), output.get(), STDOUT_FILENO) != 0) {
        return std::nullopt;
    }
    pid_t pid = 0;
    if (::posix_spawn(&pid, path.c_str(), actions.get(), nullptr, argv.data(), environ) != 0) {
        return std::nullopt;
    }
    return pid;
}

class StandInAuthorization final : public Authorization {
public:
    StandInAuthorization() = default;
    StandInAuthorization(const StandInAuthorization&) = delete;
    StandInAuthorization& operator=(const StandInAuthorization&) = delete;

    // Every launched tool is reaped here, so that none is left behind as a zombie.
    ~StandInAuthorization() override {
        for (const pid_t child : children_) {
            while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }

    bool launch(std::string_view tool, std::span<const std::string> arguments) override {
        reap_finished();
        const auto child = spawn(tool, arguments, FileDescriptor());
        if (!child) return false;
        children_.push_back(*child);
        return true;
    }

    ToolOutput launch_with_output(std::string_view tool,
                                  std::span<const std::string> arguments) override {
        reap_finished();
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return nullptr;
        FileDescriptor read_end(ends[0]);
        const FileDescriptor write_end(ends[1]);
        const auto child = spawn(tool, arguments, write_end);
        if (!child) return nullptr;
        children_.push_back(*child);
        std::FILE* stream = ::fdopen(read_end.get(), "r");
        if (stream == nullptr) return nullptr;
        read_end.release();
        return ToolOutput(stream);
    }

private:
    void reap_finished() {
        std::erase_if(children_,
                      [](pid_t child) { return ::waitpid(child, nullptr, WNOHANG) != 0; });
    }

    std::vector<pid_t> children_;
};

class StandInAuthorizationService final : public AuthorizationService {
public:
    std::unique_ptr<Authorization> acquire() override {
        return std::make_unique<StandInAuthorization>();
    }
};

}  // namespace

// GNU rm.
const std::string_view kRemoveToolStayOnFileSystem = "--one-file-system";

std::unique_ptr<AuthorizationService> make_system_authorization_service() {
    return std::make_unique<StandInAuthorizationService>();
}

}  // namespace tarvelle
