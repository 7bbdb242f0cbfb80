#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kelt
{
class ColouredTextComponent;

/** Hears mouse activity on a coloured text cell. Default bodies do nothing;
    listeners are not owned. */
class ColouredTextComponentListener
{
public:
    virtual void colouredTextMouseEnter (ColouredTextComponent*, const juce::MouseEvent&) {}
    virtual void colouredTextMouseExit (ColouredTextComponent*, const juce::MouseEvent&) {}
    virtual void colouredTextMouseDown (ColouredTextComponent*, const juce::MouseEvent&) {}
    virtual void colouredTextMouseWheelMove (ColouredTextComponent*, const juce::MouseEvent&, float, float) {}
    virtual void colouredTextMouseDoubleClick (ColouredTextComponent*, const juce::MouseEvent&) {}

protected:
    ~ColouredTextComponentListener() = default;
};

/** A one-line text cell with its own text, background and highlight colours
    and a bold font at 0.7 of its height; it carries a date and a description
    for its owner and reports mouse activity to its listeners, doing nothing
    else on the mouse itself. The calendar is built from them. Message thread. */
class ColouredTextComponent : public juce::Component
{
public:
    explicit ColouredTextComponent (const juce::String& componentName);

    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }
    void setTextColour (juce::Colour c);
    void setBackgroundColour (juce::Colour c);
    /** Repaints only while highlighted. */
    void setHighlightColour (juce::Colour c);
    void setHighlighted (bool on);
    bool isHighlighted() const noexcept { return highlighted; }

    void setDate (juce::Time t) { date = t; }
    juce::Time getDate() const { return date; }
    void setDescription (const juce::String& d) { description = d; }
    const juce::String& getDescription() const noexcept { return description; }
    const juce::Font& getFont() const noexcept { return font; }

    void addListener (ColouredTextComponentListener* l);
    void removeListener (ColouredTextComponentListener* l);

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    template <typename Call>
    void tellListeners (Call call);

    juce::String text;
    juce::Colour textColour { 0xff000000 };
    juce::Colour backgroundColour { 0x00ffffff };
    juce::Colour highlightColour = juce::Colours::black.withAlpha (0.4f);
    bool highlighted = false;
    juce::Font font = juce::Font().boldened();
    juce::Time date { 0 };
    juce::String description;
    std::vector<ColouredTextComponentListener*> listeners;
};

/** A radial gradient from its centre in one colour to transparent at its
    top-left corner; the calendar uses one-pixel-high ones as separators. */
class StaticGradientComponent : public juce::Component
{
public:
    StaticGradientComponent() = default;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    std::unique_ptr<juce::ColourGradient> gradient;
    juce::Colour colour { 0xff000000 };
};
} // namespace kelt
