// Watches a hosted match and its joiners in their X windows, each window on
// a display of its own (DISPLAY,PID names a window: the VUSK window of that
// process). The windows are read when the X server reports them drawn
// (DAMAGE events, raw rectangles): each drawn area is read back at once
// into a copy of the picture, so a change is timed when the server has it,
// with no polling.
//   net_probe type WIN KEY...        XTest presses (keysym names) into WIN
//   net_probe ticks SECS HOST JOIN   each trail pixel's showing on each
//                                    window, paired by place: JOIN - HOST;
//                                    Return on HOST when its picture stands
//                                    still 500 ms (a round over); each
//                                    pairing (ms, and the host's showing
//                                    in ns) appended to the file
//                                    NET_PROBE_DIFFS when it is set
//   net_probe keys N HOST JOIN       presses of s into HOST and into JOIN by
//                                    turns, each to the change of the sound
//                                    value on HOST's window; JOIN's RTT from
//                                    its title
//   net_probe catchup SECS HOST JOINDISPLAY COMMAND...
//                                    keeps HOST's rounds going SECS seconds,
//                                    waits for a round's end (a still
//                                    picture), starts COMMAND on JOINDISPLAY:
//                                    exec to its window, and to its picture
//                                    first equal to HOST's
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bench/probe.hpp"

namespace {

constexpr int kW = 640, kH = 480;
constexpr uint32_t kLightGreen = 0x55FF55, kLightMagenta = 0xFF55FF;  // players 1 and 2

// libXdamage's ABI, taken at run time as window_probe takes XTest's: the
// development headers are not among the project's packages.
using Damage = XID;
struct DamageNotifyEvent {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Drawable drawable;
    Damage damage;
    int level;
    Bool more;
    Time timestamp;
    XRectangle area;
    XRectangle geometry;
};
constexpr int kReportRawRectangles = 0;
using DamageQueryFn = Bool (*)(Display*, int*, int*);
using DamageCreateFn = Damage (*)(Display*, Drawable, int);
using FakeKeyFn = int (*)(Display*, unsigned int, int, unsigned long);
DamageQueryFn damageQuery = nullptr;
DamageCreateFn damageCreate = nullptr;
FakeKeyFn fakeKey = nullptr;

pid_t child = 0;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "net_probe: %s\n", what.c_str());
    if (child > 0) kill(child, SIGKILL);
    std::exit(1);
}

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The viewable window of the process whose name begins with VUSK (the
// network modes put their state after it).
Window FindWindow(Display* d, pid_t owner) {
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &rootReturn, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(d, children[i], &name) && name) {
            XWindowAttributes a{};
            if (std::strncmp(name, "VUSK", 4) == 0 && XGetWindowAttributes(d, children[i], &a) &&
                a.map_state == IsViewable && OwnerOf(d, children[i]) == owner)
                found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

// A window watched through a connection of its own, on a thread of its own.
struct Watched {
    std::string displayName;
    pid_t pid = 0;
    Display* d = nullptr;
    Window w = 0;
    int damageEvent = 0;
    std::vector<uint32_t> mirror = std::vector<uint32_t>(static_cast<size_t>(kW) * kH, 0);
    std::mutex lock;  // the mirror and what the callbacks keep
    std::atomic<int64_t> lastChangeNs{0};
    std::vector<double> readUs;  // wake to the drawn areas read
    // Each changed pixel: index, old, new, the time of the wake.
    std::function<void(size_t, uint32_t, uint32_t, int64_t)> onPixel;
    std::function<void(int64_t)> onUpdate;  // after the changes of a wake
    std::thread thread;
};

bool ReadArea(Watched& win, int x, int y, int w, int h, int64_t when) {
    x = std::clamp(x, 0, kW);
    y = std::clamp(y, 0, kH);
    w = std::min(w, kW - x);
    h = std::min(h, kH - y);
    if (w <= 0 || h <= 0) return true;
    XImage* image = XGetImage(win.d, win.w, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!image) return false;
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
    bool changed = false;
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            uint32_t pixel = 0;
            if (direct)
                std::memcpy(&pixel, image->data + static_cast<size_t>(row) * image->bytes_per_line + col * 4, 4);
            else
                pixel = static_cast<uint32_t>(XGetPixel(image, col, row));
            pixel &= 0xFFFFFF;
            const size_t at = static_cast<size_t>(y + row) * kW + x + col;
            if (win.mirror[at] == pixel) continue;
            if (win.onPixel) win.onPixel(at, win.mirror[at], pixel, when);
            win.mirror[at] = pixel;
            changed = true;
        }
    }
    XDestroyImage(image);
    if (changed) win.lastChangeNs = when;
    return true;
}

