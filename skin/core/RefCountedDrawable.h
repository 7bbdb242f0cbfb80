#pragma once

#include "foundation/core/RefCounted.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace sorvane
{
/** One loaded drawable shared by every user of the same image name: the skin engine's
    drawable cache wraps each drawable it loads in one and hands the holder (through
    `core::Ref`) to every later asker. The drawable lives until the last reference goes.

    Threads: the drawable is a component, so references are taken and released on the
    message thread. */
class RefCountedDrawable : public core::RefCounted
{
public:
    explicit RefCountedDrawable (std::unique_ptr<juce::Drawable> drawable);
    ~RefCountedDrawable() override;

    /** The shared drawable, still owned by this holder; null when it was given none. */
    juce::Drawable* getDrawable() const noexcept { return drawable.get(); }

private:
    const std::unique_ptr<juce::Drawable> drawable;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RefCountedDrawable)
};
} // namespace sorvane
