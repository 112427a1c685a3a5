// Watches the real program in a real X window. Run it in a directory that
// holds vusk and its files, with DISPLAY set to a display of its own:
//   window_probe startup      exec to window, exec to the first frame of the
//                             settings page (its title's pixels on screen)
//   window_probe idle SECS    CPU of the idle settings page over SECS seconds
//   window_probe keys N       key press (XTest) to the changed pixel: the
//                             sound value, N presses of s
//   window_probe pace SECS    speed 1, two computer players: trail pixels
//                             per second over SECS seconds, and the CPU
//                             the program takes meanwhile
//   window_probe play SECS SPEED PLAYERS
//                             that many computer players at that speed: the
//                             CPU over SECS seconds of a round that nobody
//                             left, and the monotonic times it ran from and to
// With VUSK_PROBE_COMMAND set (a program and its arguments, by spaces), that
// runs in place of ./vusk: a floor program measured the same way.
// Every mode also gives the program's peak memory (VmHWM). The screen is
// read with XGetImage of small areas, a fraction of a millisecond a look.
// With VUSK_PROBE_WINDOW set to the X window of a Wayland compositor's
// output (weston's X11 backend, kiosk shell), the program runs there, with
// no DISPLAY, and that window is read.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bench/probe.hpp"

namespace {

// Between two looks at the screen: a client that asks without pause gets
// the X server's favour and slows the program under test.
constexpr double kPollPauseMs = 0.2;
constexpr uint32_t kLightRed = 0xFF5555;      // colour 12, the title
constexpr uint32_t kLightGreen = 0x55FF55;    // colour 10, player 1
constexpr uint32_t kLightMagenta = 0xFF55FF;  // colour 13, player 2

Display* display = nullptr;
Window root = 0;
Window window = 0;
int scale = 1;
pid_t game = 0;
int64_t execNs = 0;

using FakeKeyEvent = int (*)(Display*, unsigned int, int, unsigned long);
FakeKeyEvent fakeKeyEvent = nullptr;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "window_probe: %s\n", what);
    if (game > 0) kill(game, SIGKILL);
    std::exit(1);
}

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// A rectangle of the picture (640x480 coordinates), as 0xRRGGBB pixels.
struct Shot {
    int w = 0, h = 0;
    std::vector<uint32_t> rgb;
    uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * w + x]; }
    int Count(uint32_t colour) const { return static_cast<int>(std::count(rgb.begin(), rgb.end(), colour)); }
    bool Has(uint32_t colour) const { return std::find(rgb.begin(), rgb.end(), colour) != rgb.end(); }
};

bool Grab(int x, int y, int w, int h, Shot& shot) {
    // Read through the window itself, which the program may still move.
    XImage* image = XGetImage(display, window, x * scale, y * scale, static_cast<unsigned>(w * scale),
                              static_cast<unsigned>(h * scale), AllPlanes, ZPixmap);
    if (!image) return false;
    shot.w = w;
    shot.h = h;
    shot.rgb.resize(static_cast<size_t>(w) * h);
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            uint32_t pixel = 0;
            if (direct) {
                std::memcpy(&pixel, image->data + static_cast<size_t>(row * scale) * image->bytes_per_line +
                                        static_cast<size_t>(col * scale) * 4,
                            4);
            } else {
                pixel = static_cast<uint32_t>(XGetPixel(image, col * scale, row * scale));
            }
            shot.rgb[static_cast<size_t>(row) * w + col] = pixel & 0xFFFFFF;
        }
    }
    XDestroyImage(image);
    return true;
}

