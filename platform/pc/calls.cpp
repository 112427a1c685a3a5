/*
 * Stands between the program and the PC's devices: while a tap is set, it answers the calls for
 * keys, time, files and graphics start-up in place of the device functions. A few calls do more
 * than choose. BlockRead is built on BlockReadSome and raises its own error, WriteConsole mirrors
 * and converts the text before either side writes it, and ClearDevice clears the device with or
 * without a tap. Causes of a stop are told here only when no tap is set.
 */
#include "platform/pc/calls.hpp"

#include <cstring>

#include "platform/host/host.hpp"
#include "platform/pc/clock.hpp"
#include "platform/pc/console.hpp"
#include "platform/pc/cp437.hpp"
#include "platform/pc/graphics.hpp"
#include "platform/pc/keyboard.hpp"
#include "platform/pc/stop.hpp"

namespace {
// Without a tap each call costs one predictable branch.
const Tap* tap = nullptr;
}  // namespace

// Only the pointer is kept, so the Tap must outlive its use here; null sends the calls back to the
// device.
void SetTap(const Tap* to) { tap = to; }

bool KeyPressed() {
    if (tap) [[unlikely]] return tap->keyPressed();
    return device::KeyPressed();
}

char ReadKey() {
    if (tap) [[unlikely]] return tap->readKey();
    return device::ReadKey();
}

void GetTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths) {
    if (tap) [[unlikely]] return tap->getTime(hour, minute, second, hundredths);
    device::GetTime(hour, minute, second, hundredths);
}

void Delay(unsigned ms) {
    if (tap) [[unlikely]] return tap->delay(ms);
    device::Delay(ms);
}

int64_t RunningTimeNs() {
    if (tap) [[unlikely]] return tap->runningTimeNs();
    return device::RunningTimeNs();
}

void InitGraph(int driver, int mode, std::string_view path) {
    if (tap) [[unlikely]] return tap->initGraph(driver, mode, path);
    device::InitGraph(driver, mode, path);
}

void Reset(DosFile& file, CallSite site) {
    if (tap) [[unlikely]] return tap->reset(file, site);
    device::Reset(file, site);
}

bool OpenForWriting(DosFile& file, CallSite site) {
    if (tap) [[unlikely]] return tap->openForWriting(file, site);
    return device::OpenForWriting(file, site);
}

void Create(DosFile& file, CallSite site) {
    if (tap) [[unlikely]] return tap->create(file, site);
    device::Create(file, site);
}

bool Eof(DosFile& file, CallSite site) {
    if (tap) [[unlikely]] return tap->eof(file, site);
    return device::Eof(file, site);
}

size_t BlockReadSome(DosFile& file, void* buffer, size_t count, CallSite site) {
    if (tap) [[unlikely]] return tap->blockReadSome(file, buffer, count, site);
    return device::BlockReadSome(file, buffer, count, site);
}

void BlockWrite(DosFile& file, const void* buffer, size_t count, CallSite site) {
    if (tap) [[unlikely]] return tap->blockWrite(file, buffer, count, site);
    device::BlockWrite(file, buffer, count, site);
}

void Truncate(DosFile& file, CallSite site) {
    if (tap) [[unlikely]] return tap->truncate(file, site);
    device::Truncate(file, site);
}

void CommitFile(DosFile& file, CallSite site) {
    if (tap) [[unlikely]] return tap->commitFile(file, site);
    device::CommitFile(file, site);
}

void Close(DosFile& file, CallSite site) {
    if (tap) [[unlikely]] return tap->close(file, site);
    device::Close(file, site);
}

void BlockRead(DosFile& file, void* buffer, size_t count, CallSite site) {
    // Goes through BlockReadSome, so a tap serves this read as well. Anything short of count is an
    // error: 127 bytes of 128 fails.
    if (BlockReadSome(file, buffer, count, site) == count) return;
    // With a tap the device did not do the read, so it is not asked why it fell short.
    if (!tap) TellStopCause(device::ShortReadCause(file));
    device::FailFile(file, kErrReadError, site);
}

void WriteConsole(std::string_view text, CallSite site) {
    // The mirror gets the text as it came, before the conversion to UTF-8, and gets it even if the
    // write then fails.
    device::MirrorConsole(text);
    const std::string utf8 = Cp437ToUtf8(text);
    const bool written = tap ? tap->writeStdout(utf8) : host::WriteStdout(utf8);
    if (written) return;
    // errno tells of the host's own write, so it is used only when that write was the one made.
    if (!tap) TellStopCause(std::string("standard output: cannot write: ") + std::strerror(errno));
    RunError(kErrWriteError, site);
}

void ClearDevice() {
    // Told before the clear, while the old picture is still there; there is no return, so the
    // device clears as well.
    if (tap) [[unlikely]] tap->clearing();
    device::ClearDevice();
}
