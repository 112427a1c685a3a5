// Gamepads as keys, Pause and Print Screen, under a real X display
// (skipped without one), with SDL's virtual game controllers as the pads.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/pc/calls.hpp"
#include "platform/pc/console.hpp"
#include "platform/host/from_afar.hpp"
#include "platform/host/host.hpp"
#include "platform/pc/driver_file.hpp"
#include "platform/pc/gamepads.hpp"
#include "platform/pc/graphics.hpp"
#include "platform/pc/keyboard.hpp"
#include "platform/sdl/sdl_host.hpp"
#include "tests/sdl/test_driver_file.hpp"
#include "tests/sdl/virtual_pad.hpp"
#include "platform/sdl/sdl_gamepad.hpp"
#include "platform/pc/steering_keys.hpp"
#include "platform/pc/timer.hpp"

namespace {

using Keys = std::vector<int>;
// Button passes these controller button numbers to SDL as raw joystick button numbers, so the
// tests need a virtual pad whose buttons are numbered the same way.
constexpr int kUp = SDL_CONTROLLER_BUTTON_DPAD_UP, kDown = SDL_CONTROLLER_BUTTON_DPAD_DOWN,
              kLeft = SDL_CONTROLLER_BUTTON_DPAD_LEFT, kRight = SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
// Axis uses these the same way, as raw axis numbers. On the Y axis negative is up: -24000 types
// 72, the up arrow.
constexpr int kX = SDL_CONTROLLER_AXIS_LEFTX, kY = SDL_CONTROLLER_AXIS_LEFTY;

// Atomic because the handler counts while the test's own thread sleeps or is held in a pause. Not
// reset between tests, so take the difference of two readings.
std::atomic<int> ticks{0};
void CountTick() { ++ticks; }

// Each test runs in a temporary current directory with the display open and keys set for four
// players. A test changes a virtual pad or queues SDL events, lets host::Poll take them in, and
// compares what Read finds in the keyboard buffer.
class GamepadTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        // The skip leaves before dir_ is set. TearDown still runs after it and takes the empty
        // dir_ as the sign that there is nothing to undo.
        if (!display || !*display) GTEST_SKIP() << "no X display";
        // No window manager gives the window the focus; pads are read all the same.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ResetKeyboard();
        ResetGraphics();
        ResetConsole();
        // A writable array, not a pointer to a literal: mkdtemp puts the real name in place of the
        // X's.
        char pattern[] = "/tmp/vusk-pad-test-XXXXXX";
        dir_ = mkdtemp(pattern);
        home_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        WriteTestDriverFile();
        ASSERT_TRUE(host::OpenDisplay());
        // The order is up, down, left, right. Player 1's arrows are read back as two bytes, 0 and
        // then 72 for up; the other players' keys as one byte, '8' for player 2's up.
        SetSteeringKeys(1, 72, 80, 75, 77);
        SetSteeringKeys(2, '8', '5', '4', '6');
        SetSteeringKeys(3, 'd', 'x', 'z', 'c');
        SetSteeringKeys(4, 'j', 'n', 'b', 'm');
        host::Poll();
    }
    void TearDown() override {
        if (dir_.empty()) return;
        // A test that stopped early may have left forwarding on, so it is ended before the pads
        // are pulled; pads already pulled are passed over by Unplug.
        ForwardGamepads(nullptr);
        for (size_t n = 1; n <= pads_.size(); ++n) Unplug(n);
        host::Poll();
        RestoreTimerVector();
        host::Shutdown();
        host::CloseDisplay();
        ResetKeyboard();
        // Back to the old directory first, so that the process does not stand in the one being
        // removed.
        std::filesystem::current_path(home_);
        std::filesystem::remove_all(dir_);
    }

    // Pads are counted from 1 in the order plugged in.
    size_t Plug() {
        // A device index, which shifts as other devices come and go. What is kept is the opened
        // joystick, and the number returned is its place in pads_ plus one.
        const int index = AttachVirtualPad("test pad");
        EXPECT_GE(index, 0) << SDL_GetError();
        EXPECT_TRUE(SDL_IsGameController(index)) << "SDL does not map the virtual pad as a controller";
        pads_.push_back(SDL_JoystickOpen(index));
        host::Poll();
        return pads_.size();
    }
    // SDL detaches by device index, so the pad's present index is looked up by its instance id,
    // which stays the same while it is connected. A second call for the same pad does nothing.
    void Unplug(size_t n) {
        SDL_Joystick* pad = pads_[n - 1];
        if (!pad) return;
        const SDL_JoystickID id = SDL_JoystickInstanceID(pad);
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id) {
                SDL_JoystickClose(pad);
                SDL_JoystickDetachVirtual(i);
                break;
            }
        }
        // The slot is emptied but not erased, so the other pads keep their numbers: after pads 2
        // and 3 are pulled, the next one plugged in is still 6 if five came before.
        pads_[n - 1] = nullptr;
        host::Poll();
    }
    // Three steps in this order: the virtual state is set, SDL_JoystickUpdate makes SDL notice it
    // and queue the event, and Poll lets the driver act on it. The keys are in the buffer on
    // return.
    void Button(size_t n, int button, bool down) {
        SDL_JoystickSetVirtualButton(pads_[n - 1], button, down ? 1 : 0);
        SDL_JoystickUpdate();
        host::Poll();
    }
    void Tap(size_t n, int button) {
        Button(n, button, true);
        Button(n, button, false);
    }
    // The value must fit a Sint16, -32768 to 32767; the cast would change anything beyond.
    void Axis(size_t n, int axis, int value) {
        SDL_JoystickSetVirtualAxis(pads_[n - 1], axis, static_cast<Sint16>(value));
        SDL_JoystickUpdate();
        host::Poll();
    }
    // Everything waiting in the keyboard buffer, as ReadKey gives it.
    static Keys Read() {
        // Reading empties the buffer, so each call gives just the keys since the last one. The
        // cast to uint8_t below keeps codes above 127 positive: 200 held in a signed byte would
        // otherwise compare as -56.
        Keys keys;
        while (!KeyBufferEmpty()) keys.push_back(static_cast<uint8_t>(ReadKey()));
        return keys;
    }
    static SDL_Event KeyDown(SDL_Keycode sym, uint16_t mod = 0, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        // SDL's field order, scancode before sym, is not the order of this function's parameters.
        event.key.keysym = {scancode, sym, mod, 0};
        return event;
    }
    // Queues a key press with no text event and no release. SDL copies the event and locks its
    // queue, so the local variable may go and other threads may call this.
    static void Press(SDL_Keycode sym, uint16_t mod = 0, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
        SDL_Event event = KeyDown(sym, mod, scancode);
        SDL_PushEvent(&event);
    }
    // Keys with their text, queued at once as X gives them.
    static void Type(const char* letters) {
        std::vector<SDL_Event> events;
        for (const char* c = letters; *c; ++c) {
            // Takes lower-case letters a to z, as both codes are counted from 'a': 'b' is one on
            // and gives SDLK_b and SDL_SCANCODE_B.
            events.push_back(KeyDown(SDLK_a + (*c - 'a'), 0, SDL_Scancode(SDL_SCANCODE_A + (*c - 'a'))));
            SDL_Event text{};
            text.type = SDL_TEXTINPUT;
            text.text.text[0] = *c;
            events.push_back(text);
        }
        // One call adds them all under a single lock. Pushed one by one from another thread, a key
        // could wake a paused Poll before its text was in the queue.
        SDL_PeepEvents(events.data(), static_cast<int>(events.size()), SDL_ADDEVENT, 0, 0);
    }
    static void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    // Pad n is at n - 1, null once pulled; the list does not shrink during a test.
    std::vector<SDL_Joystick*> pads_;
    std::filesystem::path dir_, home_;
};