// A viewable window named VUSK, of the given process (any when owner is 0).
Window FindWindow(pid_t owner) {
    if (const char* output = std::getenv("VUSK_PROBE_WINDOW")) {
        if (owner == 0) return 0;  // the compositor's window is always there
        return static_cast<Window>(std::strtoul(output, nullptr, 0));
    }
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            XWindowAttributes a{};
            if (std::strcmp(name, "VUSK") == 0 && XGetWindowAttributes(display, children[i], &a) &&
                a.map_state == IsViewable && (owner == 0 || OwnerOf(display, children[i]) == owner))
                found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

void Launch() {
    // The window of a program stopped just before may still be on screen.
    for (int i = 0; i < 300 && FindWindow(0); ++i) SleepMs(10);
    execNs = Now();
    game = fork();
    if (game == 0) {
        // Its console (the "^C" of the stop) is not ours to print.
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        // Nor may a message box of an error stop wait for a player here.
        setenv("VUSK_NO_DIALOG", "1", 1);
        if (std::getenv("VUSK_PROBE_WINDOW")) unsetenv("DISPLAY");
        if (const char* command = std::getenv("VUSK_PROBE_COMMAND"); command && *command) {
            std::istringstream words(command);
            std::vector<std::string> args{std::istream_iterator<std::string>(words), {}};
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        execl("./vusk", "./vusk", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (game < 0) Fail("fork");
}

struct StartUp {
    double windowMs = 0, frameMs = 0, pollUs = 0;
};

// Waits for the window and then for the settings page's title on it.
StartUp AwaitSettingsPage() {
    StartUp times;
    int64_t polls = 0;
    const int64_t pollBegin = Now();
    Shot title;
    while (Now() - execNs < 10'000'000'000LL) {
        ++polls;
        if (!window) {
            window = FindWindow(game);
            if (!window) continue;
            times.windowMs = static_cast<double>(Now() - execNs) / 1e6;
            XWindowAttributes a{};
            XGetWindowAttributes(display, window, &a);
            scale = std::max(1, a.width / 640);
            continue;
        }
        // "V U S K" at (265, 40), 8x8 glyphs at size 2.
        if (!Grab(265, 40, 112, 16, title)) {
            window = 0;  // gone: look for it again
            continue;
        }
        if (title.Has(kLightRed)) {
            times.frameMs = static_cast<double>(Now() - execNs) / 1e6;
            times.pollUs = static_cast<double>(Now() - pollBegin) / 1e3 / static_cast<double>(polls);
            XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
            XSync(display, False);
            return times;
        }
    }
    Fail("the settings page did not show within 10 s");
}

long PeakKb() {
    std::ifstream status("/proc/" + std::to_string(game) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// utime + stime of a process from /proc/PID/stat, in nanoseconds.
int64_t StatCpuNs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoll(field);
        if (i == 15) stime = std::stoll(field);
    }
    return (utime + stime) * 1'000'000'000LL / sysconf(_SC_CLK_TCK);
}

// Run time of every thread of the process, from schedstat, in nanoseconds.
int64_t SchedCpuNs(pid_t pid) {
    int64_t sum = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "schedstat");
        long long ns = 0;
        if (in >> ns) sum += ns;
    }
    return sum;
}

void Stop() {
    if (game <= 0) return;
    kill(game, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(game, nullptr, WNOHANG) == game) {
            game = 0;
            return;
        }
        SleepMs(10);
    }
    kill(game, SIGKILL);
    waitpid(game, nullptr, 0);
    game = 0;
}

void Key(KeySym sym, bool press) {
    const KeyCode code = XKeysymToKeycode(display, sym);
    fakeKeyEvent(display, code, press ? True : False, CurrentTime);
    XFlush(display);
}

void Type(KeySym sym) {
    Key(sym, true);
    Key(sym, false);
    SleepMs(30);
}

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p / 100.0 * static_cast<double>(v.size())))];
}

int RunStartup() {
    Launch();
    const StartUp t = AwaitSettingsPage();
    SleepMs(1000);
    std::printf("startup window_ms %.1f first_frame_ms %.1f poll_us %.0f peak_rss_kb %ld\n", t.windowMs, t.frameMs,
                t.pollUs, PeakKb());
    Stop();
    return 0;
}

int RunIdle(double seconds) {
    Launch();
    AwaitSettingsPage();
    SleepMs(1000);  // past the start-up's own work
    const char* xvfb = std::getenv("XVFB_PID");
    const pid_t server = xvfb ? static_cast<pid_t>(std::atol(xvfb)) : 0;
    const int64_t wall0 = Now(), stat0 = StatCpuNs(game), sched0 = SchedCpuNs(game);
    const int64_t server0 = server ? SchedCpuNs(server) : 0;
    SleepMs(seconds * 1000);
    const int64_t wall = Now() - wall0, stat = StatCpuNs(game) - stat0, sched = SchedCpuNs(game) - sched0;
    const int64_t serverNs = server ? SchedCpuNs(server) - server0 : 0;
    const auto pct = [wall](int64_t ns) { return 100.0 * static_cast<double>(ns) / static_cast<double>(wall); };
    std::printf(
        "idle seconds %.1f cpu_pct_stat %.2f cpu_pct_schedstat %.2f xserver_cpu_pct %.2f peak_rss_kb %ld from_ns %lld "
        "to_ns %lld\n",
        static_cast<double>(wall) / 1e9, pct(stat), pct(sched), server ? pct(serverNs) : -1.0, PeakKb(),
        static_cast<long long>(wall0), static_cast<long long>(wall0 + wall));
    Stop();
    return 0;
}

