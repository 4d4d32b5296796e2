/*
 * Provides the engine's time through one replaceable clock: seconds for measuring frames and
 * microseconds for the time of day.
 */
#include "trellis/base/clock.h"

#include <chrono>
#include <cmath>

namespace trellis {

namespace {
int64_t steadyNanos() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

std::shared_ptr<Clock>& installedClock() {
    static std::shared_ptr<Clock> clock = std::make_shared<RealClock>();
    return clock;
}
}  // namespace

RealClock::RealClock() : startNanos_(steadyNanos()) {}

double RealClock::now() const {
    // Subtracting as integers first keeps the precision a large nanosecond count would lose as a
    // double.
    return static_cast<double>(steadyNanos() - startNanos_) * 1e-9;
}

int64_t RealClock::timeOfDayMicros() const {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t VirtualClock::timeOfDayMicros() const {
    return epochMicros_ + static_cast<int64_t>(std::llround(seconds_ * 1e6));
}

void VirtualClock::advance(double seconds) {
    // Written as a negation so that NaN is turned away along with zero and negative steps.
    if (!(seconds > 0.0)) return;
    seconds_ += seconds;
}

Clock& engineClock() {
    return *installedClock();
}

void setEngineClock(std::shared_ptr<Clock> clock) {
    // A null clock brings back real time, with now() counting from this moment.
    installedClock() = clock ? std::move(clock) : std::make_shared<RealClock>();
}

int64_t timeOfDayMicros() {
    return engineClock().timeOfDayMicros();
}

}  // namespace trellis