// One step of a pad and the keys it must add to the buffer. Steps build on each other: what an
// earlier one holds down stays down.
struct Move {
    const char* name;
    bool isAxis;
    int which;
    int value;  // the button's state or the axis' position
    Keys keys;  // what the move types
};

// Returns the pixels as tightly packed RGB rows, or nothing when the file cannot be read. If even
// the header fails, width and height are left as they were.
std::vector<uint8_t> ReadPngRgb(const std::filesystem::path& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> rgb;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return rgb;
    // Set after the header is read, which fills in the file's own format, and before the size is
    // taken from it: 640 by 480 at three bytes makes 921600.
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) rgb.clear();
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return rgb;
}

// Bare file names from the current directory, sorted, without the "./" of the iterator so that
// they compare equal to names made with strftime. Any .png counts, also one the test itself put
// there.
std::vector<std::filesystem::path> Shots() {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().extension() == ".png") found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

TEST_F(GamepadTest, DpadStickAndButtonsTypeKeys) {
    Plug();
    // The order matters. With the stick at -24000 up, 20000 to the right changes nothing, 32000
    // turns it right, and centring X types up again, since Y was still held. Taking a row out
    // changes what the later ones should type.
    const Move moves[] = {
        {"D-pad up: player 1's up arrow", false, kUp, 1, {0, 72}},
        {"D-pad up let go", false, kUp, 0, {}},
        {"D-pad left", false, kLeft, 1, {0, 75}},
        {"D-pad right pressed over left: the newer wins", false, kRight, 1, {0, 77}},
        {"right let go: back to the left still held", false, kRight, 0, {0, 75}},
        {"left let go", false, kLeft, 0, {}},
        {"stick a little right: nothing", true, kX, 12000, {}},
        {"stick past half right", true, kX, 20000, {0, 77}},
        {"stick further right: the same direction", true, kX, 32767, {}},
        {"stick back to the middle", true, kX, 0, {}},
        {"stick up past half", true, kY, -24000, {0, 72}},
        {"stick up and a little right: up stays", true, kX, 20000, {}},
        {"stick right clearly stronger", true, kX, 32000, {0, 77}},
        {"stick centred", true, kX, 0, {0, 72}},
        {"and down", true, kY, 30000, {0, 80}},
        {"stick let go", true, kY, 0, {}},
        {"START: ENTER", false, SDL_CONTROLLER_BUTTON_START, 1, {13}},
        {"START let go", false, SDL_CONTROLLER_BUTTON_START, 0, {}},
        {"BACK: ESC", false, SDL_CONTROLLER_BUTTON_BACK, 1, {27}},
        {"BACK let go", false, SDL_CONTROLLER_BUTTON_BACK, 0, {}},
        {"A: SPACE", false, SDL_CONTROLLER_BUTTON_A, 1, {32}},
        {"A let go", false, SDL_CONTROLLER_BUTTON_A, 0, {}},
        {"B: nothing", false, SDL_CONTROLLER_BUTTON_B, 1, {}},
        {"right stick: nothing", true, SDL_CONTROLLER_AXIS_RIGHTX, 32767, {}},
    };
    for (const Move& move : moves) {
        if (move.isAxis) Axis(1, move.which, move.value);
        else Button(1, move.which, move.value);
        // Compared after every move, so a key typed too early or too late is blamed on the right
        // row. A row must also come well within the repeat delay, or a held direction would add
        // keys of its own.
        EXPECT_EQ(Read(), move.keys) << move.name;
    }
}

