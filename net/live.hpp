// The live framing: the messages of a network match, and the records read
// from them as they come (docs/replay-format.md, "Live"). Encoding and
// checking only; hosting and joining carry them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "record/tape.hpp"

namespace live {

inline constexpr uint16_t kProtocol = 2;
inline constexpr uint16_t kDefaultPort = 7386;
// The host and seven joiners.
inline constexpr int kMostMachines = 8;
// A joiner's message is small: a hello, a few keys or a few pads' moves.
inline constexpr size_t kLargestFromJoiner = 512;

enum Type : uint8_t { kHello = 1, kWelcome, kRefused, kRecords, kKeys, kPads };
enum Role : uint8_t { kPlayer = 0, kWatcher = 1 };
enum Refusal : uint8_t { kWrongCode = 1, kOtherVersion, kFull, kNotUnderstood };
// What a peer says as it hangs up (ENet's disconnect data); a lost one says nothing.
inline constexpr uint32_t kLeaving = 1;  // a joiner leaves
inline constexpr uint32_t kDropped = 2;  // the host drops a peer that broke the rules

struct Hello {
    uint16_t protocol = kProtocol;
    std::string program;  // the joiner's version
    std::string code;
    Role role = kPlayer;
};
struct Keys {
    std::vector<uint8_t> pairs;  // character, scan, character, scan, ...
};
// What a joiner's pads did; the host types for them.
enum PadNews : uint8_t { kPlugged = 1, kPulled, kPointed, kPressed };
enum PadButton : uint8_t { kStart = 1, kBack, kA };
struct PadMove {
    uint8_t pad = 1;  // 1..4, the joiner's own numbers
    PadNews news = kPlugged;
    // kPointed: 0 none, 1 up, 2 down, 3 left, 4 right; kPressed: a PadButton; else 0.
    uint8_t value = 0;
};
inline constexpr size_t kMostPadMoves = (kLargestFromJoiner - 1) / 3;
struct Pads {
    std::vector<PadMove> moves;  // 1..kMostPadMoves
};
// A piece of the tape: whole records, as in the file.
struct Records {
    uint64_t done = 0;       // the calls done (0: no news of them)
    bool blockEnds = false;  // a block of the file ends after these records
    bool stops = false;      // the program stopped: nothing follows
    bool shown = false;      // the host's window showed its picture after these
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> Encode(const Hello& hello);
// backlog: the bytes of the tape so far, which the joiner plays unseen.
std::vector<uint8_t> EncodeWelcome(uint64_t backlog);
std::vector<uint8_t> EncodeRefused(Refusal why);
std::vector<uint8_t> Encode(const Keys& keys);
std::vector<uint8_t> Encode(const Pads& pads);
std::vector<uint8_t> Encode(const Records& records);

// Each false for a message that is not one of its kind, whole.
bool Decode(const uint8_t* data, size_t size, Hello& out);
bool DecodeWelcome(const uint8_t* data, size_t size, uint64_t& backlog);
bool DecodeRefused(const uint8_t* data, size_t size, Refusal& why);
bool Decode(const uint8_t* data, size_t size, Keys& out);
bool Decode(const uint8_t* data, size_t size, Pads& out);
bool Decode(const uint8_t* data, size_t size, Records& out);

const char* RefusalWords(Refusal why);

// The records of a match as they come, checked like a replay's.
struct Stream {
    tape::DeltaState state;
    bool stopped = false;  // an end, a signal, or the stop came
    uint64_t done = 0;
};
// Decodes the piece's records onto out. "" or what is wrong, one line.
std::string Take(Stream& stream, const Records& piece, std::vector<tape::Record>& out);

// The replay file of the pieces, byte for byte the host's: its header, then
// the records in the blocks its recorder wrote.
struct Kept {
    std::vector<uint8_t> file;
    std::vector<uint8_t> pending;  // records of a block not ended yet
    uint32_t chain = 0;
};
void StartKept(Kept& kept);
// Takes the piece's records; gives how many bytes the file grew by.
size_t Keep(Kept& kept, const Records& piece);
// Ends the block in the making (a match cut off); gives the bytes added.
size_t EndKept(Kept& kept);

// Finding a host on the local network: a query broadcast to the port, and
// each host's answer, which shows its code only as a hash with the query's
// nonce.
inline constexpr size_t kQuerySize = 16, kAnswerSize = 26;
void EncodeQuery(uint64_t nonce, uint8_t out[kQuerySize]);
bool DecodeQuery(const uint8_t* data, size_t size, uint64_t& nonce);
uint64_t CodeHash(const std::string& code, uint64_t nonce);
void EncodeAnswer(uint64_t nonce, uint16_t port, uint64_t codeHash, uint8_t out[kAnswerSize]);
bool DecodeAnswer(const uint8_t* data, size_t size, uint64_t nonce, uint16_t& port, uint64_t& codeHash);

}  // namespace live
