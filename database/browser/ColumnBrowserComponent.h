#pragma once

#include "skin/core/ComponentAdditionalBehaviour.h"
#include "ui_kit/widgets/SlidingPanelComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace sorvane
{
class LayoutComponentStyle;
class SkinSource;
} // namespace sorvane

namespace samples
{
/** What the two browser elements of the skin ("databaseColumnNavigation" and
    "filesColumnNavigation") have in common: columns of list boxes where a choice in one
    column fills the next, shown either side by side ("columns", the default) or one at a
    time in a sliding panel with a back button ("slider").

    The subclass owns its columns and tells this class how many there are, which list box
    each shows, how to open the column after a chosen row and how to clear a choice; this
    class places the list boxes, keeps the column whose choice drives the navigation
    (`currentColumn`, which follows the sliding panel's back button) and runs the
    navigation.

    Threads: message thread only. */
class ColumnBrowserComponent : public juce::Component,
                               public sorvane::ComponentAdditionalBehaviour,
                               public kelt::SlidingPanelComponent::Listener
{
public:
    ~ColumnBrowserComponent() override;

    bool isColumnsStyle() const noexcept { return columnsStyle; }
    int getCurrentColumn() const noexcept { return currentColumn; }
    /** Present only in the slider style. */
    kelt::SlidingPanelComponent* getSlidingPanel() const noexcept { return slidingPanel.get(); }

    virtual int getNumColumns() const = 0;
    /** The list box of a column; null out of range. */
    virtual juce::Component* getColumnListBox (int index) const = 0;

    /** Slider style: the sliding panel covers the component. Columns style: the columns
        share the width equally, left to right, at full height. */
    void resized() override;
    /** The shown panel is the current column (-1 while the panel has none). */
    void panelChanged (int index) override;

protected:
    ColumnBrowserComponent();

    /** A "param" child naming a display style: "slider" makes a new sliding panel (any
        earlier one deleted), "columns" chooses side-by-side columns. False, changing
        nothing, for any other child. */
    bool readDisplayStyle (const juce::XmlElement& child, const sorvane::LayoutComponentStyle& style,
                           sorvane::SkinSource* skin);
    /** Lets the subclass set up a sliding panel it has just been given. */
    virtual void slidingPanelMade (kelt::SlidingPanelComponent&) {}

    /** The style's "background-color", when set, becomes the list-box background of this
        component and of the look-and-feel it uses, so the columns' lists take it. */
    void applyBackgroundColour (const sorvane::LayoutComponentStyle& style);

    /** Shows a new column's list box: as the sliding panel's last panel under that name
        (not owned; a known name gives no new panel), else as a visible child. */
    void placeListBox (juce::Component& listBox, const juce::String& panelName);

    /** A selection changed in the sender's list: when the sender is the current column's
        list box (and not the last column's unless `lastColumnNavigates`), opens the next
        column, titles its panel with the title and its row count, makes it current and
        clears the selection it came from. */
    void navigateFrom (const juce::Component* sender, bool lastColumnNavigates);
    /** Fills (or adds) the column after `index` from its chosen row; false, changing
        nothing, when the choice leads nowhere. `title` names the row chosen. */
    virtual bool openNextColumn (int index, juce::String& title) = 0;
    virtual int getColumnRowCount (int index) const = 0;
    virtual void clearColumnSelection (int index) = 0;

    /** Makes the column current and, in the slider style, shows its panel. */
    virtual void setCurrentColumn (int index);
    /** Sets the panel's title to the text followed by the row count in parentheses; only
        in the slider style. */
    void setPanelTitle (int panelIndex, const juce::String& text, int rowCount);

    /** The subclass deletes the panel before its columns, so no panel refers to a list
        box that has gone. */
    void deleteSlidingPanel();

    std::unique_ptr<kelt::SlidingPanelComponent> slidingPanel;
    bool columnsStyle = true;
    int currentColumn = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (ColumnBrowserComponent)
};
} // namespace samples