TEST_F(GamepadTest, TypesTheKeysInForceNow) {
    Plug();
    Plug();
    Tap(2, kUp);
    Tap(2, kRight);
    EXPECT_EQ(Read(), (Keys{'8', '6'}));
    // Redefined: the next press types the new key.
    SetSteeringKeys(2, 'w', 's', 'a', 'd');
    // Up is 'h', down 13, left 200 and right 0, where 0 stands for no key. The taps below go in
    // that order.
    SetSteeringKeys(1, 'h', 13, 200, 0);
    Tap(2, kUp);
    Tap(1, kUp);
    Tap(1, kDown);
    Tap(1, kLeft);
    Tap(1, kRight);  // no key set: nothing
    EXPECT_EQ(Read(), (Keys{'w', 'h', 13, 200}));
}

TEST_F(GamepadTest, PlayersByOrderOfConnectionAFifthIgnoredAFreedPlayerTakenAgain) {
    for (int n = 1; n <= 5; ++n) Plug();
    for (size_t n = 1; n <= 5; ++n) Tap(n, kDown);
    // Pad 1's down is the two bytes 0 and 80, pads 2 to 4 give one byte each, and pad 5 adds
    // nothing.
    EXPECT_EQ(Read(), (Keys{0, 80, '5', 'x', 'n'}));
    Unplug(2);
    Unplug(3);
    Tap(4, kDown);
    EXPECT_EQ(Read(), (Keys{'n'})) << "player 4 keeps its pad while it stays";
    // The next pad plugged in takes the lowest free player, then the next.
    const size_t sixth = Plug(), seventh = Plug();
    Tap(sixth, kDown);
    Tap(seventh, kDown);
    Tap(5, kDown);
    EXPECT_EQ(Read(), (Keys{'5', 'x'})) << "the fifth pad stays ignored";
    // Pads 1, 6, 7 and 4 now hold players 1 to 4, so there is no free player left.
    const size_t eighth = Plug();
    Tap(eighth, kDown);
    EXPECT_EQ(Read(), Keys{}) << "four pads in: an eighth is ignored";
}