// Opens the window of the process on its display, waiting up to 10 s for it.
void Open(Watched& win, const std::string& spec) {
    const size_t comma = spec.rfind(',');
    if (comma == std::string::npos) Fail("a window is DISPLAY,PID: " + spec);
    win.displayName = spec.substr(0, comma);
    win.pid = static_cast<pid_t>(std::atol(spec.c_str() + comma + 1));
    win.d = XOpenDisplay(win.displayName.c_str());
    if (!win.d) Fail("cannot open display " + win.displayName);
    for (int i = 0; i < 10000 && !win.w; ++i) {
        win.w = FindWindow(win.d, win.pid);
        if (!win.w) SleepMs(1);
    }
    if (!win.w) Fail("no window of process " + std::to_string(win.pid) + " on " + win.displayName);
}

// Damage from now on; then the whole picture, as it is.
void StartDamage(Watched& win) {
    XWindowAttributes a{};
    XGetWindowAttributes(win.d, win.w, &a);
    if (a.width != kW || a.height != kH) Fail("the window is not 640x480 (scale 1): use a 1024x768 display");
    int errorBase = 0;
    if (!damageQuery(win.d, &win.damageEvent, &errorBase)) Fail("no DAMAGE extension on " + win.displayName);
    damageCreate(win.d, win.w, kReportRawRectangles);
    XSync(win.d, False);
    const std::lock_guard hold(win.lock);
    if (!ReadArea(win, 0, 0, kW, kH, Now())) Fail("cannot read the window");
}

void WatchLoop(Watched& win, const std::atomic<bool>& stop) {
    const int fd = ConnectionNumber(win.d);
    std::vector<XRectangle> areas;
    while (!stop.load()) {
        if (!XPending(win.d)) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
        }
        const int64_t woke = Now();
        areas.clear();
        while (XPending(win.d)) {
            XEvent event;
            XNextEvent(win.d, &event);
            if (event.type == win.damageEvent) areas.push_back(reinterpret_cast<DamageNotifyEvent*>(&event)->area);
        }
        if (areas.empty()) continue;
        const std::lock_guard hold(win.lock);
        for (const XRectangle& r : areas) ReadArea(win, r.x, r.y, r.width, r.height, woke);
        win.readUs.push_back(static_cast<double>(Now() - woke) / 1e3);
        if (win.onUpdate) win.onUpdate(woke);
    }
}

void StartWatching(Watched& win, const std::atomic<bool>& stop) {
    win.thread = std::thread([&win, &stop] { WatchLoop(win, stop); });
}

// XTest on a display of its own, through its own connection.
struct Keyboard {
    Display* d = nullptr;
    explicit Keyboard(const std::string& displayName) {
        d = XOpenDisplay(displayName.c_str());
        if (!d) Fail("cannot open display " + displayName);
    }
    void Focus(Window w) {
        XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
        XSync(d, False);
    }
    void Key(KeySym sym, bool press) {
        fakeKey(d, XKeysymToKeycode(d, sym), press ? True : False, CurrentTime);
        XFlush(d);
    }
    void Type(KeySym sym) {
        Key(sym, true);
        Key(sym, false);
        SleepMs(30);
    }
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p / 100.0 * static_cast<double>(v.size())))];
}

