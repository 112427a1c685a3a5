// Network matches' tape: the follower's pieces make the host's replay file
// byte for byte, say no call done before its records are out, and play
// live with every picture equal; the live messages refuse what no VUSK sends.
#include <string>
#include <vector>

#include "net/live.hpp"
#include "program/match_loop.hpp"
#include "record/player.hpp"
#include "tests/live_arrivals.hpp"
#include "tests/recording_fixture.hpp"

namespace {

constexpr int64_t kMs = headless::kMs;
constexpr char kEsc = 27;

// What the follower was given, cut as the host cuts it for a joiner: a
// piece at every block end and at the stop, with the calls done then.
struct Told {
    // Starts with one empty piece, so that Follow can append to back() from its first call on.
    std::vector<live::Records> pieces{1};
    // Where in the tape each "done" was said, and what it said.
    std::vector<std::pair<size_t, uint64_t>> doneAt;
    // Length of the tape so far; doneAt and the record ends in the test are both measured on this
    // scale.
    size_t bytes = 0;
};
// Global because the recorder calls Follow as a plain function, with no object to hand it. SetUp
// empties it before each test.
Told told;

// Adds the bytes to the piece that is still open and overwrites its done, so a piece carries the
// latest count it was told. A block end or a stop closes the piece and opens an empty one, which
// is why an empty piece is left over after the stop.
void Follow(const uint8_t* bytes, size_t count, uint64_t done, recorder::Mark mark) {
    live::Records& piece = told.pieces.back();
    piece.bytes.insert(piece.bytes.end(), bytes, bytes + count);
    told.bytes += count;
    piece.done = done;
    // told.bytes already includes this call's bytes, so the records handed over together with a
    // done count as being out before it.
    told.doneAt.emplace_back(told.bytes, done);
    if (mark == recorder::Mark::kBlockEnd) piece.blockEnds = true;
    if (mark == recorder::Mark::kStop) piece.stops = true;
    if (mark == recorder::Mark::kBlockEnd || mark == recorder::Mark::kStop) told.pieces.emplace_back();
}

class LiveTest : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        told = Told{};
    }
    // Sound on, two computers play a round, a key on the retry prompt, ESC to the report.
    int RecordMatch() {
        headless::Type("s12\r");
        headless::TypeAt(2500 * kMs, ' ');
        headless::TypeAt(2600 * kMs, kEsc);
        headless::TypeAt(2700 * kMs, kEsc);
        headless::TypeAt(2800 * kMs, ' ');
        EXPECT_TRUE(recorder::Start((dir_ / "match.vrp").string(), &Follow));
        return ExitCode([] { RunMatchLoop(); });
    }
};

// One recorded match serves three checks: the pieces put together again give the file, no done
// runs ahead of its records, and a player fed with the pieces one by one draws the same pictures.
TEST_F(LiveTest, ThePiecesMakeTheHostsReplayByteForByteAndPlayLiveWithEveryPictureEqual) {
    ASSERT_EQ(RecordMatch(), 0);
    told.pieces.pop_back();  // the empty one after the stop
    ASSERT_GT(told.pieces.size(), 3u);

    live::Kept kept;
    live::StartKept(kept);
    for (const live::Records& piece : told.pieces) live::Keep(kept, piece);
    EXPECT_EQ(kept.file, ReadFile("match.vrp"));

    // No call is said done before its records, and the pictures after it, are out.
    live::Stream check;
    // The decoder's state in check runs on from piece to piece, while each piece has to end
    // exactly at a record's end; a record split between two pieces would fail to decode.
    size_t offset = 0;
    std::vector<std::pair<size_t, uint64_t>> recordAt;  // where each record ends, its call
    for (const live::Records& piece : told.pieces) {
        const uint8_t* at = piece.bytes.data();
        while (at != piece.bytes.data() + piece.bytes.size()) {
            tape::Record r;
            ASSERT_EQ(tape::DecodeRecord(at, piece.bytes.data() + piece.bytes.size(), check.state, r), nullptr);
            // DecodeRecord has moved at past the record, so this is the record's end counted from
            // the start of the tape.
            recordAt.emplace_back(offset + static_cast<size_t>(at - piece.bytes.data()), r.call);
        }
        offset += piece.bytes.size();
    }
    // If call 7 was said done at byte 100, a record that ends at byte 108 must belong to call 8 or
    // later. A joiner relies on this: once told that a call is done, it goes on without waiting
    // for more records of it.
    for (const auto& [said, done] : told.doneAt)
        for (const auto& [end, call] : recordAt)
            if (end > said) {
                ASSERT_GT(call, done) << "a record of call " << call << " after call " << done << " was done";
            }

    // A joiner plays it as it comes, keeping no recorded pace.
    FreeTune();
    // The match was recorded in this same process, so the machine and the game go back to their
    // start before the play; the recorded run's state would otherwise leak into it.
    headless::Reset();
    ResetGameState();
    // Next takes a piece only when its inbox is empty and the calls done do not yet reach the one
    // asked for, so the player really runs on partial tape.
    arrivals::Expect({told.pieces.begin(), told.pieces.end()});
    player::Options options;
    options.name = "live";
    options.report = &Collect;
    options.driverDirectory = dir_.string();
    options.live = true;
    player::Start(&arrivals::Next, std::move(options));
    EXPECT_EQ(ExitCode([] { RunMatchLoop(); }), 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().ends_with("pictures, all equal")) << lines.back();
    EXPECT_GE(lines.size(), 5u) << "the settings, the round, its prompt, the settings again and the stop";
    EXPECT_EQ(arrivals::error, "");
    // The player may finish before it has asked for the last pieces. That is fine only if they
    // carry no records.
    for (const live::Records& left : arrivals::pieces) EXPECT_TRUE(left.bytes.empty()) << "records not played";
}

