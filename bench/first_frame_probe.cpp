// Measures windowed programs from outside, the same way for each: the time from process start to
// the first painted frame of its window, the CPU it uses while left alone afterwards (from one
// second after that frame), and its peak resident memory. Rounds alternate between the program and
// its references, and medians are compared, so that all run under the same conditions in the same
// run.
//
// Usage: first_frame_probe ROUNDS IDLE_SECONDS PROGRAM ONE_WIDGET_FRAME BARE_WINDOW
//   ONE_WIDGET_FRAME  the program's first frame painted by one widget: the goal's reference
//   BARE_WINDOW       an empty window of the same size: the toolkit's own floor, for reading
// After the first round it compares the program's settled frame with the one-widget frame's,
// pixel by pixel, and ends with status 1, printing no figure, where they differ.
//
// The first frame is the first moment the window, as the X server holds it, is no longer blank:
// the probe reads rows of the window's pixels every millisecond after it is mapped. Needs an X
// server with a black root window and no window manager (Xvfb as started by scripts/bench).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kTimeout = 30s;
constexpr auto kSettle = 1s;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
struct ImageDestroyer {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

struct Picture {
    int width = 0;
    std::vector<unsigned long> pixels;  // row by row
};

struct Measurement {
    double first_frame_ms = 0;
    double first_frame_cpu_ms = 0;  // less swayed by a busy machine than the time
    double idle_cpu_ms = 0;
    long idle_switches = 0;
    long idle_ticks = 0;  // clock ticks of user and system time, as the kernel accounts them
    long peak_rss_kib = 0;
    int exit_status = -1;
    Picture picture;  // the settled window, first round only
};

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "first_frame_probe: %s\n", why.c_str());
    std::exit(1);
}

// CPU time in nanoseconds and context switches, summed over the process's threads.
struct Usage {
    long long cpu_ns = 0;
    long switches = 0;
};

Usage usage_of(pid_t pid) {
    Usage usage;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        long long ns = 0;
        if (schedstat >> ns) usage.cpu_ns += ns;
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.starts_with("voluntary_ctxt_switches:") ||
                line.starts_with("nonvoluntary_ctxt_switches:")) {
                usage.switches += std::stol(line.substr(line.find(':') + 1));
            }
        }
    }
    return usage;
}

// User and system time of the whole process in clock ticks (fields 14 and 15 of its stat line).
long cpu_ticks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name, in parentheses, may hold spaces; the fields are counted after it.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14) utime = std::stol(field);
        if (number == 15) stime = std::stol(field);
    }
    return utime + stime;
}

long peak_rss_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    }
    return 0;
}

pid_t spawn(const std::string& program) {
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        fail("cannot start " + program);
    }
    return pid;
}

bool exited(pid_t pid, int& status) {
    return waitpid(pid, &status, WNOHANG) == pid;
}

// The first top-level window mapped after the program started.
Window wait_for_map(Display* display, pid_t pid) {
    const auto deadline = Clock::now() + kTimeout;
    while (Clock::now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect) return event.xmap.window;
        }
        int status = 0;
        if (exited(pid, status)) fail("the program ended before it showed a window");
        pollfd connection{.fd = ConnectionNumber(display), .events = POLLIN};
        poll(&connection, 1, 10);
    }
    fail("no window was mapped");
}

// Blank means the window still shows the black root behind it. A frame is painted when at
// least half of the pixels of three rows across the window (near the top, in the middle, near
// the bottom) carry some colour; a few rows keep each poll short.
bool painted(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    for (const int y :
         {attributes.height / 10, attributes.height / 2, attributes.height * 9 / 10}) {
        const std::unique_ptr<XImage, ImageDestroyer> row(
            XGetImage(display, window, 0, y, attributes.width, 1, AllPlanes, ZPixmap));
        if (!row) return false;
        int coloured = 0;
        for (int x = 0; x < row->width; ++x) {
            if ((XGetPixel(row.get(), x, 0) & 0xFFFFFF) != 0) ++coloured;
        }
        if (coloured * 2 < row->width) return false;
    }
    return true;
}

