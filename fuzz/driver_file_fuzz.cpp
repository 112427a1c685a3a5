// The driver file on any bytes: DecodeDriverFile on them, LoadDriverFile and
// InitGraph on them as EGAVGA.BGI; all three must agree, and a file that
// passes must be exactly what EncodeDriverFile makes of what was loaded.
#include <cstring>

#include "fuzz/fuzz_pc.hpp"
#include "platform/pc/calls.hpp"
#include "platform/pc/driver_file.hpp"
#include "platform/pc/graphics.hpp"
#include "platform/headless/headless.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_pc::EnterWorkDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using fuzz_pc::Check;
    // Taken before any file is opened: the same number after LoadDriverFile shows that it closed
    // the file, whether it accepted or refused it.
    const int freeFd = fuzz_pc::LowestFreeFd();
    DriverFile decoded{};
    const int decodeResult = DecodeDriverFile(data, size, decoded);
    Check(decodeResult == 0 || decodeResult == kDriverFileShort || decodeResult == kDriverFileBadMagic ||
              decodeResult == kDriverFileBadVersion || decodeResult == kDriverFileBadChecksum,
          "DecodeDriverFile gave an unknown result");

    fuzz_pc::WriteFile("EGAVGA.BGI", data, size);
    DriverFile loaded{};
    Check(LoadDriverFile("EGAVGA.BGI", loaded) == decodeResult, "LoadDriverFile and DecodeDriverFile differ");
    Check(fuzz_pc::LowestFreeFd() == freeFd, "LoadDriverFile left the file open");

    // The fuzzer runs many inputs in one process, so the headless PC is reset before InitGraph
    // reads this input's file.
    headless::Reset();
    InitGraph(0, 0, "");
    // A refusal must reach GraphResult as the decoder's own code; only 0 is translated, to grOk.
    Check(GraphResult() == (decodeResult == 0 ? grOk : decodeResult), "InitGraph's result is not the file's");
    Check(GraphicsOpen() == (decodeResult == 0), "InitGraph opened the screen on a bad file");

    if (decodeResult == 0) {
        Check(std::memcmp(&decoded, &loaded, sizeof decoded) == 0, "the loaded file differs from the decoded one");
        // The size is compared first, so memcmp stays inside both buffers. A file accepted with
        // one byte too many would fail here, since the encoder could not give that byte back.
        const std::vector<uint8_t> again = EncodeDriverFile(decoded);
        Check(again.size() == size && std::memcmp(again.data(), data, size) == 0, "the file does not encode back");
        Check(Palette() == decoded.palette, "the screen's palette is not the file's");
        Check(TextFont() == decoded.font16, "the text font is not the file's");
        // Only an accepted file opened the screen, so only this branch closes it.
        CloseGraph();
    }
    return 0;
}
