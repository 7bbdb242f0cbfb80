#pragma once

#include "effects/units/ReverbModel.h"
#include "effects/units/Unit.h"

#include <atomic>
#include <cstdint>

namespace audio
{
/** The reverb effect's unit: a ReverbModel driven by nine settings, stereo on a
    2-channel block, mono on a 1-channel one. Its pins report a 100 ms tail.

    Setters run on the effect side: a value that differs from the last one set (by more
    than changeThreshold) is stored in an atomic slot and flagged; the next prepare or
    block hands every flagged value to the model on the audio thread, so the model is
    never touched by two threads. Room size, damping and freeze go to the model together
    as one parameter block; that block always carries the latest size and cuts, so a
    room, damping or freeze change never undoes them, and the settings a user made
    survive every prepare, at any sample rate. */
class ReverbUnit : public BusUnit
{
public:
    static constexpr double changeThreshold = 2.220446049250313e-16;
    static constexpr std::int32_t tailMs = 100;

    ReverbUnit();

    void describePins (UnitPins& pins) override;
    void prepare (const UnitSpec& unitSpec) override;
    void process (BlockHolder& holder) override;
    void release() override {}

    void setDry (double x) noexcept { store (dry, x); }
    void setWet (double x) noexcept { store (wet, x); }
    void setWidth (double x) noexcept { store (width, x); }
    void setRoomSize (double x) noexcept { store (roomSize, x); }
    void setDamping (double x) noexcept { store (damping, x); }
    void setFreeze (double x) noexcept { store (freeze, x); }
    void setSize (double x) noexcept { store (size, x); }
    void setLowCut (double x) noexcept { store (lowCut, x); }
    void setHighCut (double x) noexcept { store (highCut, x); }

    double getDry() const noexcept { return lastValues[dry]; }
    double getWet() const noexcept { return lastValues[wet]; }
    double getWidth() const noexcept { return lastValues[width]; }
    double getRoomSize() const noexcept { return lastValues[roomSize]; }
    double getDamping() const noexcept { return lastValues[damping]; }
    double getFreeze() const noexcept { return lastValues[freeze]; }
    double getSize() const noexcept { return lastValues[size]; }
    double getLowCut() const noexcept { return lastValues[lowCut]; }
    double getHighCut() const noexcept { return lastValues[highCut]; }

    /** Empties the reverberation at the next block (a fresh start); any thread. */
    void clear() noexcept { clearRequested.store (true, std::memory_order_release); }

    /** The model, for tests and meters on the audio thread. */
    const ReverbModel& getModel() const noexcept { return model; }

private:
    enum Setting : std::int32_t
    {
        dry,
        wet,
        width,
        roomSize,
        damping,
        freeze,
        size,
        lowCut,
        highCut,
        numSettings
    };

    void store (Setting setting, double value) noexcept;
    void applyPending() noexcept;

    ReverbModel model;
    /** The block the model last received; audio side. */
    ReverbParameters block;
    /** Effect side: what each setter last passed on, starting at the model's values. */
    double lastValues[numSettings] {};
    std::atomic<double> pending[numSettings] {};
    std::atomic<std::uint32_t> changed { 0 };
    std::atomic<bool> clearRequested { false };
};
} // namespace audio
