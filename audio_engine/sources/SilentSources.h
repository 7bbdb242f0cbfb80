/*
 * Provides do-nothing sources for three interfaces, plain, positionable and reversible, which
 * render by clearing the requested region and ignore their setters. As users share one instance of
 * each, a connector can tell by comparing pointers that silence is already set.
 */
#pragma once

#include "audio_engine/sources/ReversibleAudioSource.h"

namespace vorx
{
/** Stateless silence, standing in wherever a source of the chain is missing so that
    callers never test for null. One process-wide instance each; never deleted by users. */
class SilentAudioSource : public juce::AudioSource
{
public:
    static SilentAudioSource& getInstance();
    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    // The region has to be cleared, as the caller's buffer may still hold an earlier block.
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override { clearRegion (info); }
};

class SilentPositionableAudioSource : public juce::PositionableAudioSource
{
public:
    static SilentPositionableAudioSource& getInstance();
    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override { clearRegion (info); }
    // Dropped, so a position set during silence isn't passed on to the next source.
    void setNextReadPosition (juce::int64) override {}
    juce::int64 getNextReadPosition() const override { return 0; }
    juce::int64 getTotalLength() const override { return 0; }
    bool isLooping() const override { return false; }
};

class SilentReversibleAudioSource : public ReversibleAudioSource
{
public:
    static SilentReversibleAudioSource& getInstance();
    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override { clearRegion (info); }
    void setNextReadPosition (juce::int64) override {}
    juce::int64 getNextReadPosition() const override { return 0; }
    juce::int64 getTotalLength() const override { return 0; }
    bool isLooping() const override { return false; }
    bool isReversed() const override { return false; }
    // Ignored, so isReversed keeps answering false after setReversed (true).
    void setReversed (bool) override {}
};
} // namespace vorx