// A joined machine's pads, told to the host instead of typed.
std::vector<std::string> told;
void Told(const std::string& what) { told.push_back(what); }
// The callbacks capture nothing, so they write to a list outside the test. They are filled in by
// position: plugged, pulled, pointed, pressed.
constexpr GamepadForwarding kTell{
    [](int pad) { Told("plugged " + std::to_string(pad)); },
    [](int pad) { Told("pulled " + std::to_string(pad)); },
    [](int pad, int direction) { Told("pad " + std::to_string(pad) + " points " + std::to_string(direction)); },
    [](int pad, GamepadButton button) { Told("pad " + std::to_string(pad) + " presses " + std::to_string(button)); },
};

TEST_F(GamepadTest, AJoinersPadsAreToldToTheHostAndTypeNothingHere) {
    // The list outlives the test, so a repeated run would otherwise start with the old lines.
    told.clear();
    ForwardGamepads(&kTell);
    Plug();
    Plug();
    // In the lines told, direction 1 is down, 2 left, 3 right and -1 none.
    Button(2, kLeft, true);
    Axis(1, kY, 30000);
    Button(2, kRight, true);
    Sleep(700);  // a held direction's first repeat is due
    host::Poll();
    // Letting go of left tells nothing, because right is the direction in force; the -1 for pad 2
    // comes with the release of right.
    Button(2, kLeft, false);
    Button(2, kRight, false);
    Axis(1, kY, 0);
    Tap(1, SDL_CONTROLLER_BUTTON_START);
    Tap(2, SDL_CONTROLLER_BUTTON_B);
    Unplug(1);
    // Pad 2 is still plugged in here. TearDown pulls it after forwarding has ended, so no "pulled
    // 2" is expected.
    ForwardGamepads(nullptr);
    EXPECT_EQ(Read(), Keys{}) << "typed here";
    const std::vector<std::string> want = {
        "plugged 1", "plugged 2", "pad 2 points 2", "pad 1 points 1", "pad 2 points 3",  // right over left
        "pad 2 points -1", "pad 1 points -1", "pad 1 presses " + std::to_string(kPadStart), "pulled 1",
    };
    EXPECT_EQ(told, want);
}

// The host's side: a joiner's pads take the players next free in the match.
TEST_F(GamepadTest, PadsFromAfarTakeTheNextFreePlayersAndTypeAsPadsHere) {
    Plug();  // player 1
    // The first number names the far pad in every later message. Polling before the next Plug puts
    // it second in the match, as player 2.
    host::PadFromAfar(-9, host::PadNews::kPlugged, 0);
    host::Poll();
    Plug();  // player 3
    host::PadFromAfar(-9, host::PadNews::kPointed, kSteerDown);
    host::Poll();
    // Pad 2 in this fixture's count, but player 3 in the match, so its down key is 'x'.
    Tap(2, kDown);
    host::PadFromAfar(-9, host::PadNews::kPressed, kPadStart);
    host::PadFromAfar(-9, host::PadNews::kPointed, -1);
    host::PadFromAfar(-10, host::PadNews::kPointed, kSteerDown);  // never plugged in: nothing
    host::Poll();
    EXPECT_EQ(Read(), (Keys{'5', 'x', 13}));
    // A direction held from afar repeats here.
    host::PadFromAfar(-9, host::PadNews::kPointed, kSteerLeft);
    host::Poll();
    // Longer than the 660 ms before the first repeat. With the '4' typed at the press, that makes
    // the two keys asked for below, once WaitUntil has let the driver run.
    Sleep(720);
    host::WaitUntil(host::MonotonicNs() + 20 * sdl::kMs);
    host::PadFromAfar(-9, host::PadNews::kPointed, -1);
    host::Poll();
    const Keys repeated = Read();
    ASSERT_GE(repeated.size(), 2u);
    EXPECT_TRUE(std::all_of(repeated.begin(), repeated.end(), [](int k) { return k == '4'; }));
    // Gone, it frees player 2 for the next pad, of any machine.
    host::PadFromAfar(-9, host::PadNews::kPulled, 0);
    host::Poll();
    const size_t third = Plug();
    Tap(third, kDown);
    EXPECT_EQ(Read(), (Keys{'5'}));
}

