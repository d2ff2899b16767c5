// Tools run by this process itself, with the rights it has: the administrators' command as root,
// and, where Authorization Services does not exist, the window's stand-in. No shell in between.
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
// standard output into it. A `quiet` tool writes both its outputs to /dev/null: the caller
// reports how it ended, and its words would mix with the caller's own output.
std::optional<pid_t> spawn(std::string_view tool, std::span<const std::string> arguments,
                           const FileDescriptor& output, bool quiet = false) {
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
    if (quiet) {
        for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
            if (::posix_spawn_file_actions_addopen(actions.get(), fd, "/dev/null", O_WRONLY, 0) !=
                0) {
                return std::nullopt;
            }
        }
    }
    pid_t pid = 0;
    if (::posix_spawn(&pid, path.c_str(), actions.get(), nullptr, argv.data(), environ) != 0) {
        return std::nullopt;
    }
    return pid;
}

// A pipe whose ends are not inherited by other tools started meanwhile.
bool open_pipe(FileDescriptor& read_end, FileDescriptor& write_end) {
    int ends[2];
    if (::pipe(ends) != 0) return false;
    read_end.reset(ends[0]);
    write_end.reset(ends[1]);
    return ::fcntl(ends[0], F_SETFD, FD_CLOEXEC) == 0 && ::fcntl(ends[1], F_SETFD, FD_CLOEXEC) == 0;
}

// Waits for `child`; its wait status, or nothing when it could not be waited for.
std::optional<int> wait_for(pid_t child) {
    int status = 0;
    for (;;) {
        if (::waitpid(child, &status, 0) == child) return status;
        if (errno != EINTR) return std::nullopt;
    }
}

class DirectAuthorization final : public Authorization {
public:
    DirectAuthorization() = default;
    DirectAuthorization(const DirectAuthorization&) = delete;
    DirectAuthorization& operator=(const DirectAuthorization&) = delete;

    // Every launched tool is reaped here, so that none is left behind as a zombie.
    ~DirectAuthorization() override {
        for (const pid_t child : children_) wait_for(child);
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
        FileDescriptor read_end;
        FileDescriptor write_end;
        if (!open_pipe(read_end, write_end)) return nullptr;
        const auto child = spawn(tool, arguments, write_end);
        if (!child) return nullptr;
        children_.push_back(*child);
        std::FILE* stream = ::fdopen(read_end.get(), "r");
        if (stream == nullptr) return nullptr;
        read_end.release();
        return ToolOutput(stream);
    }

    ToolEnd run_to_end(std::string_view tool, std::span<const std::string> arguments) override {
        reap_finished();
        const auto child = spawn(tool, arguments, FileDescriptor(), /*quiet=*/true);
        if (!child) return {};
        const std::optional<int> status = wait_for(*child);
        ToolEnd end{.launched = true};
        if (status && WIFEXITED(*status)) end.exit_status = WEXITSTATUS(*status);
        return end;
    }

private:
    void reap_finished() {
        std::erase_if(children_,
                      [](pid_t child) { return ::waitpid(child, nullptr, WNOHANG) != 0; });
    }

    std::vector<pid_t> children_;
};

class DirectAuthorizationService final : public AuthorizationService {
public:
    std::unique_ptr<Authorization> acquire() override {
        return std::make_unique<DirectAuthorization>();
    }
};

}  // namespace

std::unique_ptr<AuthorizationService> make_direct_authorization_service() {
    return std::make_unique<DirectAuthorizationService>();
}

}  // namespace tarvelle