// Encodes a good message, shows that it comes back unchanged, then spoils one thing at a time, so
// that each refusal has a single cause.
TEST(LiveMessages, WhatNoVuskSendsIsRefused) {
    live::Hello hello;
    hello.program = "1.0.0";
    hello.code = "4711";
    hello.role = live::kWatcher;
    const std::vector<uint8_t> good = live::Encode(hello);
    live::Hello back;
    ASSERT_TRUE(live::Decode(good.data(), good.size(), back));
    EXPECT_EQ(back.program, "1.0.0");
    EXPECT_EQ(back.code, "4711");
    EXPECT_EQ(back.role, live::kWatcher);

    // Works on a copy, so good stays intact for the next case.
    auto changed = [&](size_t at, uint8_t to) {
        std::vector<uint8_t> m = good;
        m[at] = to;
        return m;
    };
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    // The role is the last byte and the code's last character stands just before it, so
    // good.size() - 2 in the cases below hits the code.
    const size_t role = good.size() - 1;
    struct Case {
        const char* what;
        std::vector<uint8_t> message;
    };
    const Case hellos[] = {
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"a byte more", longer},
        {"another kind of message", changed(0, live::kKeys)},
        {"a role no VUSK has", changed(role, 2)},
        {"a line end in the code", changed(good.size() - 2, '\n')},
    };
    for (const Case& c : hellos) EXPECT_FALSE(live::Decode(c.message.data(), c.message.size(), back)) << c.what;
    // Another protocol is known by its number alone, to be refused as another version.
    std::vector<uint8_t> other = {live::kHello, 1, 0, 0xFF};
    // The bytes 1, 0 are the protocol number, low byte first. True says only that the number could
    // be read: what follows it is not checked, since another protocol may lay it out differently.
    ASSERT_TRUE(live::Decode(other.data(), other.size(), back));
    EXPECT_EQ(back.protocol, 1);

    live::Keys keys;
    // A keys message is its kind and then two bytes for each key. The first one here ends in half
    // a pair, the second has no pair at all.
    const std::vector<uint8_t> odd = {live::kKeys, 'a', 30, 'b'}, none = {live::kKeys};
    EXPECT_FALSE(live::Decode(odd.data(), odd.size(), keys));
    EXPECT_FALSE(live::Decode(none.data(), none.size(), keys));
    live::Records records;
    const std::vector<uint8_t> flags = {live::kRecords, 0, 8};
    EXPECT_FALSE(live::Decode(flags.data(), flags.size(), records));
    uint64_t backlog = 0;
    // 300 does not fit into one byte, so the round trip also covers a longer number.
    std::vector<uint8_t> welcome = live::EncodeWelcome(300);
    ASSERT_TRUE(live::DecodeWelcome(welcome.data(), welcome.size(), backlog));
    EXPECT_EQ(backlog, 300u);
    welcome.push_back(0);
    EXPECT_FALSE(live::DecodeWelcome(welcome.data(), welcome.size(), backlog)) << "a byte more";
}

