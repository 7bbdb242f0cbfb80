#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelt
{
/** A group box: a thin outline with a title set into its top edge, around one
    content component placed inside a border.

        auto* frame = new kelt::Frame (list, TRANS ("Associations"), kelt::Frame::kitBorder());

    The frame owns its content (its first child) and deletes it when it dies.
    Titles are translated by the caller. Message thread only. */
class Frame : public juce::Component
{
public:
    /** The border every editor of the kit passes: top 15, left 20, bottom 15, right 20. */
    static juce::BorderSize<int> kitBorder() { return { 15, 20, 15, 20 }; }

    Frame (juce::Component* content, const juce::String& title, juce::BorderSize<int> border);
    ~Frame() override;

    void setTitle (const juce::String& newTitle);
    const juce::String& getTitle() const noexcept { return title; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::String title;
    juce::BorderSize<int> border;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Frame)
};
} // namespace kelt
