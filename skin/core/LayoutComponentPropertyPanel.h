#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace sorvane
{
class LayoutComponent;

/** A one-line text row that keeps its own text and tells its change listeners when the
    text changes, typed or set. Message thread only. */
class ComponentTextProperty : public juce::TextPropertyComponent, public juce::ChangeBroadcaster
{
public:
    ComponentTextProperty (const juce::String& displayName, int maxNumChars);

    /** A text equal to the current one changes nothing and sends nothing. */
    void setText (const juce::String& newText) override;
    juce::String getText() const override { return text; }

private:
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentTextProperty)
};

/** A slider row for a font height, -1 to 250 in steps of 1, that keeps its own value and
    tells its change listeners on every `setValue`, even of the value it has. Message thread
    only. */
class ComponentFontSizeProperty : public juce::SliderPropertyComponent, public juce::ChangeBroadcaster
{
public:
    explicit ComponentFontSizeProperty (const juce::String& displayName);

    void setValue (double newValue) override;
    double getValue() const override { return value; }

private:
    double value = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentFontSizeProperty)
};

/** The property sheet of one layout component of the running page: 62 rows in the sections
    "general" (id and text), "action" (data source and handler texts), "described style"
    (the style properties the skin gave the component) and "displayed style" (where it was
    laid out). Each row shows the component's current value in the text form of its
    property, and an edited row is written straight back into the component, which then
    applies its described style again; rows of position, size, font, margins and paddings
    also lay the page out again, and the displayed-style rows move the component there
    until the next layout pass.

        LayoutComponentPropertyPanel panel;
        panel.showComponent (layoutManager.getComponent ("play"));
        // ... the user edits a row ...
        panel.clear();   // before the page goes

    Showing a component only fills the rows: nothing is written back until a row is edited,
    so a percentage or "auto" size keeps its unit. The component is held by weak reference:
    one deleted meanwhile is forgotten, and an edit then changes only the row. The rows are
    owned by the panel's sections.

    Threads: message thread only; the rows' change messages arrive asynchronously on it. */
class LayoutComponentPropertyPanel : public juce::PropertyPanel, public juce::ChangeListener
{
public:
    static constexpr int numRows = 62;

    LayoutComponentPropertyPanel();
    ~LayoutComponentPropertyPanel() override;

    /** Remembers the component (null: none) and gives every row its current value. Edits
        still on their way are applied first, to the component they were made for. */
    void showComponent (LayoutComponent* component);
    /** Forgets the component; the rows keep their values. */
    void clear();
    /** The component shown; null when none, or when it was deleted meanwhile. */
    LayoutComponent* getShownComponent() const noexcept;

    /** The row of that name in that section ("general", "action", "described style",
        "displayed style"); null when there is none. */
    juce::PropertyComponent* findRow (const juce::String& sectionName, const juce::String& rowName) const;

    /** Applies the row that sent the message; a message from anything else is ignored. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    struct RowDescription;

private:
    struct Row
    {
        const RowDescription* description;
        juce::PropertyComponent* component;
        juce::ChangeBroadcaster* broadcaster;
    };

    void fillRow (const Row& row, LayoutComponent& component);
    void applyRow (const Row& row, LayoutComponent& component);
    void deliverPendingChanges();

    std::vector<Row> rows;
    juce::Component::SafePointer<LayoutComponent> shown;
    bool filling = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutComponentPropertyPanel)
};
} // namespace sorvane
