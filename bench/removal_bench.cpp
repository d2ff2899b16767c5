// Removing a ticked factory-preset folder of 20,000 small files through the removal run, with
// the stand-in authorization layer, against a plain "rm -r" of an identical tree on the same
// file system. Rounds alternate which of the two goes first.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "macOS/removal.hpp"
#include "sandbox_world.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 200;
constexpr int kRounds = 11;
constexpr std::string_view kPresets = "/Library/Application Support/tarvelle/vessor3";
constexpr std::string_view kReference = "/Library/Application Support/tarvelle/reference tree";

// A preset library as a product ships it: banks of small preset files.
void make_tree(const fs::path& root) {
    fs::remove_all(root);
    const std::string preset(300, 'p');
    for (int folder = 0; folder < kFolders; ++folder) {
        const fs::path bank = root / ("Bank " + std::to_string(folder));
        fs::create_directories(bank);
        for (int file = 0; file < kFilesPerFolder; ++file) {
            std::ofstream(bank / ("Preset " + std::to_string(file) + ".preset")) << preset;
        }
    }
}

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double remove_through_the_run() {
    make_tree(kPresets);
    std::vector<tarvelle::Product> products =
        tarvelle::bench::scanned_catalogue_with_everything_installed("removal_bench");
    bool ticked = false;
    for (tarvelle::Component& component : products.front().components) {
        if (component.path == kPresets) ticked = component.selected = true;
    }
    if (!ticked) {
        std::fprintf(stderr, "removal_bench: the catalogue has no %s\n", kPresets.data());
        std::exit(2);
    }
    const auto service = tarvelle::make_system_authorization_service();
    const auto start = Clock::now();
    tarvelle::uninstall_selected(products, *service);
    const double elapsed = milliseconds_since(start);
    if (fs::exists(kPresets)) {
        std::fprintf(stderr, "removal_bench: the run left %s in place\n", kPresets.data());
        std::exit(1);
    }
    return elapsed;
}

double remove_with_rm() {
    make_tree(kReference);
    const std::string path(kReference);
    char* argv[] = {const_cast<char*>("/bin/rm"), const_cast<char*>("-r"),
                    const_cast<char*>(path.c_str()), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/rm", nullptr, nullptr, argv, environ) != 0) std::exit(1);
    int status = 0;
    waitpid(pid, &status, 0);
    const double elapsed = milliseconds_since(start);
    if (fs::exists(kReference)) std::exit(1);
    return elapsed;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    tarvelle::bench::require_sandbox("removal_bench");
    std::vector<double> run_times;
    std::vector<double> rm_times;
    for (int round = 0; round < kRounds; ++round) {
        if (round % 2 == 0) {
            run_times.push_back(remove_through_the_run());
            rm_times.push_back(remove_with_rm());
        } else {
            rm_times.push_back(remove_with_rm());
            run_times.push_back(remove_through_the_run());
        }
        std::fprintf(stderr, "  round %d: %.1f ms / %.1f ms\n", round + 1, run_times.back(),
                     rm_times.back());
    }
    const double run = median(run_times);
    const double rm = median(rm_times);
    std::printf(
        "removal of %d preset files (median of %d)  %8.1f ms   plain rm -r %8.1f ms   "
        "ratio %.3f   target <= 1.05\n",
        kFolders * kFilesPerFolder, kRounds, run, rm, run / rm);
    return 0;
}
