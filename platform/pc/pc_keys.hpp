// The PC keyboard: every key by its place, named by the scan code the PC
// gives for it (with the E0 prefix for the keys the enhanced keyboard added),
// and the (character, BIOS scan code) keystroke that DOS with the player's
// national keyboard driver makes of it. Pure: any host maps its own key
// events onto it.
#pragma once
#include <cstdint>
#include <string_view>

struct PcKey {
    uint8_t scan = 0;     // set-1 make code; 0 for a key the PC lacks
    bool prefixed = false;  // sent behind E0: the cursor block, keypad Enter and /, right Ctrl and Alt
    constexpr bool operator==(const PcKey&) const = default;
};

// Places by name, for the hosts' tables.
namespace pc_key {
inline constexpr PcKey kEscape{1}, kBackspace{14}, kTab{15}, kEnter{28}, kSpace{57};
inline constexpr PcKey kF1{59}, kF10{68}, kF11{87}, kF12{88};
inline constexpr PcKey kKeypad7{71}, kKeypad8{72}, kKeypad9{73}, kKeypadMinus{74}, kKeypad4{75}, kKeypad5{76},
    kKeypad6{77}, kKeypadPlus{78}, kKeypad1{79}, kKeypad2{80}, kKeypad3{81}, kKeypad0{82}, kKeypadPeriod{83},
    kKeypadMultiply{55};
inline constexpr PcKey kKeypadEnter{28, true}, kKeypadDivide{53, true};
inline constexpr PcKey kHome{71, true}, kUp{72, true}, kPageUp{73, true}, kLeft{75, true}, kRight{77, true},
    kEnd{79, true}, kDown{80, true}, kPageDown{81, true}, kInsert{82, true}, kDelete{83, true};
// The key between left Shift and Z on keyboards outside the US.
inline constexpr PcKey kExtra{86};
}  // namespace pc_key

// The place of a key by the name the US layout prints on it: "a".."z",
// "0".."9", the punctuation "-=[];'`\\,./", "space"; also "escape",
// "enter", "f1".."f12", ... ({} for an unknown name). For tables and tests.
PcKey PcKeyByUsName(std::string_view name);

struct PcModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;    // Alt as a modifier of its own (left Alt; right Alt where it is no AltGr)
    bool altGr = false;  // right Alt typing the layout's third characters
    bool capsLock = false;
    bool numLock = false;
    // Right Alt, for a host that cannot tell AltGr from Alt: AltGr where it
    // types a character that is not the key's own (@ on the Q of a German
    // layout), Alt where it types the key's own or nothing.
    bool rightAlt = false;
};

// A key as a host saw it pressed.
struct PcKeyPress {
    // {} for a key the host cannot place: the US key that types plain, if any.
    PcKey key;
    PcModifiers modifiers;
    // The character the layout prints on the key unshifted, where the host
    // knows it, else 0; it stands in for typed when none came (Shift and Caps
    // Lock applied as the US layout and Latin-1 capitals have them).
    char32_t plain = 0;
};

struct PcKeystroke {
    bool valid = false;  // false: the key gives nothing (a dead key, a character code page 437 lacks)
    uint8_t character = 0;  // 0 for an extended key, whose code is then the scan code
    uint8_t scan = 0;
    constexpr bool operator==(const PcKeystroke&) const = default;
};

// The keystroke of a press. typed is the character the player's layout
// gives for the key as pressed (Shift, AltGr and Caps Lock applied; a
// letter of the layout also under Ctrl or Alt), 0 for none (a dead key, a
// key that types nothing, or text that has not come).
//
// Printable keys give typed, when code page 437 has it; the top-row digits
// stay digits on layouts that need Shift for them; Ctrl and Alt chords
// follow the layout's Latin letter or US character on the key, else the US
// key at the same place (the top row's always); every other key follows
// the PC's codes, keypad digits with Num Lock (Shift turning it round).
PcKeystroke TranslatePcKey(const PcKeyPress& press, char32_t typed);
