#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quelbrane_engine
{
/** The catalogue panel's plain button: its text in white on a dark grey rounded plate, the
    outline lit while the mouse is over it or it is held. Message thread. */
class StoreGenericButton : public juce::Button
{
public:
    static constexpr juce::uint32 plateColour = 0xff555555;

    explicit StoreGenericButton (const juce::String& text);

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE (StoreGenericButton)
};
} // namespace quelbrane_engine