int RunKeys(int presses) {
    Launch();
    AwaitSettingsPage();
    SleepMs(300);
    std::vector<double> latencyMs;
    Shot before, now;
    unsigned seed = 1;
    for (int i = 0; i < presses; ++i) {
        // The sound value, 'N' or 'Y', at (60, 120).
        if (!Grab(60, 120, 8, 8, before)) Fail("cannot read the window");
        Key(XK_s, true);
        const int64_t pressed = Now();
        bool changed = false;
        while (Now() - pressed < 1'000'000'000LL) {
            if (Grab(60, 120, 8, 8, now) && now.rgb != before.rgb) {
                changed = true;
                break;
            }
            SleepMs(kPollPauseMs);
        }
        const int64_t seen = Now();
        Key(XK_s, false);
        if (!changed) Fail("the sound value did not change within 1 s");
        latencyMs.push_back(static_cast<double>(seen - pressed) / 1e6);
        seed = seed * 1103515245u + 12345u;
        SleepMs(20 + (seed >> 16) % 40);  // a random phase against the page's polls
    }
    std::printf("keys presses %d p50_ms %.2f p99_ms %.2f max_ms %.2f peak_rss_kb %ld\n", presses,
                Percentile(latencyMs, 50), Percentile(latencyMs, 99), Percentile(latencyMs, 100), PeakKb());
    Stop();
    return 0;
}

struct Sample {
    double t;  // seconds, middle of the grab
    int green, magenta;
};

Sample Take() {
    Shot shot;
    const int64_t a = Now();
    if (!Grab(0, 0, 640, 480, shot)) Fail("cannot read the window");
    const int64_t b = Now();
    return {static_cast<double>(a + b) / 2e9, shot.Count(kLightGreen), shot.Count(kLightMagenta)};
}

// Least-squares slope of a count over time.
double Slope(const std::vector<Sample>& s, const std::function<int(const Sample&)>& value) {
    double mt = 0, mv = 0;
    for (const Sample& x : s) {
        mt += x.t;
        mv += value(x);
    }
    mt /= static_cast<double>(s.size());
    mv /= static_cast<double>(s.size());
    double num = 0, den = 0;
    for (const Sample& x : s) {
        num += (x.t - mt) * (value(x) - mv);
        den += (x.t - mt) * (x.t - mt);
    }
    return num / den;
}

// Both snakes grew in every half second: nobody went out.
bool BothAlive(const std::vector<Sample>& s) {
    size_t from = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i].t - s[from].t < 0.5 && i + 1 < s.size()) continue;
        if (s[i].green <= s[from].green || s[i].magenta <= s[from].magenta) return false;
        from = i;
    }
    return true;
}

int RunPace(double seconds) {
    Launch();
    AwaitSettingsPage();
    SleepMs(200);
    // Speed 2 -> 3 -> 1, both players to the computer, start.
    Type(XK_g);
    Type(XK_g);
    Type(XK_1);
    Type(XK_2);
    for (int attempt = 1; attempt <= 8; ++attempt) {
        Type(attempt == 1 ? XK_Return : XK_space);
        SleepMs(300);  // the round is under way
        std::vector<Sample> samples;
        const int64_t cpu0 = StatCpuNs(game), wall0 = Now();
        const Sample first = Take();
        samples.push_back(first);
        while (samples.back().t - first.t < seconds) {
            SleepMs(20);
            samples.push_back(Take());
        }
        const double cpuPct = 100.0 * static_cast<double>(StatCpuNs(game) - cpu0) / static_cast<double>(Now() - wall0);
        if (!BothAlive(samples)) {
            std::fprintf(stderr, "window_probe: a snake went out in round %d; again\n", attempt);
            continue;
        }
        const Sample& last = samples.back();
        const double span = last.t - first.t;
        const double green = Slope(samples, [](const Sample& x) { return x.green; });
        const double magenta = Slope(samples, [](const Sample& x) { return x.magenta; });
        const double ends = (last.green - first.green + last.magenta - first.magenta) / span / 2;
        const double rate = (green + magenta) / 2;
        std::printf(
            "pace seconds %.2f samples %zu px_per_s_p1 %.2f px_per_s_p2 %.2f px_per_s %.2f px_per_s_ends %.2f "
            "off_pct %.2f cpu_pct %.1f peak_rss_kb %ld\n",
            span, samples.size(), green, magenta, rate, ends, 100.0 * (rate - 100.0) / 100.0, cpuPct, PeakKb());
        Stop();
        return 0;
    }
    Fail("no round lasted long enough");
}

