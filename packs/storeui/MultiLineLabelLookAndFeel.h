#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quelbrane_engine
{
/** The look of the catalogue rows' labels: the text wraps at the label's width from its
    top-left corner, with no border inset and no shrinking to fit, inside a one-pixel frame
    in the outline colour.

        MultiLineLabelLookAndFeel look;
        description.setLookAndFeel (&look);

    Owned by the row that uses it, which outlives its labels' use of it. Message thread. */
class MultiLineLabelLookAndFeel : public juce::LookAndFeel_V3
{
public:
    void drawLabel (juce::Graphics& g, juce::Label& label) override;
};
} // namespace quelbrane_engine
