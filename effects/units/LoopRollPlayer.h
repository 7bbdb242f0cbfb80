#pragma once

#include "effects/units/ChannelsBuffer.h"
#include "effects/units/ProcessBuffer.h"
#include "effects/units/RingBuffer.h"

#include <cstdint>

namespace audio
{
class RecordBuffer;

/** Plays a loop out of a loop roll's history: the first loopLengthAligned samples of the
    history are played straight through once, then repeated, and every seam crossfades
    over fadeLength samples from the audio that followed the loop end into the loop start
    with x^0.4 curves.

    Straight passages are handed out as pointers into the history and copied once; once
    looping, the player renders fadeLength samples ahead into its preroll ring, so a block
    starts from already rendered audio.

    Owned by LoopRollUnit and driven only from its prepare, process and release on the
    audio thread; nothing allocates after prepare. */
class LoopRollPlayer
{
public:
    static constexpr std::int32_t numChannels = 2;
    static constexpr std::int32_t fadeLength = 256;
    static constexpr std::int32_t prerollCapacity = 512;
    /** Loops are whole multiples of this many samples. */
    static constexpr std::int32_t loopAlignment = 32;

    LoopRollPlayer() noexcept;

    /** Allocates the preroll and the tail rows, points the views at the history and
        starts from the loop start; false when the memory cannot be had. */
    bool prepare (RecordBuffer& history);
    void release();

    /** A new roll: forgets what was rendered ahead and plays the first pass again. */
    void restart() noexcept;

    /** Continues at offset: 0 plays straight from the loop start; above 0 crossfades
        from the history at offset into the loop at offset modulo the loop length. */
    void jump (std::int32_t offset) noexcept;

    /** Loop length in samples, held to what the history can replay (one aligned slice
        at least, and room for a crossfade's worth of audio after the loop end). */
    void setLoopLength (std::int32_t samples) noexcept;

    /** Writes n samples of the roll into the view's rows, advancing the view. */
    void render (ProcessBuffer& out, std::int32_t n) noexcept;

    std::int32_t getLoopLength() const noexcept { return loopLength; }
    std::int32_t getLoopLengthAligned() const noexcept { return loopLengthAligned; }
    std::int32_t getPlayMode() const noexcept { return playMode; }
    std::int32_t getPosition() const noexcept { return position; }
    bool isLooping() const noexcept { return looping; }

private:
    static constexpr std::int32_t straight = 1;
    static constexpr std::int32_t crossfading = 2;

    /** Renders one straight or crossfading stretch; returns the samples still to render. */
    std::int32_t renderChunk (ProcessBuffer& out, std::int32_t n) noexcept;
    std::int32_t renderCrossfade (ProcessBuffer& out, std::int32_t n) noexcept;
    std::int32_t renderStraight (ProcessBuffer& out, std::int32_t n) noexcept;
    void renderAhead() noexcept;

    RecordBuffer* source = nullptr;
    ProcessBuffer loopView;
    ProcessBuffer fadeView;
    ProcessBuffer tailView;
    ChannelsBuffer tail;
    RingBuffer preroll;

    float fadeIn[fadeLength];
    float fadeOut[fadeLength];

    std::int32_t loopLength = 0;
    std::int32_t loopLengthAligned = 0;
    std::int32_t position = 0;
    std::int32_t fadePosition = 0;
    std::int32_t jumpOffset = 0;
    std::int32_t playMode = straight;
    bool looping = false;
};
} // namespace audio