bool Trail(uint32_t c) { return c == kLightGreen || c == kLightMagenta; }

// Each showing of a trail pixel (one turned that colour), by place. A
// showing on one window is paired with the nearest showing of the same
// place on the other, within kPairMs: a place is drawn once a round, and
// rounds are further apart than that (the next one starts 800 ms after a
// round ends at the soonest).
constexpr double kPairMs = 200;
struct Showings {
    std::unordered_map<size_t, std::vector<int64_t>> times;
    void Pixel(size_t at, uint32_t before, uint32_t after, int64_t when) {
        if (Trail(after) && !Trail(before)) times[at].push_back(when);
    }
};

void Attach(Watched& win, Showings& s) {
    win.onPixel = [&s](size_t at, uint32_t before, uint32_t after, int64_t when) { s.Pixel(at, before, after, when); };
}

int RunType(int argc, char** argv) {
    Watched win;
    Open(win, argv[2]);
    Keyboard keyboard(win.displayName);
    keyboard.Focus(win.w);
    for (int i = 3; i < argc; ++i) {
        const KeySym sym = XStringToKeysym(argv[i]);
        if (sym == NoSymbol) Fail(std::string("no such key: ") + argv[i]);
        keyboard.Type(sym);
    }
    return 0;
}

int RunTicks(double seconds, const char* hostSpec, const char* joinSpec) {
    Watched host, join;
    Open(host, hostSpec);
    Open(join, joinSpec);
    Showings hostShown, joinShown;
    Attach(host, hostShown);
    Attach(join, joinShown);
    StartDamage(host);
    StartDamage(join);
    std::atomic<bool> stop{false};
    StartWatching(host, stop);
    StartWatching(join, stop);
    Keyboard keyboard(host.displayName);
    keyboard.Focus(host.w);
    const int64_t begin = Now();
    int returns = 0;
    while (Now() - begin < static_cast<int64_t>(seconds * 1e9)) {
        SleepMs(50);
        if (Now() - host.lastChangeNs.load() > 500'000'000) {
            keyboard.Type(XK_Return);  // the next round
            ++returns;
            SleepMs(300);
        }
    }
    stop = true;
    host.thread.join();
    join.thread.join();
    std::vector<double> diffs;
    std::vector<int64_t> hostAt;  // when each pairing's pixel showed on the host: one time a picture
    int unpaired = 0;
    for (const auto& [at, hostTimes] : hostShown.times) {
        const auto j = joinShown.times.find(at);
        for (const int64_t h : hostTimes) {
            double best = kPairMs + 1;
            if (j != joinShown.times.end())
                for (const int64_t t : j->second)
                    if (std::abs(static_cast<double>(t - h) / 1e6) < std::abs(best)) best = static_cast<double>(t - h) / 1e6;
            if (std::abs(best) <= kPairMs) {
                diffs.push_back(best);
                hostAt.push_back(h);
            } else
                ++unpaired;
        }
    }
    if (diffs.empty()) Fail("no trail pixel was shown on both windows");
    // Every pairing, for figures over several runs.
    if (const char* path = std::getenv("NET_PROBE_DIFFS")) {
        if (FILE* out = std::fopen(path, "a")) {
            for (size_t i = 0; i < diffs.size(); ++i)
                std::fprintf(out, "%.4f %lld\n", diffs[i], static_cast<long long>(hostAt[i]));
            std::fclose(out);
        }
    }
    double mean = 0;
    for (double d : diffs) mean += d;
    mean /= static_cast<double>(diffs.size());
    const auto early = std::count_if(diffs.begin(), diffs.end(), [](double d) { return d < 0; });
    std::printf(
        "ticks seconds %.1f pixels %zu unpaired %d returns %d join_minus_host_ms p50 %.3f p99 "
        "%.3f min %.3f max %.3f mean %.3f abs_p50 %.3f earlier_pct %.1f read_us_p50 host %.0f join %.0f read_us_p99 "
        "host %.0f join %.0f\n",
        seconds, diffs.size(), unpaired, returns,
        Percentile(diffs, 50), Percentile(diffs, 99), Percentile(diffs, 0), Percentile(diffs, 100), mean,
        [&] {
            std::vector<double> a;
            for (double d : diffs) a.push_back(std::abs(d));
            return Percentile(a, 50);
        }(),
        100.0 * static_cast<double>(early) / static_cast<double>(diffs.size()), Percentile(host.readUs, 50),
        Percentile(join.readUs, 50), Percentile(host.readUs, 99), Percentile(join.readUs, 99));
    return 0;
}

