#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "macOS/authorization.hpp"
#include "support/bundle_fixture.hpp"
#include "support/temp_dir.hpp"

namespace tarvelle {
namespace {

using fixture::TempDir;

std::string read_all(std::FILE* stream) {
    std::string text;
    char buffer[256];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) {
        text.append(buffer, got);
    }
    return text;
}

// True when this process has no child at all, running or waiting to be reaped.
bool no_children_left() {
    errno = 0;
    return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

TEST(StandInAuthorization, GivesToolsExactlyTheirArgumentsWithoutAShell) {
    const auto authorization = make_system_authorization_service()->acquire();
    ASSERT_NE(authorization, nullptr);
    const std::vector<std::string> arguments{"[%s]\n", "$HOME", "a b",        "*",
                                             "x;y",    "",      "line\nbreak"};
    const ToolOutput output = authorization->launch_with_output("/usr/bin/printf", arguments);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(read_all(output.get()), "[$HOME]\n[a b]\n[*]\n[x;y]\n[]\n[line\nbreak]\n");
}

// Puts a pipe in place of this process's standard input, so that a tool that simply inherited
// it would not see /dev/null.
class StandardInputReplaced {
public:
    StandardInputReplaced() : saved_(::dup(STDIN_FILENO)) {
        int ends[2];
        if (::pipe(ends) != 0) return;
        ::dup2(ends[0], STDIN_FILENO);
        ::close(ends[0]);
        writer_ = ends[1];
    }
    StandardInputReplaced(const StandardInputReplaced&) = delete;
    StandardInputReplaced& operator=(const StandardInputReplaced&) = delete;
    ~StandardInputReplaced() {
        ::close(writer_);
        ::dup2(saved_, STDIN_FILENO);
        ::close(saved_);
    }

private:
    int saved_;
    int writer_ = -1;
};

TEST(StandInAuthorization, ToolReadsFromDevNull) {
    const StandardInputReplaced replaced;
    const auto authorization = make_system_authorization_service()->acquire();
    ASSERT_NE(authorization, nullptr);
    const std::vector<std::string> arguments{"/proc/self/fd/0"};
    const ToolOutput output = authorization->launch_with_output("/bin/readlink", arguments);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(read_all(output.get()), "/dev/null\n");
}

TEST(StandInAuthorization, ToolThatCannotStartIsAFailedLaunch) {
    TempDir dir;
    fixture::write_file(dir / "not-executable", "#!/bin/sh\n");
    ::chmod((dir / "not-executable").c_str(), 0644);
    const std::string tools[] = {"/usr/sbin/pkgutil", (dir / "missing").string(),
                                 (dir / "not-executable").string()};
    const auto authorization = make_system_authorization_service()->acquire();
    ASSERT_NE(authorization, nullptr);
    const std::vector<std::string> arguments{"--forget", "com.tarvelle.vessor3.vst3"};
    for (const std::string& tool : tools) {
        SCOPED_TRACE(tool);
        if (tool == "/usr/sbin/pkgutil" && ::access(tool.c_str(), F_OK) == 0) continue;
        EXPECT_FALSE(authorization->launch(tool, arguments));
        EXPECT_EQ(authorization->launch_with_output(tool, arguments), nullptr);
    }
}

TEST(StandInAuthorization, LeavesNoChildBehind) {
    ASSERT_TRUE(no_children_left()) << "an earlier test left a child";
    TempDir dir;
    {
        const auto authorization = make_system_authorization_service()->acquire();
        ASSERT_NE(authorization, nullptr);
        EXPECT_TRUE(authorization->launch("/bin/true", {}));
        const std::vector<std::string> pause{"0.2"};
        EXPECT_TRUE(authorization->launch("/bin/sleep", pause));  // still running at release
        EXPECT_FALSE(authorization->launch((dir / "missing").string(), {}));
        const std::vector<std::string> text{"done"};
        const ToolOutput output = authorization->launch_with_output("/usr/bin/printf", text);
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(read_all(output.get()), "done");
        EXPECT_TRUE(authorization->launch("/bin/true", {}));
    }
    EXPECT_TRUE(no_children_left());
}

}  // namespace
}  // namespace tarvelle
