#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quelbrane_engine
{
/** The catalogue panel's compiled-in pictures, each drawn anew on every call. Message thread. */
struct StorePictures
{
    /** The pack list's header, three times as wide as high. */
    static std::unique_ptr<juce::Drawable> header();
    static std::unique_ptr<juce::Drawable> play();
    static std::unique_ptr<juce::Drawable> stop();
    /** The tempo icon ("bpm_grey"). */
    static std::unique_ptr<juce::Drawable> tempo();
    /** The key icon ("samplename_treblekey_off"). */
    static std::unique_ptr<juce::Drawable> key();
};
} // namespace quelbrane_engine
