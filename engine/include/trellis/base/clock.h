// The engine's injectable clock. The desktop uses the real clock; the headless driver and the
// tests install a virtual clock that moves only when they step it, so runs are repeatable.
#pragma once

#include <cstdint>
#include <memory>

namespace trellis {

/// A source of time for the engine.
class Clock {
public:
    virtual ~Clock() = default;
    /// Seconds since the clock started (monotonic).
    virtual double now() const = 0;
    /// Wall-clock time of day: microseconds since 1970-01-01 UTC.
    virtual int64_t timeOfDayMicros() const = 0;
};

/// The system clock: steady time for frame steps, the system time of day.
class RealClock final : public Clock {
public:
    RealClock();
    double now() const override;
    int64_t timeOfDayMicros() const override;

private:
    int64_t startNanos_;
};

/// A clock that moves only when advanced. The time of day starts at a fixed epoch (settable)
/// and moves together with now().
class VirtualClock final : public Clock {
public:
    /// A clock at now() == 0 whose time of day is epochMicros.
    explicit VirtualClock(int64_t epochMicros = kDefaultEpochMicros) : epochMicros_(epochMicros) {}
    double now() const override { return seconds_; }
    int64_t timeOfDayMicros() const override;
    /// Moves the clock forward by seconds (negative values are ignored).
    void advance(double seconds);
    /// Sets the time of day that corresponds to now() == 0.
    void setEpochMicros(int64_t epochMicros) { epochMicros_ = epochMicros; }
    /// The time of day at now() == 0, microseconds since 1970.
    int64_t epochMicros() const { return epochMicros_; }

    /// 2026-01-01 00:00:00 UTC.
    static constexpr int64_t kDefaultEpochMicros = 1767225600LL * 1000000LL;

private:
    double seconds_ = 0.0;
    int64_t epochMicros_;
};

/// The clock the engine reads; a real clock until another is installed.
Clock& engineClock();
/// Installs the engine's clock (shared with whoever drives it); null restores the real clock.
void setEngineClock(std::shared_ptr<Clock> clock);
/// The engine clock's time of day in microseconds since 1970-01-01 UTC.
int64_t timeOfDayMicros();

}  // namespace trellis
