#pragma once

#include "skin/core/ComponentAdditionalBehaviour.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace sorvane
{
/** The skin's "canvas": a surface drawn from the rows of the data source bound to it by
    the element's "dataSource" attribute, so that scripts and engine code draw by writing
    rows rather than by painting. Each row is one command, read by key:
    - "default": "fillRect", "fillEllipse", "drawLine" or "drawVerticalLine" (exact);
      any other text draws nothing;
    - "bounds": four integers separated by any of ",; \t\r\n", each break ending a token
      (so ", " gives an empty token, read as 0);
    - "colour": ARGB hexadecimal, read from its hexadecimal digits only.

        <canvas dataSource="scope://lines"/>
        row: default="fillRect" bounds="10,20,30,40" colour="ff00ff00"

    A bound canvas fills itself black and draws its rows in order in its own pixels
    (nothing is scaled); an unbound one draws nothing. It has no parameters and no
    control addresses.

    Threads: made, changed, painted and deleted on the message thread; the source's rows
    may be written from any thread, each read under the source's own lock. */
class StylableCanvasComponent : public juce::Component,
                                public ComponentAdditionalBehaviour
{
public:
    StylableCanvasComponent();
    ~StylableCanvasComponent() override;

    juce::String getTypeName() const override { return "canvas"; }

    void initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText, SkinSource* skin,
                                ScriptHost* actions, const juce::XmlElement* element) override;
    /** The style does not change the drawing: only asks for a repaint when repaintNow. */
    void applyStyle (const LayoutComponentStyle& style, SkinSource* skin, bool repaintNow) override;

    /** Repaints when the source is the canvas's own. */
    void dataSourceChanged (DataSourceBase& source) override;
    void dataSourceSelectionChanged (DataSourceBase& source) override;

    void paint (juce::Graphics& g) override;

    /** The first four numbers of a "bounds" text; missing or unreadable ones are 0. */
    static std::array<int, 4> parseBounds (const juce::String& text);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StylableCanvasComponent)
};
} // namespace sorvane
