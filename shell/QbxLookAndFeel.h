#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quelbrane_program
{
/** The program's look-and-feel: JUCE's default for every window and widget of the process.

    Its colours and its default font come from the skin's look-and-feel entry named
    "lookAndFeel" (the skin's look-and-feel cache sets them, once the program has registered
    the object there); otherwise it is `juce::LookAndFeel_V3`, with three changes: buttons
    are flat rounded rectangles, tick boxes are a small white box with a thick tick, and
    alerts make no sound.

        auto lookAndFeel = installLookAndFeel();   // at start-up
        releaseLookAndFeel (lookAndFeel);          // at shutdown

    Owned by the program object from start-up to shutdown. Message thread. */
class QbxLookAndFeel : public juce::LookAndFeel_V3
{
public:
    QbxLookAndFeel() = default;
    /** Leaves the skin's look-and-feel cache, which would otherwise keep colouring it. */
    ~QbxLookAndFeel() override;

    void playAlertSound() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE (QbxLookAndFeel)
};
} // namespace quelbrane_program
