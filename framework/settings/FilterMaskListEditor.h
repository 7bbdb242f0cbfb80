#pragma once

#include "framework/settings/PropertyEditors.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace settings
{
/** Writes a list model's text into the value its list edits. */
class FilterUpdater
{
public:
    virtual ~FilterUpdater() = default;
    virtual void updateFilter() = 0;
};

/** Draws toggle buttons with the text on the left and the tick box on the
    right, the box by the look-and-feel it falls back on. */
class CheckListLookAndFeel : public juce::LookAndFeel_V3
{
public:
    /** Not owned; null draws the box with this look-and-feel's own. */
    void setFallback (juce::LookAndFeel* lookAndFeel) noexcept { fallback = lookAndFeel; }
    juce::LookAndFeel* getFallback() const noexcept { return fallback; }

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down) override;

private:
    juce::LookAndFeel* fallback = nullptr;
};

/** The transitions of a filter mask, one check box per row.

    Each item is a property set with "friendlyName" (shown), "uri", "selected"
    (an integer as text; 1 means selected, so the empty text does not) and
    "icon". The model owns the check boxes; a row of the list box only hosts
    one, so each box has exactly one owner. The last selected transition
    cannot be cleared. Message thread only. */
class CheckedListModel : public juce::ListBoxModel, public juce::Button::Listener
{
public:
    explicit CheckedListModel (FilterUpdater& updater);
    ~CheckedListModel() override;

    /** Replaces the items with those of the stored XML text; a text that is not
        XML leaves them as they are. Returns whether it was read. */
    bool read (const juce::String& text);
    /** The stored form: root "transitions", one "transition" per item. */
    juce::String toText() const;

    void selectAll();
    /** Leaves only the first transition selected. */
    void selectNone();

    int getNumItems() const noexcept { return (int) items.size(); }
    const juce::PropertySet& getItem (int index) const { return *items.at ((size_t) index); }
    juce::ToggleButton& getButton (int index) const { return *buttons.at ((size_t) index); }
    bool isSelected (int index) const;
    int countSelected() const;
    CheckListLookAndFeel& getLookAndFeel() noexcept { return lookAndFeel; }

    int getNumRows() override { return getNumItems(); }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
    void buttonClicked (juce::Button* button) override;

private:
    void dropLastButton();

    std::vector<std::unique_ptr<juce::PropertySet>> items;
    std::vector<std::unique_ptr<juce::ToggleButton>> buttons;
    FilterUpdater& updater;
    CheckListLookAndFeel lookAndFeel;
};

/** The filter-mask list: check boxes of the transitions over "Select None",
    "Select All" and "Reset Defaults" (which asks the setting's owner for the
    default list by storing "reload"). 540 × 380. Message thread only. */
class FilterMaskListComponent : public juce::Component,
                                public PropertyComponent,
                                public FilterUpdater,
                                public juce::Button::Listener
{
public:
    explicit FilterMaskListComponent (PropertyValue& value);
    ~FilterMaskListComponent() override;

    CheckedListModel& getModel() noexcept { return model; }
    juce::ListBox& getListBox() noexcept { return listBox; }
    juce::Button& getSelectNoneButton() noexcept { return selectNone; }
    juce::Button& getSelectAllButton() noexcept { return selectAll; }
    juce::Button& getResetButton() noexcept { return reset; }

    void updateFilter() override;
    void propertyValueChanged (const PropertyValue&, int) override { show(); }
    void buttonClicked (juce::Button* button) override;
    void resized() override;
    void parentHierarchyChanged() override;

private:
    void show();

    // The list box goes first: its rows host the model's boxes.
    CheckedListModel model { *this };
    juce::ListBox listBox { "FilterMaskListBox", &model };
    juce::TextButton selectNone, selectAll, reset;
};

/** The filter-mask list inside a frame titled "Active Transitions". */
class FilterMaskListPropertyEditor : public PropertyEditor
{
public:
    PropertyEditor* clone() const override { return new FilterMaskListPropertyEditor (*this); }
    bool canEdit (const PropertyValue&) const override { return true; }
    juce::Component* createComponent (PropertyValue& value) const override;
    bool hasFixedHeight() const override { return true; }
    int getFixedHeight() const override { return 380; }
};
} // namespace settings
