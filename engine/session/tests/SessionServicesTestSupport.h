#pragma once

// A session for the rules of play: the test rig's session prepared for offline blocks with
// every column and every pad of a column rendered, pads loaded with a generated constant
// media through their own media loading, presses as the performer makes them, and the
// arithmetic of the beat grid's boundaries in samples.

#include "engine/graph/processors/SessionParameters.h"
#include "engine/pads/tests/PadLoadWait.h"
#include "engine/session/MixerChannel.h"
#include "engine/session/tests/SessionTestRig.h"
#include "testing/MessagePump.h"

#include <cmath>
#include <cstdint>

namespace session_services_test
{
using quelbrane_engine::Pad;

constexpr int servicesBlock = 512;
constexpr double servicesRate = 44100.0;
/** The output limiter looks this many samples ahead: the session's output lags its pads. */
constexpr int limiterLatency = 64;

/** The rig's session, prepared, every column and every pad of a column rendered, with one
    constant media file every test pad loads. */
class ServicesRig : public session_rig::SessionTestRig
{
public:
    explicit ServicesRig (const program::FeatureSwitches& buildSwitches = session_rig::standardSwitches(), double mediaSeconds = 4.0)
        : session_rig::SessionTestRig (buildSwitches)
    {
        prepare (servicesBlock, servicesRate);
        processor().setParameterValue (quelbrane_engine::SessionParameters::activeColumns, 1.0f, false);
        processor().setParameterValue (quelbrane_engine::SessionParameters::activePadsPerColumn, 1.0f, false);
        media = writeWav ("services.wav", mediaSeconds, 0.25f);
        render();
    }

    Pad& loop (int column, int row) { return *session->getPad (column, row); }
    /** Drum pad n (row n % N of drum column n / N). */
    Pad& drum (int index) { return *session->getDrummingGrid()->getPad (index); }

    /** Loads the pad with the rig's media, in a play mode, with its own quantise; the pad's
        processor takes the media in the next block. */
    void load (Pad& pad, int playMode = Pad::loopMode, int quantizeIndex = Pad::quantizeNone)
    {
        pad.loadMedia (media.getFullPathName());
        EXPECT_TRUE (pad_load_wait::waitForPadLoad (pad));
        pad.setPlayModeId (playMode);
        pad.setOwnQuantize (quantizeIndex, false);
    }

    /** A press and a release, as a performer's key gives them. */
    static void press (Pad& pad)
    {
        pad.setPlay (true);
        pad.setPlay (false);
    }

    /** Starts the clock through the session's rule and lets it run one block. */
    void startClock()
    {
        session->startClockOnPlay();
        render();
    }

    /** Stops the clock where it stands, as the beat device does inside a block. */
    void stopClock()
    {
        const juce::ScopedLock hold (processor().getCallbackLock());
        processor().getBeatDevice (0)->stopIfRunning (false);
    }

    /** Renders and delivers the pads' deferred events until every pad has taken what it
        waited for (a few blocks). */
    void settle (int blocks = 4)
    {
        for (int i = 0; i < blocks; ++i)
        {
            render();
            advanceTimers (20.0);
        }
    }

    /** Loads and starts the pads at once (the clock starts with the first), each in LOOP
        mode with quantizeIndex as its own quantise; exclusive play is off meanwhile. */
    void startPlaying (const std::vector<std::pair<int, int>>& places, int quantizeIndex)
    {
        const int mode = session->getExclusiveMode();
        session->setExclusiveMode (3);
        for (const auto& [column, row] : places)
            load (loop (column, row), Pad::loopMode, quantizeIndex);
        render();
        for (const auto& [column, row] : places)
            press (loop (column, row));
        settle();
        session->setExclusiveMode (mode);
    }

    /** Ends the control centre's registration pass (states wait for it) and answers
        whether it ended in time. */
    bool finishRegistration()
    {
        centre->finishRegistration();
        return quelbrane_testing::pumpUntil ([this] { return ! centre->isRegistrationThreadRunning(); });
    }

    juce::File media;
};

//==============================================================================
// The beat grid in samples, on a clock started at sample 0 at a tempo (its positions run in
// milliseconds of 120 bpm beats).

inline long double samplesPerClockMs (double tempo) { return 3.0L * servicesRate / (25.0L * tempo); }

/** Line spacing of a quantise index in samples. */
inline long double stepSamples (int quantizeIndex, double tempo)
{
    return static_cast<long double> (clocks::getQuantizeBeats (quantizeIndex)) * 500.0L * samplesPerClockMs (tempo);
}

/** When to arm and where the action fires: the block start at which the performer acts, and
    the sample at which the quantised action fires (the first whole sample at or after the
    boundary less the lead). */
struct Arming
{
    std::int64_t armAt = 0;
    std::int64_t fireAt = 0;
};

/** The first boundary (less leadSamples) that a block start at or after `from` can arm
    for: the boundary lies at least 20 samples after that block start, and the boundary
    before it (less the lead) at least 500 samples (11 ms) before it, so neither the 10 ms
    rule of a late arming nor a block edge can move the fire. Index 11 fires at the arming
    block's start. */
inline Arming nextArming (std::int64_t from, int quantizeIndex, double tempo, std::int64_t leadSamples)
{
    if (quantizeIndex == clocks::quantizeNone)
    {
        const auto at = (from + servicesBlock - 1) / servicesBlock * servicesBlock;
        return { at, at };
    }
    const long double step = stepSamples (quantizeIndex, tempo);
    constexpr std::int64_t ahead = 20;
    constexpr std::int64_t behind = 500;
    for (auto k = static_cast<std::int64_t> (std::floor ((from + leadSamples) / step)); ; ++k)
    {
        const auto fire = static_cast<std::int64_t> (std::ceil (k * step - leadSamples - 1.0e-9L));
        const auto armAt = (fire - ahead) / servicesBlock * servicesBlock;
        if (fire - ahead >= 0 && armAt >= from && fire - armAt <= step - behind)
            return { armAt, fire };
    }
}

/** The first sample index in [from, to) of channel 0 that is not 0; -1 when none. */
inline std::int64_t firstSounding (const std::vector<float>& samples, std::int64_t from, std::int64_t to)
{
    for (auto i = std::max<std::int64_t> (0, from); i < std::min<std::int64_t> (to, static_cast<std::int64_t> (samples.size())); ++i)
        if (samples[static_cast<std::size_t> (i)] != 0.0f)
            return i;
    return -1;
}
} // namespace session_services_test
