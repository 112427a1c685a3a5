#include "screens/exit_report.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "files/tune.hpp"
#include "platform/pc/calls.hpp"
#include "platform/pc/console.hpp"
#include "platform/pc/graphics.hpp"

TimeOfDay endTime{};

// Call sites of this file's runtime errors (segment 2A30):
//   0010 write the running time   0020 write the credit line
namespace {

constexpr uint16_t kSegment = 0x2A30;
constexpr std::string_view kCreditLine = "Thank you for playing VUSK. See you soon!";
static_assert(kCreditLine.size() == 41);

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kNsPerSecond = 1'000'000'000;

int64_t SecondOfDay(const TimeOfDay& t) { return 3600 * t.hour + 60 * t.minute + t.second; }

// The clock's whole seconds, as many days on as the run really lasted by the
// monotonic clock; when even that is more than two seconds off, the clock was
// set or stepped (daylight saving), and the monotonic seconds count.
int64_t RunningSeconds() {
    const int64_t clock = (SecondOfDay(endTime) - SecondOfDay(startTime) + kSecondsPerDay) % kSecondsPerDay;
    const int64_t ran = RunningTimeNs();
    const int64_t dayNs = kSecondsPerDay * kNsPerSecond;
    const int64_t days = (ran - clock * kNsPerSecond + dayNs / 2) / dayNs;
    const int64_t nearest = clock + std::max<int64_t>(days, 0) * kSecondsPerDay;
    if (std::llabs(nearest * kNsPerSecond - ran) > 2 * kNsPerSecond) return ran / kNsPerSecond;
    return nearest;
}

}  // namespace

void ShowExitReport() {
    if (settings.soundOn == 'Y') StopTune();
    CloseGraph();
    ClrScr();
    GetTime(endTime.hour, endTime.minute, endTime.second, endTime.hundredths);

    const int64_t d = RunningSeconds();
    WriteLine("Doba spusteni programu: " + IntToStr(static_cast<int32_t>(d / 60)) + " min " +
              IntToStr(static_cast<int32_t>(d % 60)) + " sek.",
              {kSegment, 0x0010});
    WriteLine(kCreditLine, {kSegment, 0x0020});
    ReadKey();
}