// The trail pixels of each player's colour.
constexpr uint32_t kTrail[4] = {kLightGreen, kLightMagenta, 0xAA5500, 0x00AAAA};

std::array<int, 4> Trails() {
    Shot shot;
    if (!Grab(0, 0, 640, 480, shot)) Fail("cannot read the window");
    return {shot.Count(kTrail[0]), shot.Count(kTrail[1]), shot.Count(kTrail[2]), shot.Count(kTrail[3])};
}

int RunPlay(double seconds, int speed, int players) {
    Launch();
    AwaitSettingsPage();
    SleepMs(200);
    // From speed 2 and two human players.
    for (int s = 2; s != speed; s = s % 3 + 1) Type(XK_g);
    for (int p = 2; p != players; ++p) Type(XK_p);
    for (int p = 1; p <= players; ++p) Type(XK_1 + p - 1);
    for (int attempt = 1; attempt <= 8; ++attempt) {
        Type(attempt == 1 ? XK_Return : XK_space);
        SleepMs(300);  // the round is under way
        const std::array<int, 4> before = Trails();
        const int64_t cpu0 = SchedCpuNs(game), wall0 = Now();
        SleepMs(seconds * 1000);
        const int64_t cpu = SchedCpuNs(game) - cpu0, wall = Now() - wall0;
        // Nobody left: a player out changes the tick's delay.
        SleepMs(200);
        const std::array<int, 4> after = Trails();
        const double expected = 1e3 / (speed == 1 ? (players == 2 ? 10 : 15) : speed == 2 ? (players == 2 ? 5 : 10)
                                                                                        : (players == 2 ? 1 : 5));
        bool alive = true;
        for (int p = 0; p < players; ++p)
            alive &= after[static_cast<size_t>(p)] - before[static_cast<size_t>(p)] >= expected * (seconds + 0.2) * 0.9;
        if (!alive) {
            std::fprintf(stderr, "window_probe: a player went out in round %d; again\n", attempt);
            continue;
        }
        std::printf("play speed %d players %d seconds %.2f cpu_pct %.2f from_ns %lld to_ns %lld peak_rss_kb %ld\n", speed,
                    players, static_cast<double>(wall) / 1e9, 100.0 * static_cast<double>(cpu) / static_cast<double>(wall),
                    static_cast<long long>(wall0), static_cast<long long>(wall0 + wall), PeakKb());
        Stop();
        return 0;
    }
    Fail("no round lasted long enough");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: window_probe startup | idle SECS | keys N | pace SECS | play SECS SPEED PLAYERS\n", stderr);
        return 2;
    }
    display = XOpenDisplay(nullptr);
    if (!display) Fail("no X display");
    XSetErrorHandler(IgnoreXError);
    root = DefaultRootWindow(display);
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (xtst) fakeKeyEvent = reinterpret_cast<FakeKeyEvent>(dlsym(xtst, "XTestFakeKeyEvent"));
    const std::string mode = argv[1];
    const double arg = argc > 2 ? std::atof(argv[2]) : 0;
    if ((mode == "keys" || mode == "pace" || mode == "play") && !fakeKeyEvent) Fail("no XTest (libXtst.so.6)");
    if (mode == "startup") return RunStartup();
    if (mode == "idle") return RunIdle(arg > 0 ? arg : 10);
    if (mode == "keys") return RunKeys(arg > 0 ? static_cast<int>(arg) : 100);
    if (mode == "pace") return RunPace(arg > 0 ? arg : 5);
    if (mode == "play" && argc > 4) return RunPlay(arg > 0 ? arg : 3, std::atoi(argv[3]), std::atoi(argv[4]));
    Fail("unknown mode");
}