TEST_F(GamepadTest, AHeldDirectionRepeatsAsAHeldKey) {
    Plug();
    Button(1, kLeft, true);
    std::vector<int64_t> at;
    const int64_t start = host::MonotonicNs();
    while (host::MonotonicNs() - start < 1'300 * sdl::kMs) {
        // Short waits keep the noted times close to when the keys were typed.
        host::WaitUntil(host::MonotonicNs() + 5 * sdl::kMs);
        // Each left arrow arrives as 0 and 75; counting just the 75 notes each one once.
        for (int key : Read())
            if (key == 75) at.push_back((host::MonotonicNs() - start) / sdl::kMs);
    }
    Button(1, kLeft, false);
    Read();  // typed up to the release
    // Loose on purpose (a loaded machine): 660 ms, then 25 a second.
    ASSERT_GE(at.size(), 10u);
    EXPECT_LT(at[0], 100);
    EXPECT_GT(at[1], 600);
    EXPECT_LT(at[1], 800);
    // The mean gap between repeats, leaving out the long first delay. Ideally the times are 0,
    // 660, 700 and so on to 1260: 17 entries, 15 gaps, 600 / 15 = 40 ms.
    const double period = static_cast<double>(at.back() - at[1]) / static_cast<double>(at.size() - 2);
    EXPECT_NEAR(period, 40.0, 8.0);
    // Long enough for five more repeats if the release had not stopped them.
    host::WaitUntil(host::MonotonicNs() + 200 * sdl::kMs);
    EXPECT_EQ(Read(), Keys{}) << "repeats after the D-pad was let go";
}