TEST(LiveMessages, APadsMovesAreKnownAndOthersRefused) {
    live::Pads pads;
    // The order counts, and pad 4 moves twice: the later 0 must come back as a move of its own and
    // not be merged with the 3.
    pads.moves = {{1, live::kPlugged, 0}, {4, live::kPointed, 3}, {4, live::kPointed, 0}, {2, live::kPressed, live::kA},
                  {1, live::kPulled, 0}};
    const std::vector<uint8_t> good = live::Encode(pads);
    // One byte for the kind and three for each move (pad, news, value), so these five moves take
    // 16 bytes.
    EXPECT_EQ(good.size(), 1 + 3 * pads.moves.size());
    live::Pads back;
    ASSERT_TRUE(live::Decode(good.data(), good.size(), back));
    ASSERT_EQ(back.moves.size(), pads.moves.size());
    for (size_t i = 0; i < back.moves.size(); ++i) {
        EXPECT_EQ(back.moves[i].pad, pads.moves[i].pad) << i;
        EXPECT_EQ(back.moves[i].news, pads.moves[i].news) << i;
        EXPECT_EQ(back.moves[i].value, pads.moves[i].value) << i;
    }
    struct Case {
        const char* what;
        std::vector<uint8_t> message;
    };
    // Which values are allowed depends on the news: 0 is a good value for kPointed, as above, but
    // is refused for kPressed, and kPlugged refuses a 1.
    const Case bad[] = {
        {"no move", {live::kPads}},
        {"a move cut short", {live::kPads, 1, live::kPlugged}},
        {"pad 0", {live::kPads, 0, live::kPlugged, 0}},
        {"a fifth pad", {live::kPads, 5, live::kPlugged, 0}},
        {"news no VUSK sends", {live::kPads, 1, 0, 0}},
        {"news no VUSK sends, above", {live::kPads, 1, live::kPressed + 1, 0}},
        {"pointed past right", {live::kPads, 1, live::kPointed, 5}},
        {"a button no pad types", {live::kPads, 1, live::kPressed, 0}},
        {"a button no pad types, above", {live::kPads, 1, live::kPressed, live::kA + 1}},
        {"plugged with a value", {live::kPads, 1, live::kPlugged, 1}},
        {"keys", {live::kKeys, 'a', 30}},
    };
    for (const Case& c : bad) EXPECT_FALSE(live::Decode(c.message.data(), c.message.size(), back)) << c.what;
}

TEST(LiveMessages, ATapeThatCannotBePlayedIsOneLine) {
    // A key for call 3, then the end, then anything more.
    const std::vector<uint8_t> key = {3 << 4 | tape::kKey, 'x'};
    // The upper four bits of a record's first byte say how many calls it lies after the record
    // before it, the lower four its kind. The 0 puts the end at call 3 as well, straight after the
    // key; at the start of a tape the same 0 would mean a record before the first call.
    std::vector<uint8_t> end = {0 << 4 | tape::kEnd, 1, 2, 3, 4, 5, 6, 7, 8, 0};
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> pieces;
        const char* error;
    };
    const Case cases[] = {
        {"whole", {key, end}, ""},
        {"a record cut short", {{3 << 4 | tape::kKey}}, "a bad record"},
        {"a kind no tape has", {{3 << 4 | 15}}, "a bad record"},
        {"a record before the first call", {{0 << 4 | tape::kKey, 'x'}}, "a record before the first call"},
        {"records after the end", {key, end, key}, "a record after the program's end"},
    };
    for (const Case& c : cases) {
        // A new stream for each case, but one for all pieces of a case: that the tape has ended
        // must be remembered from the second piece to the third.
        live::Stream stream;
        std::vector<tape::Record> out;
        std::string error;
        for (const auto& bytes : c.pieces) {
            live::Records piece;
            piece.bytes = bytes;
            // Stops at the first error, as nothing may be taken after it; the whole tape runs
            // through and leaves the string empty.
            if (error = live::Take(stream, piece, out); !error.empty()) break;
        }
        EXPECT_EQ(error, c.error) << c.what;
    }
}

// The query's number goes into both the answer and the hash. The same bytes are refused when read
// for query 43, and the same code hashes differently for it, so an answer fits only the query it
// was made for.
TEST(LiveMessages, AHostsAnswerKnowsTheCodeOnlyForItsQuery) {
    uint8_t answer[live::kAnswerSize];
    live::EncodeAnswer(42, 7386, live::CodeHash("4711", 42), answer);
    uint16_t port = 0;
    uint64_t hash = 0;
    ASSERT_TRUE(live::DecodeAnswer(answer, sizeof answer, 42, port, hash));
    EXPECT_EQ(port, 7386);
    EXPECT_EQ(hash, live::CodeHash("4711", 42));
    EXPECT_NE(hash, live::CodeHash("4712", 42));
    EXPECT_NE(live::CodeHash("4711", 43), hash);
    EXPECT_FALSE(live::DecodeAnswer(answer, sizeof answer, 43, port, hash));
}

}  // namespace
