// Code page 437, the PC's character set, as Unicode. Text literals are
// written in UTF-8 and turned into CP437 bytes at compile time:
//   constexpr auto kHelp = "Keys are ▲,▼,«,»."_cp437;
//   OutTextXY(15, 250, kHelp);
// A character outside code page 437 does not compile.
#pragma once
#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

// What each byte shows on the PC screen; 0x01..0x1F and 0x7F are pictures.
inline constexpr std::array<char32_t, 256> kCp437 = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,};

// The byte that shows a character, -1 when code page 437 lacks it. ASCII
// stands for itself; control characters have no byte.
constexpr int Cp437FromUnicode(char32_t cp) {
    if (cp >= 0x20 && cp <= 0x7E) return static_cast<int>(cp);
    if (cp < 0x80) return -1;
    for (std::size_t i = 1; i < kCp437.size(); ++i) {
        if (kCp437[i] == cp && (i < 0x20 || i > 0x7E)) return static_cast<int>(i);
    }
    return -1;
}

// The UTF-8 bytes of a string literal, as a template argument.
template <std::size_t N>
struct Utf8Literal {
    char bytes[N]{};
    consteval Utf8Literal(const char (&text)[N]) {
        for (std::size_t i = 0; i < N; ++i) {
            bytes[i] = text[i];
        }
    }
};

// CP437 text made at compile time; NUL-terminated after size bytes.
template <std::size_t N>
struct Cp437Text {
    std::array<char, N> bytes{};
    std::size_t size = 0;
    constexpr std::string_view view() const { return {bytes.data(), size}; }
    constexpr operator std::string_view() const { return view(); }
};

consteval char Cp437Byte(char32_t cp) {
    if (cp >= 0x20 && cp <= 0x7E) {
        return static_cast<char>(cp);
    }
    for (std::size_t i = 0; i < kCp437.size(); ++i) {
        // ASCII code points only stand for themselves, never for a picture.
        if (kCp437[i] == cp && (i < 0x20 || i > 0x7E)) {
            return static_cast<char>(i);
        }
    }
    throw std::invalid_argument("character not in code page 437");
}

template <Utf8Literal S>
consteval auto operator""_cp437() {
    constexpr std::size_t n = sizeof S.bytes - 1;  // without the NUL
    Cp437Text<n + 1> out;
    std::size_t i = 0;
    while (i < n) {
        auto byte = [&](std::size_t at) { return static_cast<unsigned char>(S.bytes[at]); };
        unsigned char lead = byte(i);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2
                             : lead >= 0xE0 && lead < 0xF0         ? 3
                             : lead >= 0xF0 && lead < 0xF5         ? 4
                                                                   : 0;
        if (length == 0 || i + length > n) {
            throw std::invalid_argument("malformed UTF-8");
        }
        char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80) {
                throw std::invalid_argument("malformed UTF-8");
            }
            cp = cp << 6 | (byte(i + k) & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            throw std::invalid_argument("malformed UTF-8");
        }
        out.bytes[out.size++] = Cp437Byte(cp);
        i += length;
    }
    return out;
}

// For showing CP437 text on a UTF-8 terminal. NUL, bell, backspace, tab,
// line feed and carriage return stay control characters.
inline std::string Cp437ToUtf8(std::string_view text) {
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte == 0x00 || byte == 0x07 || byte == 0x08 || byte == 0x09 || byte == 0x0A ||
            byte == 0x0D) {
            out += c;
            continue;
        }
        char32_t cp = kCp437[byte];
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}
