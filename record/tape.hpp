// The tape: a replay file, the answers of the counted calls (calls.hpp)
// one by one, in checksummed blocks (docs/replay-format.md). Encoding and
// reading only; the recorder writes it, the player plays it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/crc32.hpp"

namespace tape {

inline constexpr uint16_t kFormatVersion = 1;
inline constexpr uint8_t kMagic[8] = {'V', 'U', 'S', 'K', 'R', 'P', 'L', 0x1A};
// Time is kept in frames of 1/70 s, the rate of the screen.
inline constexpr int64_t kFramesPerSecond = 70;
// Blocks larger than this are damage, not a recording.
inline constexpr uint32_t kMaxBlock = 1u << 20;
// The most time (a year) and ticks (a day's) that one call can take.
inline constexpr uint64_t kMostFrames = uint64_t{70} * 86400 * 366;
inline constexpr uint64_t kMostTicks = 1u << 21;
// Calls between two records: time goes on in every frame, so a long run
// without a record is damage. Recordings hold at most a few dozen; each
// call played can cost the game a page drawn (some microseconds), so this
// keeps one record's play well under a second.
inline constexpr uint64_t kMostCalls = 1u << 16;

// What a record says. Time and ticks come first at a call, then its answer,
// then the pictures and the stop that follow it.
enum Kind : uint8_t {
    kFrames = 0,       // time went on by value frames
    kTicks = 1,        // value timer ticks fired
    kOtherAnswer = 2,  // the call gave the other of its two answers (below)
    kKey = 3,          // ReadKey gave value
    kClock = 4,        // GetTime gave value hundredths of a second since midnight
    kRunTime = 5,      // RunningTimeNs gave value
    kBytes = 6,        // a read gave bytes
    kFail = 7,         // the call failed with runtime error value
    kPage = 8,         // the screen had hash when it was cleared
    kEnd = 9,          // the program stopped with exit code value, the screen at hash
    kSignal = 10,      // the program died of signal value
    kKinds
};
// The usual answers, which need no record: KeyPressed false, Eof false,
// OpenForWriting opened the file, InitGraph opened graphics. The other
// answer of each is a kOtherAnswer record.

struct Record {
    uint64_t call = 0;  // the platform call it belongs to, from 1
    Kind kind = kFrames;
    int64_t value = 0;
    uint64_t hash = 0;
    std::vector<uint8_t> bytes;
};

struct Tape {
    std::string program;  // the version of the program that recorded it
    std::vector<Record> records;
    bool complete = false;  // ends with the program's stop (kEnd or kSignal)
};

// The version this program writes into its replays.
std::string_view ProgramVersion();


// The header, checksummed; the chain of block checksums starts at its CRC.
size_t EncodeHeader(uint8_t* out, size_t room, uint32_t& crc);
// Frames the records at block + 4 (up to end) as a block: their length
// before them, and the CRC after them, continued from chain (4 bytes free
// there). Gives the block's CRC, the next block's chain. Safe in a signal
// handler.
uint32_t SealBlock(uint8_t* block, size_t end, uint32_t chain);
// One record to encode; bytes only for kBytes.
struct RecordView {
    uint64_t call;
    Kind kind;
    int64_t value;
    uint64_t hash;
    const uint8_t* bytes;
    size_t count;
};
// Where the deltas from record to record start from.
struct DeltaState {
    uint64_t call = 0;
    int64_t clock = 0;
};
// Writes one record to out, which has kMaxRecord bytes free (plus the bytes
// of a kBytes record), and returns its size. Safe in a signal handler.
inline constexpr size_t kMaxRecord = 40;
size_t EncodeRecord(uint8_t* out, const RecordView& record, DeltaState& state);

// Decodes the record at `at` (before end) and moves at past it: nullptr,
// or what is wrong with it ("a bad record", also for one cut short).
const char* DecodeRecord(const uint8_t*& at, const uint8_t* end, DeltaState& state, Record& r);

// Reading in order, one checked block in memory at a time, so that a
// replay of any length takes about kMaxBlock. The bytes are data (size of
// them) when it is set, else those of the file fd, of which size are read.
struct Reader {
    const uint8_t* data = nullptr;
    int fd = -1;
    uint64_t size = 0;
    std::string program;  // after Open: the version that recorded it
    bool complete = false;  // an end or a signal was read
    // Where the reading is.
    uint64_t firstBlock = 0, offset = 0;
    uint32_t headerCrc = 0, crc = 0;
    std::vector<uint8_t> block;
    size_t at = 0;
    uint64_t blockAt = 0;
    DeltaState state;
};
// Reads and checks the header. "" or the reason it cannot be played, one line.
std::string Open(Reader& reader);
// The next record into out and more = true; more = false after the last.
// "" or the reason the rest cannot be played (damage, cut short), one line.
std::string Next(Reader& reader, Record& out, bool& more);
// Back to the first record.
void Rewind(Reader& reader);

// What the whole replay holds, read through without keeping its records.
struct Summary {
    uint64_t records = 0;
    uint64_t frames = 0;  // the time it lasts
    bool complete = false;
};
// Checks every block and record, then rewinds. "" or the reason, one line.
std::string Verify(Reader& reader, Summary& out);

// Reads a whole replay in memory. "" or the reason it cannot be played, one
// line; out holds the records read before it.
std::string Read(const uint8_t* data, size_t size, Tape& out);

}  // namespace tape