TEST_F(GamepadTest, PauseStandsStillUntilAKeyWhichGoesNowhere) {
    SetIntVec(kTimerVector, &CountTick);
    Plug();
    // Poll does not return during the pause, so the keys must come from another thread: Shift at
    // about 300 ms, the letters at about 500.
    std::thread typist([] {
        Sleep(300);
        Press(SDLK_LSHIFT, KMOD_LSHIFT, SDL_SCANCODE_LSHIFT);  // a modifier alone resumes nothing
        Sleep(200);
        Type("ab");
    });
    Press(SDLK_PAUSE, 0, SDL_SCANCODE_PAUSE);
    const int ticksBefore = ticks.load();
    const int64_t start = host::MonotonicNs();
    host::Poll();
    const int64_t paused = host::MonotonicNs() - start;
    typist.join();
    // Shift alone would have ended it near 300 ms. The bound is under 500 because the typist's
    // clock starts a little before this one.
    EXPECT_GT(paused, 450 * sdl::kMs) << "Poll came back before the key";
    EXPECT_LT(paused, 2'000 * sdl::kMs);
    // About 9 ticks in half a second; the tick went on.
    EXPECT_GE(ticks.load() - ticksBefore, 4);
    // The 'b' may still be in SDL's queue when the pause ends; this gives the driver time to type
    // it.
    host::WaitUntil(host::MonotonicNs() + 30 * sdl::kMs);
    EXPECT_EQ(Read(), (Keys{'b'})) << "the key that ended the pause reached the buffer, or the next one did not";
    EXPECT_FALSE(BreakRaised());

    // A pad's press ends it too, and goes nowhere.
    std::thread pad([this] {
        Sleep(200);
        // Just the state is set, with no update or Poll on this thread, so the paused Poll has to
        // find the press itself.
        SDL_JoystickSetVirtualButton(pads_[0], SDL_CONTROLLER_BUTTON_START, 1);
    });
    Press(SDLK_PAUSE, 0, SDL_SCANCODE_PAUSE);
    const int64_t again = host::MonotonicNs();
    host::Poll();
    pad.join();
    EXPECT_GT(host::MonotonicNs() - again, 150 * sdl::kMs);
    EXPECT_EQ(Read(), Keys{});
}

TEST_F(GamepadTest, ABreakEndsThePause) {
    for (const char* how : {"close button", "Ctrl+Pause", "signal"}) {
        std::thread breaker([how] {
            Sleep(150);
            if (std::string(how) == "close button") {
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
            } else if (std::string(how) == "Ctrl+Pause") {
                Press(SDLK_PAUSE, KMOD_LCTRL, SDL_SCANCODE_PAUSE);
            } else {
                RaiseBreak();  // what the signal handler does
            }
        });
        Press(SDLK_PAUSE, 0, SDL_SCANCODE_PAUSE);
        const int64_t start = host::MonotonicNs();
        host::Poll();
        breaker.join();
        EXPECT_LT(host::MonotonicNs() - start, 1'000 * sdl::kMs) << how;
        EXPECT_TRUE(BreakRaised()) << how;
        // The break also counts as a key pressed, so a loop that waits for a key comes out of it.
        EXPECT_TRUE(KeyPressed()) << how;
        // Clears the break, or the next way round would pass on the strength of this one.
        ResetKeyboard();
    }
}

TEST_F(GamepadTest, PrintScreenSavesTheScreenAsShownAndTypesNothing) {
    InitGraph(0, 0, "");
    ASSERT_EQ(GraphResult(), grOk);
    // One pixel in each of the 16 colours, from (0, 0) to (600, 450), so that every palette entry
    // is checked in the PNG.
    for (int i = 0; i < 16; ++i) PutPixel(i * 40, i * 30, i);
    SetColor(12);
    Line(0, 479, 639, 0);
    // The names of the seconds to come are taken: the shot gets a number.
    std::vector<std::string> taken;
    const std::time_t now = std::time(nullptr);
    // The shot is named after the second it is taken in, which may be later than now; five names
    // leave room for a slow machine.
    for (int s = 0; s < 5; ++s) {
        const std::time_t t = now + s;
        std::tm local{};
        localtime_r(&t, &local);
        char name[64];
        std::strftime(name, sizeof name, "vusk-%Y%m%d-%H%M%S.png", &local);
        std::ofstream(name) << "mine";
        taken.push_back(name);
    }
    Press(SDLK_PRINTSCREEN, 0, SDL_SCANCODE_PRINTSCREEN);
    host::Poll();
    EXPECT_TRUE(KeyBufferEmpty());
    std::vector<std::filesystem::path> shots = Shots();
    // Exactly one new file beside the five: neither a missing shot nor one written over a taken
    // name passes.
    ASSERT_EQ(shots.size(), taken.size() + 1);
    std::filesystem::path shot;
    for (const auto& name : shots)
        if (std::find(taken.begin(), taken.end(), name.string()) == taken.end()) shot = name;
    for (const std::string& name : taken) {
        std::ifstream in(name);
        std::string content((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(content, "mine") << name << " was written over";
    }
    const std::string stem = shot.string();
    ASSERT_EQ(stem.size(), std::string("vusk-YYYYMMDD-HHMMSS-2.png").size()) << stem;
    EXPECT_EQ(stem.substr(stem.size() - 6), "-2.png");
    // Without its "-2" the name must be one of those taken, which shows that the number was added
    // because of the clash.
    EXPECT_TRUE(std::find(taken.begin(), taken.end(), stem.substr(0, stem.size() - 6) + ".png") != taken.end());

    int width = 0, height = 0;
    const std::vector<uint8_t> rgb = ReadPngRgb(shot, width, height);
    ASSERT_EQ(width, kScreenWidth);
    ASSERT_EQ(height, kScreenHeight);
    ASSERT_EQ(rgb.size(), size_t(kScreenWidth) * kScreenHeight * 3);
    // Counted, so that a wrong picture gives one failure and not up to 307200. The size checks
    // above keep every index inside rgb.
    int wrong = 0;
    for (size_t i = 0; i < Screen().size(); ++i) {
        const auto& colour = Palette()[Screen()[i]];
        wrong += rgb[i * 3] != colour[0] || rgb[i * 3 + 1] != colour[1] || rgb[i * 3 + 2] != colour[2];
    }
    EXPECT_EQ(wrong, 0) << "pixels of the PNG differ from the framebuffer";

    // After CloseGraph: the text screen, 640x400.
    CloseGraph();
    WriteConsole("AAA", {0, 0});
    // With the earlier pictures gone, the one PNG found below must be that of the text screen.
    for (const std::string& name : taken) std::filesystem::remove(name);
    std::filesystem::remove(shot);
    Press(SDLK_PRINTSCREEN, 0, SDL_SCANCODE_PRINTSCREEN);
    host::Poll();
    shots = Shots();
    ASSERT_EQ(shots.size(), 1u);
    const std::vector<uint8_t> text = ReadPngRgb(shots[0], width, height);
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 400);
    int lit = 0;
    for (size_t i = 0; i < text.size(); i += 3) lit += text[i] == 0xAA && text[i + 1] == 0xAA && text[i + 2] == 0xAA;
    EXPECT_GT(lit, 50) << "the text screen's letters are not in the PNG";
    EXPECT_TRUE(KeyBufferEmpty());
}

TEST_F(GamepadTest, AFailedPrintScreenWritesOneLineAndChangesNothing) {
    InitGraph(0, 0, "");
    ASSERT_EQ(GraphResult(), grOk);
    // Noise: a picture far larger than the line that tells of it.
    uint32_t noise = 1;
    // The top four bits of each step give a colour from 0 to 15. Such noise hardly compresses:
    // 307200 pixels of 4 bits are about 150 KB, far over the 4096 bytes allowed in the second
    // case.
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) PutPixel(x, y, (noise = noise * 1664525u + 1013904223u) >> 28);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Just the soft limit is lowered later, so the process may raise it to this value again
    // without privileges.
    const rlim_t unlimited = limit.rlim_cur;
    struct Case {
        const char* what;
        const char* reason;
        void (*set)(), (*undo)();
    } cases[] = {
        // A current directory that is gone: no file can be made there.
        {"a gone directory", "No such file or directory",
         [] {
             // Linux lets a process remove the empty directory it stands in; making a file by a
             // relative name then fails with ENOENT.
             std::filesystem::create_directory("gone");
             std::filesystem::current_path("gone");
             std::filesystem::remove(std::filesystem::current_path());
         },
         [] { std::filesystem::current_path(".."); }},
        // A full disk part of the way through the picture.
        {"a full disk", "File too large",
         [] {
             rlimit small{};
             getrlimit(RLIMIT_FSIZE, &small);
             // Between the two sizes that matter: the picture does not fit, but the line on
             // standard error, captured in a file under the same limit, does. A write past it
             // gives EFBIG, provided SIGXFSZ does not end the process first.
             small.rlim_cur = 4096;
             setrlimit(RLIMIT_FSIZE, &small);
         },
         [] {}},
    };
    for (const Case& c : cases) {
        c.set();
        testing::internal::CaptureStderr();
        Press(SDLK_PRINTSCREEN, 0, SDL_SCANCODE_PRINTSCREEN);
        // Queued behind Print Screen, to show that the keys after a failed save still arrive.
        Type("a");
        host::Poll();
        const std::string errors = testing::internal::GetCapturedStderr();
        // Restored before anything is checked, so that the limit does not reach the files written
        // later.
        limit.rlim_cur = unlimited;
        setrlimit(RLIMIT_FSIZE, &limit);
        c.undo();
        // An absolute path, so it works from wherever the case ended, and Shots below searches the
        // test's own directory.
        std::filesystem::current_path(dir_);
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << c.what << ": " << errors;
        EXPECT_EQ(errors.rfind("vusk: the screen was not saved as ", 0), 0u) << c.what << ": " << errors;
        // The reason is the C library's text for the error number, so it must be the first cause
        // that is told and not that of a later clean-up step.
        EXPECT_NE(errors.find(c.reason), std::string::npos) << c.what << ": " << errors;
        EXPECT_TRUE(Shots().empty()) << c.what << ": a part of a picture was left";
        EXPECT_EQ(Read(), (Keys{'a'})) << c.what;
        EXPECT_FALSE(BreakRaised()) << c.what;
    }
}
