/*
 * Turns the messages between a match's host and its joiners into bytes and back, and takes in the
 * pieces of tape among them. A message on the connection starts with a type byte; the query and
 * answer that find a host have a fixed size and eight magic bytes instead. A tape piece goes
 * through Decode, which leaves its records packed, then Take, which unpacks them for play, and
 * Keep, which gathers the same bytes into a replay file. StartKept must come before the first
 * Keep. What lasts from piece to piece is in the caller's Stream and Kept, so calls on those need
 * the caller's lock.
 */
#include "net/live.hpp"

#include <algorithm>
#include <cstring>

#include "record/bytes.hpp"

namespace live {

namespace {

// Exactly eight characters with no closing zero, so these are compared by length and not as
// strings.
constexpr uint8_t kQueryMagic[8] = {'V', 'U', 'S', 'K', 'F', 'I', 'N', 'D'};
constexpr uint8_t kAnswerMagic[8] = {'V', 'U', 'S', 'K', 'H', 'E', 'R', 'E'};

using tape::Cursor;
using tape::GetLe;
using tape::PutLe;

void PutLe(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(bytes));
    PutLe(out.data() + at, v, bytes);
}
// Makes room for ten bytes, the most a 64-bit value needs at seven bits a byte, then cuts back to
// the count really written.
void PutVarint(std::vector<uint8_t>& out, uint64_t v) {
    const size_t at = out.size();
    out.resize(at + 10);
    out.resize(at + tape::PutVarint(out.data() + at, v));
}
// The length goes in one byte, so a text must not exceed 255 bytes.
void PutText(std::vector<uint8_t>& out, const std::string& text) {
    out.push_back(static_cast<uint8_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// Printable ASCII only: it may end up in a line on standard error.
bool Text(Cursor& in, std::string& v) {
    uint8_t n = 0;
    if (!in.Byte(n) || in.end - in.at < n) return false;
    v.assign(reinterpret_cast<const char*>(in.at), n);
    in.at += n;
    for (char c : v)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// A wrong type or an empty message gives a cursor with null ends. A message of the type byte alone
// still counts as opened, with nothing left to read.
Cursor Open(const uint8_t* data, size_t size, Type type) {
    Cursor in{data, data + size};
    uint8_t t = 0;
    if (!in.Byte(t) || t != type) in.at = in.end = nullptr;
    return in;
}
bool Opened(const Cursor& in) { return in.end != nullptr; }

}  // namespace

std::vector<uint8_t> Encode(const Hello& hello) {
    std::vector<uint8_t> out{kHello};
    PutLe(out, hello.protocol, 2);
    PutText(out, hello.program);
    PutText(out, hello.code);
    out.push_back(hello.role);
    return out;
}

std::vector<uint8_t> EncodeWelcome(uint64_t backlog) {
    std::vector<uint8_t> out{kWelcome};
    PutVarint(out, backlog);
    return out;
}
std::vector<uint8_t> EncodeRefused(Refusal why) { return {kRefused, why}; }

std::vector<uint8_t> Encode(const Keys& keys) {
    // Filling with the type and copying the pairs from the second byte on leaves the type in
    // front.
    std::vector<uint8_t> out(1 + keys.pairs.size(), kKeys);
    std::copy(keys.pairs.begin(), keys.pairs.end(), out.begin() + 1);
    return out;
}

std::vector<uint8_t> Encode(const Pads& pads) {
    std::vector<uint8_t> out{kPads};
    for (const PadMove& m : pads.moves) out.insert(out.end(), {m.pad, m.news, m.value});
    return out;
}

std::vector<uint8_t> Encode(const Records& records) {
    std::vector<uint8_t> out{kRecords};
    PutVarint(out, records.done);
    // A piece that ends a block and shows a picture, for example, has flags 1 + 4 = 5.
    out.push_back(static_cast<uint8_t>((records.blockEnds ? 1 : 0) | (records.stops ? 2 : 0) | (records.shown ? 4 : 0)));
    out.insert(out.end(), records.bytes.begin(), records.bytes.end());
    return out;
}

// True does not promise a full greeting: with another protocol only out.protocol is set, so the
// caller must check that before it reads the rest.
bool Decode(const uint8_t* data, size_t size, Hello& out) {
    Cursor in = Open(data, size, kHello);
    uint64_t protocol = 0;
    uint8_t role = 0;
    if (!Opened(in) || !in.Le(protocol, 2)) return false;
    out.protocol = static_cast<uint16_t>(protocol);
    // Another protocol may say the rest otherwise: its number is enough to refuse it.
    if (out.protocol != kProtocol) return true;
    if (!Text(in, out.program) || !Text(in, out.code) || !in.Byte(role) || !in.Done()) return false;
    if (role > kWatcher) return false;
    out.role = static_cast<Role>(role);
    return true;
}

bool DecodeWelcome(const uint8_t* data, size_t size, uint64_t& backlog) {
    Cursor in = Open(data, size, kWelcome);
    return Opened(in) && in.Varint(backlog) && in.Done();
}

bool DecodeRefused(const uint8_t* data, size_t size, Refusal& why) {
    Cursor in = Open(data, size, kRefused);
    uint8_t v = 0;
    if (!Opened(in) || !in.Byte(v) || !in.Done() || v < kWrongCode || v > kNotUnderstood) return false;
    why = static_cast<Refusal>(v);
    return true;
}

bool Decode(const uint8_t* data, size_t size, Keys& out) {
    Cursor in = Open(data, size, kKeys);
    if (!Opened(in) || in.at == in.end || (in.end - in.at) % 2 != 0) return false;
    out.pairs.assign(in.at, in.end);
    return true;
}

bool Decode(const uint8_t* data, size_t size, Pads& out) {
    Cursor in = Open(data, size, kPads);
    if (!Opened(in) || in.at == in.end || (in.end - in.at) % 3 != 0) return false;
    out.moves.clear();
    for (; in.at != in.end; in.at += 3) {
        const PadMove m{in.at[0], static_cast<PadNews>(in.at[1]), in.at[2]};
        // What a value may be depends on the news: 0 to 4 for a direction (the joiner sends its
        // direction plus one), a button from kStart to kA, and 0 for the others. Unknown news
        // falls into the last case and is refused below.
        const bool value = m.news == kPointed   ? m.value <= 4
                           : m.news == kPressed ? m.value >= kStart && m.value <= kA
                                                : m.value == 0;
        if (m.pad < 1 || m.pad > 4 || m.news < kPlugged || m.news > kPressed || !value) return false;
        out.moves.push_back(m);
    }
    return true;
}

bool Decode(const uint8_t* data, size_t size, Records& out) {
    Cursor in = Open(data, size, kRecords);
    uint8_t flags = 0;
    // Flags above 7 have bits that mean nothing here. The bytes may be empty, as a piece can just
    // move the done count on.
    if (!Opened(in) || !in.Varint(out.done) || !in.Byte(flags) || flags > 7) return false;
    out.blockEnds = flags & 1;
    out.stops = flags & 2;
    out.shown = flags & 4;
    out.bytes.assign(in.at, in.end);
    return out.bytes.size() <= tape::kMaxBlock;
}

const char* RefusalWords(Refusal why) {
    switch (why) {
        case kWrongCode: return "a wrong code";
        case kOtherVersion: return "another version of VUSK";
        case kFull: return "the match is full";
        case kNotUnderstood: return "a message no VUSK sends";
    }
    return "?";
}

// Pieces must be taken once each and in order, as the decoding state carries over. On an error,
// out may already hold the records before the bad one, and the caller drops them.
std::string Take(Stream& stream, const Records& piece, std::vector<tape::Record>& out) {
    const uint8_t* at = piece.bytes.data();
    const uint8_t* end = at + piece.bytes.size();
    while (at != end) {
        if (stream.stopped) return "a record after the program's end";
        tape::Record r;
        if (const char* bad = tape::DecodeRecord(at, end, stream.state, r)) return bad;
        if (r.kind == tape::kEnd || r.kind == tape::kSignal) stream.stopped = true;
        out.push_back(std::move(r));
    }
    // The count of done calls never goes back, even if a piece brings a lower one.
    if (piece.done > stream.done) stream.done = piece.done;
    if (piece.stops) stream.stopped = true;
    return "";
}

void StartKept(Kept& kept) {
    uint8_t header[300];
    const size_t size = tape::EncodeHeader(header, sizeof header, kept.chain);
    kept.file.assign(header, header + size);
    kept.pending.clear();
}

// Seals the pending bytes as one block and returns how much the file grew, which is what the
// joiner appends to its own record file. With nothing pending it returns 0, so a second call adds
// nothing.
size_t EndKept(Kept& kept) {
    if (kept.pending.empty()) return 0;
    // Four bytes go before the records and four after: 100 pending bytes give end = 104 and a
    // growth of 108.
    const size_t from = kept.file.size(), end = 4 + kept.pending.size();
    kept.file.resize(from + end + 4);
    std::copy(kept.pending.begin(), kept.pending.end(), kept.file.begin() + static_cast<ptrdiff_t>(from + 4));
    // Each seal takes the chain value of the one before, so blocks must be sealed in file order.
    kept.chain = tape::SealBlock(kept.file.data() + from, end, kept.chain);
    kept.pending.clear();
    return end + 4;
}

size_t Keep(Kept& kept, const Records& piece) {
    kept.pending.insert(kept.pending.end(), piece.bytes.begin(), piece.bytes.end());
    // A piece without a block's end stays pending and adds nothing to the file yet.
    return piece.blockEnds || piece.stops ? EndKept(kept) : 0;
}

void EncodeQuery(uint64_t nonce, uint8_t out[kQuerySize]) {
    std::memcpy(out, kQueryMagic, 8);
    PutLe(out + 8, nonce, 8);
}

bool DecodeQuery(const uint8_t* data, size_t size, uint64_t& nonce) {
    // The size is checked first, so a short datagram is never read past its end.
    if (size != kQuerySize || std::memcmp(data, kQueryMagic, 8) != 0) return false;
    nonce = GetLe(data + 8, 8);
    return true;
}

// FNV-1a over the nonce, the code and the nonce again: the code is a short
// invitation, and this only keeps it out of the broadcast's plain text.
uint64_t CodeHash(const std::string& code, uint64_t nonce) {
    uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&](uint8_t b) { h = (h ^ b) * 0x100000001b3ull; };
    // Shifting takes the nonce's low byte first on every machine, so host and joiner get the same
    // hash.
    for (int i = 0; i < 8; ++i) mix(static_cast<uint8_t>(nonce >> (8 * i)));
    for (char c : code) mix(static_cast<uint8_t>(c));
    for (int i = 0; i < 8; ++i) mix(static_cast<uint8_t>(nonce >> (8 * i)));
    return h;
}

void EncodeAnswer(uint64_t nonce, uint16_t port, uint64_t codeHash, uint8_t out[kAnswerSize]) {
    std::memcpy(out, kAnswerMagic, 8);
    PutLe(out + 8, nonce, 8);
    PutLe(out + 16, port, 2);
    PutLe(out + 18, codeHash, 8);
}

// The nonce must be the one asked with, which drops answers to other machines' queries. The joiner
// keeps one nonce for all its tries, so a late answer to an earlier try still counts.
bool DecodeAnswer(const uint8_t* data, size_t size, uint64_t nonce, uint16_t& port, uint64_t& codeHash) {
    if (size != kAnswerSize || std::memcmp(data, kAnswerMagic, 8) != 0 || GetLe(data + 8, 8) != nonce) return false;
    port = static_cast<uint16_t>(GetLe(data + 16, 2));
    codeHash = GetLe(data + 18, 8);
    return true;
}

}  // namespace live
