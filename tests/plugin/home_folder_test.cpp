#include "plugin/home_folder.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_dir.hpp"

namespace tarvelle {
namespace {

// A user whose environment and password entry the test chooses, recording how it was asked.
struct FakeUser {
    const char* home_variable = nullptr;      // null: HOME unset
    std::optional<std::string> password_dir;  // null: no entry
    int lookup_status = 0;
    long suggested_buffer = 1024;

    int lookups = 0;
    std::size_t buffer_size_asked = 0;
    uid_t uid_asked = 0;

    UserDatabase database() {
        return UserDatabase{
            .get_env =
                [this](const char* name) {
                    return std::strcmp(name, "HOME") == 0 ? home_variable : nullptr;
                },
            .get_uid = [] { return uid_t{501}; },
            .get_sysconf =
                [this](int name) { return name == _SC_GETPW_R_SIZE_MAX ? suggested_buffer : -1L; },
            .get_pwuid_r =
                [this](uid_t uid, passwd* entry, char* buffer, std::size_t size, passwd** result) {
                    ++lookups;
                    uid_asked = uid;
                    buffer_size_asked = size;
                    *result = nullptr;
                    if (lookup_status != 0) return lookup_status;
                    if (!password_dir) return 0;
                    if (password_dir->size() + 1 > size) return ERANGE;
                    std::memcpy(buffer, password_dir->c_str(), password_dir->size() + 1);
                    entry->pw_dir = buffer;
                    *result = entry;
                    return 0;
                },
        };
    }
};

struct HomeCase {
    const char* name;
    const char* home_variable;
    std::optional<std::string> password_dir;
    int lookup_status;
    std::optional<std::string> expected;
    bool consults_database;
};

const HomeCase kHomeCases[] = {
    {"set", "/Users/ana", "/Users/pw", 0, "/Users/ana", false},
    {"trailing slash kept", "/Users/ana/", "/Users/pw", 0, "/Users/ana/", false},
    // A HOME that is relative or names the root folder counts as unset.
    {"relative falls back", "ana", "/Users/pw", 0, "/Users/pw", true},
    {"dot falls back", ".", "/Users/pw", 0, "/Users/pw", true},
    {"root falls back", "/", "/Users/pw", 0, "/Users/pw", true},
    {"root, doubled slash, falls back", "//", "/Users/pw", 0, "/Users/pw", true},
    {"root, with a dot, falls back", "/.", "/Users/pw", 0, "/Users/pw", true},
    {"root, through a parent, falls back", "/Users/..", "/Users/pw", 0, "/Users/pw", true},
    {"root folder with no entry", "/", std::nullopt, 0, std::nullopt, true},
    {"dots in a real folder kept", "/Users/./ana/..x", "/Users/pw", 0, "/Users/./ana/..x", false},
    {"empty falls back", "", "/Users/pw", 0, "/Users/pw", true},
    {"unset falls back", nullptr, "/Users/pw", 0, "/Users/pw", true},
    {"no entry", nullptr, std::nullopt, 0, std::nullopt, true},
    {"lookup error", nullptr, "/Users/pw", EIO, std::nullopt, true},
    {"entry with empty folder", nullptr, "", 0, std::nullopt, true},
    {"entry with the root folder", nullptr, "/", 0, std::nullopt, true},
    {"entry with a relative folder", "/", "home", 0, std::nullopt, true},
    {"HOME not UTF-8 does not fall back", "/Users/\xff\xfe", "/Users/pw", 0, std::nullopt, false},
    {"entry not UTF-8", nullptr, "/Users/\xc3\x28", 0, std::nullopt, true},
    {"UTF-8 name", "/Users/\xc3\xa5sa", std::nullopt, 0, "/Users/\xc3\xa5sa", false},
};

TEST(HomeFolder, FollowsEnvironmentThenPasswordDatabase) {
    for (const HomeCase& c : kHomeCases) {
        SCOPED_TRACE(c.name);
        FakeUser user{.home_variable = c.home_variable,
                      .password_dir = c.password_dir,
                      .lookup_status = c.lookup_status};
        EXPECT_EQ(home_folder(user.database()), c.expected);
        EXPECT_EQ(user.lookups, c.consults_database ? 1 : 0);
        if (c.consults_database) {
            EXPECT_EQ(user.uid_asked, uid_t{501});
        }
    }
}

// The root-folder rule applies to what HOME resolves to on disk, not only to its text.
TEST(HomeFolder, HomeThatResolvesToTheRootFolderFallsBack) {
    namespace fs = std::filesystem;
    fixture::TempDir dir;
    fs::create_directory_symlink("/", dir / "root link");
    fs::create_directory_symlink("/usr", dir / "usr link");
    fs::create_directories(dir / "Users" / "ana");
    fs::create_directory_symlink(dir / "Users" / "ana", dir / "ana link");
    struct Case {
        const char* name;
        std::string home;
        std::string expected;
    };
    const std::string through_link = (dir / "ana link" / "..").string();
    const Case cases[] = {
        {"a link to the root folder", (dir / "root link").string(), "/Users/pw"},
        {"a link to the root folder, trailing slash", (dir / "root link").string() + "/",
         "/Users/pw"},
        {"\"..\" after a link to a top folder", (dir / "usr link" / "..").string(), "/Users/pw"},
        // ".." after a link to a folder deeper down is that folder's parent: kept as written.
        {"\"..\" after a link to a user's folder", through_link, through_link},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUser user{.home_variable = c.home.c_str(), .password_dir = "/Users/pw"};
        EXPECT_EQ(home_folder(user.database()), c.expected);
    }
}

TEST(HomeFolder, BufferSizeComesFromSysconfOr512) {
    FakeUser suggested{.password_dir = "/Users/pw", .suggested_buffer = 2048};
    EXPECT_EQ(home_folder(suggested.database()), "/Users/pw");
    EXPECT_EQ(suggested.buffer_size_asked, 2048u);

    FakeUser unknown{.password_dir = "/Users/pw", .suggested_buffer = -1};
    EXPECT_EQ(home_folder(unknown.database()), "/Users/pw");
    EXPECT_EQ(unknown.buffer_size_asked, 512u);
}

TEST(HomeFolder, OneAttemptWhenTheBufferIsTooSmall) {
    FakeUser user{.password_dir = std::string(600, 'a'), .suggested_buffer = -1};
    EXPECT_EQ(home_folder(user.database()), std::nullopt);
    EXPECT_EQ(user.lookups, 1);
}

// The real calls of this process: HOME wins, and without it the password entry answers.
TEST(HomeFolder, SystemDatabaseReadsThisProcess) {
    const char* saved = std::getenv("HOME");
    const std::optional<std::string> restore =
        saved ? std::optional<std::string>(saved) : std::nullopt;

    ::setenv("HOME", "/tmp/tarvelle-home", 1);
    EXPECT_EQ(home_folder(), "/tmp/tarvelle-home");

    ::unsetenv("HOME");
    const passwd* entry = ::getpwuid(::getuid());
    if (entry != nullptr) {
        EXPECT_EQ(home_folder(), std::string(entry->pw_dir));
    }

    if (restore) ::setenv("HOME", restore->c_str(), 1);
}

}  // namespace
}  // namespace tarvelle