int RunKeys(int presses, const char* hostSpec, const char* joinSpec) {
    Watched host, join;
    Open(host, hostSpec);
    Open(join, joinSpec);
    // The sound value, 'N' or 'Y', an 8x8 cell at (60, 120).
    std::atomic<int> changes{0};
    std::atomic<int64_t> changedNs{0};
    host.onPixel = [&](size_t at, uint32_t, uint32_t, int64_t when) {
        const int x = static_cast<int>(at % kW), y = static_cast<int>(at / kW);
        if (x >= 60 && x < 68 && y >= 120 && y < 128) changedNs = when;
    };
    host.onUpdate = [&](int64_t when) {
        if (changedNs.load() == when) ++changes;
    };
    StartDamage(host);
    std::atomic<bool> stop{false};
    StartWatching(host, stop);
    Keyboard toHost(host.displayName), toJoin(join.displayName);
    toHost.Focus(host.w);
    toJoin.Focus(join.w);
    SleepMs(300);
    std::vector<double> direct, joined;
    unsigned seed = 1;
    for (int i = 0; i < presses; ++i) {
        Keyboard& keyboard = i % 2 == 0 ? toHost : toJoin;
        const int before = changes.load();
        const int64_t pressed = Now();
        keyboard.Key(XK_s, true);
        while (changes.load() == before && Now() - pressed < 2'000'000'000LL) SleepMs(0.02);
        keyboard.Key(XK_s, false);
        if (changes.load() == before) Fail("the sound value did not change within 2 s");
        (i % 2 == 0 ? direct : joined).push_back(static_cast<double>(changedNs.load() - pressed) / 1e6);
        seed = seed * 1103515245u + 12345u;
        SleepMs(40 + (seed >> 16) % 60);  // a random phase against the polls and the refresh grid
    }
    stop = true;
    host.thread.join();
    char* title = nullptr;
    std::string rtt = "?";
    if (XFetchName(join.d, join.w, &title) && title) {
        const std::string t = title;
        const size_t comma = t.rfind(", "), ms = t.rfind(" ms");
        if (comma != std::string::npos && ms != std::string::npos && ms > comma) rtt = t.substr(comma + 2, ms - comma - 2);
        XFree(title);
    }
    std::printf(
        "keys presses %d host_p50_ms %.3f host_p99_ms %.3f join_p50_ms %.3f join_p99_ms %.3f added_p50_ms %.3f "
        "added_p99_ms %.3f rtt_ms %s\n",
        presses, Percentile(direct, 50), Percentile(direct, 99), Percentile(joined, 50), Percentile(joined, 99),
        Percentile(joined, 50) - Percentile(direct, 50), Percentile(joined, 99) - Percentile(direct, 99), rtt.c_str());
    return 0;
}

int RunCatchUp(double seconds, const char* hostSpec, const char* joinDisplay, char** command) {
    Watched host;
    Open(host, hostSpec);
    StartDamage(host);
    std::atomic<bool> stop{false};
    StartWatching(host, stop);
    Keyboard keyboard(host.displayName);
    keyboard.Focus(host.w);
    const int64_t begin = Now();
    const auto still = [&](int64_t ms) { return Now() - host.lastChangeNs.load() > ms * 1'000'000; };
    while (Now() - begin < static_cast<int64_t>(seconds * 1e9)) {
        SleepMs(50);
        if (still(400)) {
            keyboard.Type(XK_Return);
            SleepMs(300);
        }
    }
    // A round's end: the picture stands still until a key comes.
    while (!still(400)) {
        SleepMs(10);
        if (Now() - begin > static_cast<int64_t>((seconds + 60) * 1e9)) Fail("no round ended within a minute");
    }
    const int64_t hostChange = host.lastChangeNs.load();
    const int64_t exec = Now();
    child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        setenv("DISPLAY", joinDisplay, 1);
        setenv("VUSK_NO_DIALOG", "1", 1);
        execvp(command[0], command);
        _exit(127);
    }
    if (child < 0) Fail("fork");
    Watched join;
    join.displayName = joinDisplay;
    join.pid = child;
    join.d = XOpenDisplay(joinDisplay);
    if (!join.d) Fail(std::string("cannot open display ") + joinDisplay);
    while (!(join.w = FindWindow(join.d, child))) {
        if (waitpid(child, nullptr, WNOHANG) == child) Fail("the joiner stopped before its window showed");
        if (Now() - exec > 10'000'000'000LL) Fail("no joiner window within 10 s");
        SleepMs(0.5);
    }
    const int64_t windowNs = Now();
    std::atomic<int64_t> equalNs{0};
    const auto compare = [&](int64_t when) {
        const std::lock_guard hold(host.lock);
        if (equalNs.load() == 0 && join.mirror == host.mirror) equalNs = when;
    };
    join.onUpdate = compare;
    StartDamage(join);
    compare(Now());
    StartWatching(join, stop);
    while (equalNs.load() == 0 && Now() - exec < 60'000'000'000LL) SleepMs(1);
    stop = true;
    host.thread.join();
    join.thread.join();
    const bool hostStill = host.lastChangeNs.load() == hostChange;
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    child = 0;
    if (equalNs.load() == 0) Fail("the joiner's picture never equalled the host's within 60 s");
    std::printf("catchup played_s %.1f exec_to_window_ms %.1f exec_to_equal_ms %.1f host_still %d\n",
                static_cast<double>(exec - begin) / 1e9, static_cast<double>(windowNs - exec) / 1e6,
                static_cast<double>(equalNs.load() - exec) / 1e6, hostStill ? 1 : 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs(
            "usage: net_probe type WIN KEY... | ticks SECS HOST JOIN | keys N HOST JOIN |\n"
            "       catchup SECS HOST JOINDISPLAY COMMAND...   (WIN, HOST, JOIN: DISPLAY,PID)\n",
            stderr);
        return 2;
    }
    XInitThreads();
    XSetErrorHandler(IgnoreXError);
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (xtst) fakeKey = reinterpret_cast<FakeKeyFn>(dlsym(xtst, "XTestFakeKeyEvent"));
    void* xdamage = dlopen("libXdamage.so.1", RTLD_NOW);
    if (xdamage) {
        damageQuery = reinterpret_cast<DamageQueryFn>(dlsym(xdamage, "XDamageQueryExtension"));
        damageCreate = reinterpret_cast<DamageCreateFn>(dlsym(xdamage, "XDamageCreate"));
    }
    if (!fakeKey) Fail("no XTest (libXtst.so.6)");
    if (!damageQuery || !damageCreate) Fail("no libXdamage.so.1");
    const std::string mode = argv[1];
    if (mode == "type") return RunType(argc, argv);
    if (mode == "ticks" && argc == 5) return RunTicks(std::atof(argv[2]), argv[3], argv[4]);
    if (mode == "keys" && argc == 5) return RunKeys(std::atoi(argv[2]), argv[3], argv[4]);
    if (mode == "catchup" && argc >= 6) return RunCatchUp(std::atof(argv[2]), argv[3], argv[4], argv + 5);
    Fail("unknown mode or arguments");
}
