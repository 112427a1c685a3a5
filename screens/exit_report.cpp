#include "screens/exit_report.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include "files/tune.hpp"
#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/graphics.hpp"
#include "platform/keyboard.hpp"

TimeOfDay endTime{};

namespace {

constexpr std::string_view kCreditLine = "Thank you for playing VUSK. See you soon!";
static_assert(kCreditLine.size() == 41);

constexpr uint32_t kSecondsPerDay = 86400;

uint32_t SecondOfDay(const TimeOfDay& t) { return 3600u * t.hour + 60u * t.minute + t.second; }

}  // namespace

void ShowExitReport() {
    if (settings.soundOn == 'Y') StopTune();
    CloseGraph();
    ClrScr();
    GetTime(endTime.hour, endTime.minute, endTime.second, endTime.hundredths);

    // Whole seconds of the clock; a run that passes midnight (up to a day)
    // comes out right too.
    const uint32_t d = (SecondOfDay(endTime) + kSecondsPerDay - SecondOfDay(startTime)) % kSecondsPerDay;
    WriteLine("Doba spusteni programu: " + IntToStr(static_cast<int32_t>(d / 60)) + " min " +
              IntToStr(static_cast<int32_t>(d % 60)) + " sek.");
    WriteLine(kCreditLine);
    ReadKey();
}
