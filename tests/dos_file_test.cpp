
/*
 * Checks that bytes written through a DosFile come back unchanged, and that a failing call stops
 * the program with its runtime error code and names the call site on the console.
 */
#include "platform/pc/calls.hpp"
#include "platform/pc/dos_file.hpp"
#include "tests/pc_fixture.hpp"

namespace {

// Failing calls print this pair in hexadecimal, as 0009:0001.
constexpr CallSite kSite{0x0009, 0x0001};

TEST_F(PcTest, FilesOfBytesRoundTrip) {
    DosFile f;
    Assign(f, "data.bin");
    Create(f, kSite);
    const uint8_t out[5] = {1, 2, 3, 254, 255};
    BlockWrite(f, out, 5, kSite);
    CommitFile(f, kSite);
    Close(f, kSite);
    Reset(f, kSite);
    uint8_t in[5] = {};
    EXPECT_FALSE(Eof(f, kSite));
    BlockRead(f, in, 3, kSite);
    // Ten bytes are asked for and two are left: BlockReadSome returns the short count, where
    // BlockRead stops with error 100.
    EXPECT_EQ(BlockReadSome(f, in + 3, 10, kSite), 2u);
    EXPECT_TRUE(Eof(f, kSite));
    Close(f, kSite);
    EXPECT_EQ(std::vector<uint8_t>(in, in + 5), ReadFile("data.bin"));
}

TEST_F(PcTest, FileFailuresStopWithTheirRuntimeError) {
    WriteFile("four.bin", {1, 2, 3, 4});
    struct Case {
        const char* what;
        std::function<void()> run;
        int code;
    };
    const std::vector<Case> cases{
        {"missing", [] { DosFile f; Assign(f, "none.bin"); Reset(f, kSite); }, 2},
        {"no such folder", [] { DosFile f; Assign(f, "none/x.bin"); Create(f, kSite); }, 2},
        {"short read", [] { DosFile f; Assign(f, "four.bin"); Reset(f, kSite); uint8_t b[6]; BlockRead(f, b, 6, kSite); }, 100},
        {"create over a folder", [&] { DosFile f; Assign(f, "."); Create(f, kSite); }, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case afresh, so the console holds that case's line alone.
        headless::Reset();
        EXPECT_EQ(ExitCode(c.run), c.code);
        char line[64];
        // The code is padded to three digits: 2 prints as 002.
        std::snprintf(line, sizeof line, "Runtime error %03d at 0009:0001.\n", c.code);
        EXPECT_EQ(Console(), line);
    }
}

}  // namespace