Picture picture_of(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return {};
    const std::unique_ptr<XImage, ImageDestroyer> image(
        XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap));
    if (!image) return {};
    Picture picture{.width = image->width, .pixels = {}};
    picture.pixels.reserve(static_cast<std::size_t>(image->width) * image->height);
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            picture.pixels.push_back(XGetPixel(image.get(), x, y) & 0xFFFFFF);
        }
    }
    return picture;
}

// Empty when the two pictures are the same in every pixel; otherwise how they differ: the size,
// or how many pixels and the box that holds them, so that whoever fixes the reference knows where
// to look.
std::string frame_difference(const Picture& shown, const Picture& drawn) {
    if (shown.pixels.empty() || shown.width != drawn.width ||
        shown.pixels.size() != drawn.pixels.size()) {
        return "the windows' sizes differ";
    }
    long differing = 0;
    int left = shown.width;
    int top = static_cast<int>(shown.pixels.size()) / shown.width;
    int right = -1;
    int bottom = -1;
    for (std::size_t i = 0; i < shown.pixels.size(); ++i) {
        if (shown.pixels[i] == drawn.pixels[i]) continue;
        ++differing;
        const int x = static_cast<int>(i) % shown.width;
        const int y = static_cast<int>(i) / shown.width;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    if (differing == 0) return {};
    return std::to_string(differing) + " pixels differ, from (" + std::to_string(left) + ", " +
           std::to_string(top) + ") to (" + std::to_string(right) + ", " + std::to_string(bottom) +
           ")";
}

void close_window(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

int wait_for_exit(pid_t pid) {
    const auto deadline = Clock::now() + 10s;
    int status = 0;
    while (Clock::now() < deadline) {
        if (exited(pid, status)) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(5ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

Measurement measure(const std::string& program, std::chrono::seconds idle, bool keep_picture) {
    std::unique_ptr<Display, DisplayCloser> display;
    // A server still busy with the previous program's exit may refuse for a moment.
    for (int attempt = 0; attempt < 50 && !display; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(100ms);
        display.reset(XOpenDisplay(nullptr));
    }
    if (!display) fail("cannot open the display");
    XSelectInput(display.get(), DefaultRootWindow(display.get()), SubstructureNotifyMask);
    XSync(display.get(), False);

    Measurement result;
    const auto start = Clock::now();
    const pid_t pid = spawn(program);
    const Window window = wait_for_map(display.get(), pid);
    const auto deadline = start + kTimeout;
    while (!painted(display.get(), window)) {
        if (Clock::now() > deadline) fail("the window was never painted");
        std::this_thread::sleep_for(1ms);
    }
    const auto frame = Clock::now();
    result.first_frame_ms = std::chrono::duration<double, std::milli>(frame - start).count();
    result.first_frame_cpu_ms = static_cast<double>(usage_of(pid).cpu_ns) / 1e6;

    // The frame's own tail (the last requests after the picture reached the server, worker
    // threads going back to sleep) is part of start-up, not of being idle.
    std::this_thread::sleep_for(kSettle);
    if (keep_picture) result.picture = picture_of(display.get(), window);
    const Usage before = usage_of(pid);
    const long ticks_before = cpu_ticks(pid);
    std::this_thread::sleep_for(idle);
    const Usage after = usage_of(pid);
    result.idle_ticks = cpu_ticks(pid) - ticks_before;
    result.idle_cpu_ms = static_cast<double>(after.cpu_ns - before.cpu_ns) / 1e6;
    result.idle_switches = after.switches - before.switches;
    result.peak_rss_kib = peak_rss_kib(pid);

    close_window(display.get(), window);
    result.exit_status = wait_for_exit(pid);
    return result;
}

template <typename Field>
double median(const std::vector<Measurement>& runs, Field field) {
    std::vector<double> values;
    for (const Measurement& run : runs) values.push_back(static_cast<double>(run.*field));
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

template <typename Field>
double maximum(const std::vector<Measurement>& runs, Field field) {
    double most = 0;
    for (const Measurement& run : runs) most = std::max(most, static_cast<double>(run.*field));
    return most;
}

struct Subject {
    const char* name;
    std::string path;
    std::vector<Measurement> runs;
};

bool same_first_frame(const Subject& program, const Subject& reference) {
    const std::string difference =
        frame_difference(program.runs.front().picture, reference.runs.front().picture);
    if (difference.empty()) {
        std::printf(
            "one-widget frame against the program's settled first frame: the same in "
            "every pixel\n");
        return true;
    }
    std::printf(
        "FAILED: the one-widget frame is not the program's settled first frame: %s; "
        "bench/one_widget_frame.cpp needs the window's new places\n",
        difference.c_str());
    return false;
}

template <typename Field>
void print_ratio(const char* figure, const char* unit, double scale, const Subject& program,
                 const Subject& reference, const Subject& floor, const char* goal, Field field) {
    const double value = median(program.runs, field) / scale;
    const double against = median(reference.runs, field) / scale;
    const double bare = median(floor.runs, field) / scale;
    std::printf("%-38s %8.1f %-3s  %s %8.1f %-3s ratio %.2f %-14s  %s %8.1f %-3s ratio %.2f\n",
                figure, value, unit, reference.name, against, unit, value / against, goal,
                floor.name, bare, unit, value / bare);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s ROUNDS IDLE_SECONDS PROGRAM ONE_WIDGET_FRAME BARE_WINDOW\n",
                     argv[0]);
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    const std::chrono::seconds idle(std::atoi(argv[2]));
    std::vector<Subject> subjects{
        {"program", argv[3], {}}, {"one widget", argv[4], {}}, {"bare window", argv[5], {}}};

    for (int round = 0; round < rounds; ++round) {
        // Alternating, so that a slow moment of the machine falls on all of them.
        std::string line;
        for (Subject& subject : subjects) {
            subject.runs.push_back(measure(subject.path, idle, round == 0));
            line += " " + std::to_string(subject.runs.back().first_frame_ms).substr(0, 6) + " ms";
        }
        std::fprintf(stderr, "  round %d:%s\n", round + 1, line.c_str());
        // The reference is only a floor if it draws what the program draws: a difference fails
        // the run at once, before any figure is printed.
        if (round == 0 && !same_first_frame(subjects[0], subjects[1])) return 1;
    }

    const Subject& program = subjects[0];
    const Subject& reference = subjects[1];
    const Subject& floor = subjects[2];
    std::printf("start-up figures are medians of %d rounds\n", rounds);
    print_ratio("start-up, first frame", "ms", 1, program, reference, floor, "goal <= 1.05",
                &Measurement::first_frame_ms);
    print_ratio("start-up, CPU until the first frame", "ms", 1, program, reference, floor,
                "(for reading)", &Measurement::first_frame_cpu_ms);
    print_ratio("start-up, peak resident memory", "MiB", 1024, program, reference, floor,
                "goal <= 1.02", &Measurement::peak_rss_kib);
    std::printf(
        "idle %llds from 1s after the first frame (max)  %.0f ticks, %.1f ms CPU, %.0f switches"
        "   goal: 0 ticks;   one widget %.0f ticks, %.1f ms;   bare window %.0f ticks, %.1f ms\n",
        static_cast<long long>(idle.count()), maximum(program.runs, &Measurement::idle_ticks),
        maximum(program.runs, &Measurement::idle_cpu_ms),
        maximum(program.runs, &Measurement::idle_switches),
        maximum(reference.runs, &Measurement::idle_ticks),
        maximum(reference.runs, &Measurement::idle_cpu_ms),
        maximum(floor.runs, &Measurement::idle_ticks),
        maximum(floor.runs, &Measurement::idle_cpu_ms));
    for (const Subject& subject : subjects) {
        for (const Measurement& run : subject.runs) {
            if (run.exit_status != 0) {
                std::printf("warning: the closed window of %s ended with status %d\n", subject.name,
                            run.exit_status);
            }
        }
    }
    return 0;
}
