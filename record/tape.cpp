/*
 * Turns records into the bytes of a replay and back. Writing goes from EncodeHeader to
 * EncodeRecord, which fills a block from byte 4 on, to SealBlock, and the CRC of each piece seeds
 * the next. Reading starts with Open, then Next hands out records: it loads checked blocks through
 * NextBlock and cuts them up with DecodeRecord, while Verify and Read are loops around it. Both
 * directions carry a DeltaState of the last call and clock, so a record can only be understood
 * after those before it.
 */
#include "record/tape.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/host/crc32.hpp"
#include "record/bytes.hpp"

#ifndef VUSK_VERSION
// Builds without a version all write this word, so Open takes their replays as each other's.
#define VUSK_VERSION "unknown"
#endif

namespace tape {

namespace {

constexpr int64_t kClockEnd = 24 * 360000;  // hundredths in a day

// Folds the sign into the lowest bit so that small negative numbers stay small: 0, -1, 1, -2
// become 0, 1, 2, 3.
uint64_t ZigZag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
int64_t UnZigZag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

std::string At(const char* what, size_t offset) { return std::string(what) + " at byte " + std::to_string(offset); }

}  // namespace

std::string_view ProgramVersion() { return VUSK_VERSION; }

// The length leaves out its own 4 bytes but the CRC covers them: 10 bytes of records give end 14,
// length 10, a CRC over bytes 0 to 13 and 18 bytes in all.
uint32_t SealBlock(uint8_t* block, size_t end, uint32_t chain) {
    PutLe(block, end - 4, 4);
    const uint32_t crc = Crc32(chain, block, end);
    PutLe(block + end, crc, 4);
    return crc;
}

// Returns 0, with crc untouched, when the version does not fit its one length byte or the header
// does not fit in room.
size_t EncodeHeader(uint8_t* out, size_t room, uint32_t& crc) {
    const std::string_view version = ProgramVersion();
    const size_t size = sizeof kMagic + 2 + 1 + version.size() + 4;
    if (version.size() > 255 || room < size) return 0;
    size_t n = 0;
    std::memcpy(out, kMagic, sizeof kMagic);
    n += sizeof kMagic;
    n += PutLe(out + n, kFormatVersion, 2);
    out[n++] = static_cast<uint8_t>(version.size());
    std::memcpy(out + n, version.data(), version.size());
    n += version.size();
    crc = Crc32(0, out, n);
    n += PutLe(out + n, crc, 4);
    return n;
}

size_t EncodeRecord(uint8_t* out, const RecordView& r, DeltaState& state) {
    // The low four bits hold the kind, the rest the calls since the last record: a kKey at call 5
    // after one at call 3 gives 2 << 4 | 3 = 35. Calls must not go backwards, as the unsigned
    // difference would wrap.
    size_t n = PutVarint(out, (r.call - state.call) << 4 | r.kind);
    state.call = r.call;
    switch (r.kind) {
        case kFrames:
        case kTicks:
        case kRunTime: n += PutVarint(out + n, static_cast<uint64_t>(r.value)); break;
        case kKey: out[n++] = static_cast<uint8_t>(r.value); break;
        case kClock:
            // The difference is negative when the clock passes midnight, hence the zigzag.
            n += PutVarint(out + n, ZigZag(r.value - state.clock));
            state.clock = r.value;
            break;
        case kBytes:
            n += PutVarint(out + n, r.count);
            if (r.count) std::memcpy(out + n, r.bytes, r.count);
            n += r.count;
            break;
        case kFail:
        case kSignal: n += PutVarint(out + n, ZigZag(r.value)); break;
        case kPage: n += PutLe(out + n, r.hash, 8); break;
        case kEnd:
            n += PutLe(out + n, r.hash, 8);
            n += PutVarint(out + n, ZigZag(r.value));
            break;
        case kOtherAnswer:
        case kKinds: break;
    }
    return n;
}

namespace {

// Bytes of the replay at offset; false when there are fewer.
bool Bytes(const Reader& reader, uint64_t offset, uint8_t* out, size_t count) {
    // Testing offset first keeps the subtraction from wrapping below zero.
    if (offset > reader.size || reader.size - offset < count) return false;
    if (reader.data) {
        if (count) std::memcpy(out, reader.data + offset, count);
        return true;
    }
    while (count > 0) {
        // pread may give fewer bytes than asked, so the loop goes on from where it stopped; 0
        // means the file ended early.
        const ssize_t n = ::pread(reader.fd, out, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        offset += static_cast<uint64_t>(n);
        count -= static_cast<size_t>(n);
    }
    return true;
}

// The next block, checked, into reader.block.
std::string NextBlock(Reader& r) {
    const uint64_t offset = r.offset;
    if (r.complete) return At("damaged: a block after the end", offset);
    uint8_t head[4];
    if (r.size - offset < 8 || !Bytes(r, offset, head, 4)) return At("cut short in the block", offset);
    const uint64_t length = GetLe(head, 4);
    // Checked before the resize below, so a damaged length cannot ask for more than kMaxBlock and
    // 4 bytes of memory.
    if (length == 0 || length > kMaxBlock) return At("damaged: a block of impossible length", offset);
    if (r.size - offset - 8 < length) return At("cut short in the block", offset);
    r.block.resize(length + 4);
    if (!Bytes(r, offset + 4, r.block.data(), length + 4)) return At("cut short in the block", offset);
    // Continuing from the last block's CRC ties each block to its place: one left out or swapped
    // fails here even if its own bytes are whole.
    const uint32_t crc = Crc32(Crc32(r.crc, head, 4), r.block.data(), length);
    if (GetLe(r.block.data() + length, 4) != crc) return At("damaged: the checksum of the block", offset);
    r.crc = crc;
    // Drops the CRC read along with the records, because Next takes the end of block as the end of
    // the records.
    r.block.resize(length);
    r.at = 0;
    r.blockAt = offset + 4;
    r.offset = offset + 8 + length;
    return "";
}

}  // namespace

std::string Open(Reader& reader) {
    reader.program.clear();
    // Room for the longest header, 8 + 3 + 255 + 4 = 270 bytes; a shorter file fills only its
    // first size bytes.
    uint8_t header[sizeof kMagic + 3 + 255 + 4];
    const size_t size = static_cast<size_t>(std::min<uint64_t>(reader.size, sizeof header));
    if (!Bytes(reader, 0, header, size)) return "cannot be read";
    const uint8_t* data = header;
    if (size < sizeof kMagic || std::memcmp(data, kMagic, sizeof kMagic) != 0) {
        // A file that stops inside the magic counts as cut short, but an empty one is no replay at
        // all.
        return size > 0 && size < sizeof kMagic && std::memcmp(data, kMagic, size) == 0 ? "cut short in its header"
                                                                            : "not a VUSK replay";
    }
    if (size < sizeof kMagic + 3) return "cut short in its header";
    const auto format = static_cast<uint16_t>(GetLe(data + sizeof kMagic, 2));
    // The format comes before the checksum, since the layout that says where the checksum lies
    // holds for this format only.
    if (format != kFormatVersion) {
        return "a replay of format " + std::to_string(format) + "; this program plays format " +
               std::to_string(kFormatVersion);
    }
    const size_t versionSize = data[sizeof kMagic + 2];
    const size_t headerSize = sizeof kMagic + 3 + versionSize;
    if (size < headerSize + 4) return "cut short in its header";
    const uint32_t crc = Crc32(0, data, headerSize);
    if (GetLe(data + headerSize, 4) != crc) return "damaged: its header's checksum does not match";
    // Kept before the comparison, so a caller can still name the recording version when it is
    // refused; Read copies it out even then.
    reader.program.assign(reinterpret_cast<const char*>(data + sizeof kMagic + 3), versionSize);
    if (reader.program != ProgramVersion()) {
        return "a replay of VUSK " + reader.program + "; this is VUSK " + std::string(ProgramVersion());
    }
    reader.headerCrc = crc;
    reader.firstBlock = headerSize + 4;
    Rewind(reader);
    return "";
}

// Needs an Open that succeeded, which sets firstBlock and headerCrc. The empty block with at 0
// makes Next load the first block, and the deltas must start from zero again as they did in the
// recording.
void Rewind(Reader& reader) {
    reader.offset = reader.firstBlock;
    reader.crc = reader.headerCrc;
    reader.block.clear();
    reader.at = 0;
    reader.state = DeltaState{};
    reader.complete = false;
}

// Moves at only on success, but state may have changed before a failure, so decoding cannot simply
// go on after one.
const char* DecodeRecord(const uint8_t*& at, const uint8_t* end, DeltaState& state, Record& r) {
    Cursor in{at, end};
    uint64_t head = 0;
    if (!in.Varint(head) || (head & 15) >= kKinds) return "a bad record";
    r.kind = static_cast<Kind>(head & 15);
    r.value = 0;
    r.hash = 0;
    // Callers such as Verify reuse one Record, so nothing of the last one may remain.
    r.bytes.clear();
    const uint64_t delta = head >> 4;
    if (delta > kMostCalls) return "a bad record";
    r.call = state.call + delta;
    state.call = r.call;
    uint64_t v = 0;
    bool ok = true;
    switch (r.kind) {
        case kFrames:
            ok = in.Varint(v) && v >= 1 && v <= kMostFrames;
            r.value = static_cast<int64_t>(v);
            break;
        case kTicks:
            ok = in.Varint(v) && v >= 1 && v <= kMostTicks;
            r.value = static_cast<int64_t>(v);
            break;
        case kRunTime:
            // A larger value would turn negative in the cast to int64_t.
            ok = in.Varint(v) && v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
            r.value = static_cast<int64_t>(v);
            break;
        case kKey:
            ok = in.Le(v, 1);
            r.value = static_cast<int64_t>(v);
            break;
        case kClock: {
            ok = in.Varint(v);
            const int64_t d = UnZigZag(v);
            // The bounds on d come first, so the sums cannot overflow. From 8639999, the last
            // hundredth of the day, a d of -8639999 gives 0, midnight.
            ok = ok && d > -kClockEnd && d < kClockEnd && state.clock + d >= 0 && state.clock + d < kClockEnd;
            if (ok) state.clock += d;
            r.value = state.clock;
            break;
        }
        case kBytes:
            // The count must fit in what is left of the block before anything is copied.
            ok = in.Varint(v) && v <= static_cast<uint64_t>(in.end - in.at);
            if (ok) {
                r.bytes.assign(in.at, in.at + v);
                in.at += v;
            }
            break;
        case kFail:
        case kSignal:
            ok = in.Varint(v) && UnZigZag(v) >= 0 && UnZigZag(v) <= 0xFFFF;
            r.value = UnZigZag(v);
            break;
        case kPage: ok = in.Le(r.hash, 8); break;
        case kEnd:
            ok = in.Le(r.hash, 8) && in.Varint(v) && UnZigZag(v) >= -0xFFFF && UnZigZag(v) <= 0xFFFF;
            r.value = UnZigZag(v);
            break;
        case kOtherAnswer:
        case kKinds: break;
    }
    if (!ok) return "a bad record";
    // The state starts at call 0, so a first record with a delta of 0 lands here.
    if (r.call == 0) return "a record before the first call";
    at = in.at;
    return nullptr;
}

std::string Next(Reader& reader, Record& r, bool& more) {
    more = false;
    if (reader.at == reader.block.size()) {
        // Ending exactly between two blocks is no error, even without a stop record;
        // reader.complete tells the two apart.
        if (reader.offset >= reader.size) return "";
        if (std::string error = NextBlock(reader); !error.empty()) return error;
    }
    const uint8_t* at = reader.block.data() + reader.at;
    const size_t recordAt = static_cast<size_t>(reader.blockAt + reader.at);
    // Catches a record behind the stop in the same block; NextBlock refuses a further block.
    if (reader.complete) return At("damaged: a record after the end", recordAt);
    if (const char* bad = DecodeRecord(at, reader.block.data() + reader.block.size(), reader.state, r))
        return At(("damaged: " + std::string(bad)).c_str(), recordAt);
    if (r.kind == kEnd || r.kind == kSignal) reader.complete = true;
    reader.at = static_cast<size_t>(at - reader.block.data());
    more = true;
    return "";
}

std::string Verify(Reader& reader, Summary& out) {
    out = Summary{};
    Record r;
    for (bool more = true;;) {
        if (std::string error = Next(reader, r, more); !error.empty()) return error;
        if (!more) break;
        ++out.records;
        if (r.kind == kFrames) out.frames += static_cast<uint64_t>(r.value);
    }
    // Must be taken before Rewind, which clears it. After an error the reader is not rewound and
    // out holds the counts so far.
    out.complete = reader.complete;
    Rewind(reader);
    return "";
}

std::string Read(const uint8_t* data, size_t size, Tape& out) {
    out = Tape{};
    Reader reader;
    reader.data = data;
    reader.size = size;
    std::string error = Open(reader);
    out.program = reader.program;
    if (!error.empty()) return error;
    for (bool more = true;;) {
        // A new Record each time round, as the last one was moved into out.
        Record r;
        if (error = Next(reader, r, more); !error.empty() || !more) break;
        out.records.push_back(std::move(r));
    }
    out.complete = reader.complete;
    return error;
}

}  // namespace tape
