#pragma once

#include "skin/core/LayoutProperties.h"
#include "skin/core/TemplatedText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace sorvane
{
class LayoutComponentStyle;

/** Paints a widget's text and icon: font and colour by state, alignment, paddings, a
    transform of the letters' case, an ellipsis, or text that scrolls endlessly when it is
    wider than the widget. A text holding template arguments ("{{name}}") is drawn once the
    arguments resolve it, and not before.

    The glyphs (or, for scrolling text, an image of the text) are laid out when the text,
    style, size or state changes; `paint` then only draws them, allocating nothing.

        TextPainter text;
        text.setOwner (this);
        text.applyStyle (style);
        text.setSize (getWidth(), getHeight());
        text.setText ("Play", false);
        text.paint (g, true, true);

    Held by value by its widget; message thread only (its scroll timer is a message-thread
    timer), no locks. */
class TextPainter : public juce::Timer
{
public:
    /** Milliseconds, from any steady origin. */
    using Clock = std::function<double()>;

    static constexpr int scrollTickMs = 20;
    /** A scrolling text whose image would be larger than this is drawn cut short instead. */
    static constexpr int maxScrollImagePixels = 4096 * 2048;
    static constexpr double scrollDelayMs = 1500.0;

    TextPainter();
    ~TextPainter() override;

    void timerCallback() override;
    /** Replaces every text property with the style's, is-set flags included. */
    virtual void applyStyle (const LayoutComponentStyle& style);

    /** Unless forced, an equal text changes nothing. */
    void setText (const juce::String& newText, bool force);
    /** The text with its arguments filled in, before the case transform. */
    const juce::String& getText() const noexcept { return text; }
    /** The text as it is drawn: arguments filled in and case transformed. */
    const juce::String& getDisplayedText() const noexcept { return displayText; }
    bool isVisible() const noexcept { return visible; }

    void setSize (int newWidth, int newHeight);
    void setOverAndActive (bool shouldBeOver, bool shouldBeActive);
    void setActive (bool shouldBeActive);
    void setDisabled (bool shouldBeDisabled);

    void paint (juce::Graphics& g, bool drawText, bool drawIcon);

    /** Pixels per second; the scroll keeps its place. */
    void setScrollSpeed (double pixelsPerSecond);
    /** Answers whether the drawn text changed. */
    bool applyTemplateArguments (const juce::StringPairArray& arguments);
    bool hasTemplateArguments() const;
    juce::StringArray getTemplateArgumentNames() const;

    void setOwner (juce::Component* newOwner) { owner = newOwner; }
    void setIcon (const juce::Image& newIcon);
    void setIconDrawable (const juce::Drawable* drawable);

    /** The colour for the current state. */
    juce::Colour chooseColour() const;
    /** Pixels of the font height for the current size; nullopt without one. */
    std::optional<float> getFontHeightInPixels() const;
    /** The text's width in its font height, -1 without a font height. */
    int getTextWidth() const noexcept { return textWidth; }
    bool isScrolling() const noexcept { return scrolls; }
    int getScrollOffset() const noexcept { return scrollOffset; }

    /** For tests and pages with their own time base. */
    void setClock (Clock newClock);
    /** The scale of the display the text is rendered for (1 by default). */
    void setDisplayScale (float newScale);

    /** The case transform: 1 capitals after each blank and at the start, 2 upper, 3 lower. */
    static juce::String transformText (const juce::String& text, int transform);

    static int getLiveCount() noexcept { return liveCount.load(); }

private:
    /** What follows a new text: visibility, measure, scroll restart and a new layout. */
    void textChanged();
    void layout();
    bool layoutScrolling (const juce::Font& drawFont);
    void layoutLines (juce::Rectangle<float> area, juce::Justification justification, float fontPixels);
    void measure();
    juce::Font makeFont() const;
    juce::Rectangle<int> paddedArea() const;
    void restartScroll (bool fromStart);
    double currentProgress (double now) const;
    void updateScrollTimer();
    void requestOwnerRepaint();

    juce::Component::SafePointer<juce::Component> owner;
    int width = 0, height = 0;
    bool visible = true;
    juce::String rawText, text, displayText;
    TemplatedText templated;
    HeldTemplateArguments arguments;
    bool over = false, active = false, disabled = false;
    int paddingTop = 0, paddingBottom = 0, paddingLeft = 0, paddingRight = 0;
    LayoutColor colour, overColour, disabledColour, activeColour, activeOverColour, activeDisabledColour;
    LayoutString fontFamily;
    LayoutPosition fontHeight;
    LayoutInt fontStyle { 0 };
    LayoutPlacement align { 0 };
    LayoutInt ellipsis { 1 };
    LayoutInt transform { 0 };
    std::unique_ptr<juce::Font> font;
    int textWidth = -1;
    bool desaturateIcon = false;
    juce::Image icon;
    std::unique_ptr<juce::Drawable> iconDrawable;

    juce::Image scrollImage;
    double scrollSpeed = 40.0, scrollStart = 0.0, scrollProgress = 0.0, scrollRate = 0.0;
    int scrollOffset = 0;
    bool scrolls = false;
    float displayScale = 1.0f;
    Clock clock;

    bool needsLayout = true;
    // What layout prepared for paint.
    enum class Drawing { nothing, glyphs, textLayout, scrolling };
    Drawing drawing = Drawing::nothing;
    juce::GlyphArrangement glyphs;
    juce::TextLayout textLayout;
    juce::Rectangle<float> textLayoutArea;
    juce::Colour drawColour;
    juce::Font drawFont;

    static std::atomic<int> liveCount;

    JUCE_DECLARE_NON_COPYABLE (TextPainter)
};
} // namespace sorvane
