#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace remote_media
{
/** The look of the online services' dialogs, coloured after one service: `first` is the
    service's colour (focused editor outlines), `second` the highlight and progress colour.
    Message thread. */
class AccentLookAndFeel : public juce::LookAndFeel_V3
{
public:
    /** The colour id of the keyboard-focus ring of buttons; unset (black) here. */
    static constexpr int buttonFocusOutlineColourId = 0x1000106;

    AccentLookAndFeel (juce::Colour first, juce::Colour second);
    explicit AccentLookAndFeel (juce::Colour colour);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress, const juce::String& textToShow) override;

protected:
    /** The clock the moving stripes follow (juce::Time's millisecond counter); tests
        give a fixed time. */
    virtual juce::uint32 getMillisecondCounter() const;

    const juce::Colour first, second;
};

/** The accent look for the buttons that matter: filled with the service's colour, white
    text, and a focus ring in the second colour. */
class StrongAccentLookAndFeel : public AccentLookAndFeel
{
public:
    StrongAccentLookAndFeel (juce::Colour first, juce::Colour second);
};
} // namespace remote_media
