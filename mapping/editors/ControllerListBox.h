#pragma once

#include "control/controllers/ControllerList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace control
{
/** What the "Controller" column of the controller mapping editor shows: the
    controllers of one list that match the search words, one row each, in list
    order. Only the list's visible part ever makes rows.

    The list is not owned and outlives the model. The model broadcasts
    (asynchronously) whenever the list box's selection changed; the clicked
    flag, set by the first click on a row and never reset, tells the controller
    mapping that the user picked its controller. Message thread only. */
class ControllerListBoxModel : public juce::ListBoxModel, public juce::ChangeBroadcaster
{
public:
    explicit ControllerListBoxModel (ControllerListBase& list);
    ~ControllerListBoxModel() override;

    int getNumRows() override { return rowCount; }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    void listBoxItemClicked (int row, const juce::MouseEvent& event) override;
    juce::Component* refreshComponentForRow (int row, bool isSelected, juce::Component* existing) override;
    /** Opens the info window of a user controller (through the list's `editInfo`). */
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& event) override;
    void selectedRowsChanged (int lastRowSelected) override;

    /** The controller shown at the row; empty for a row the model does not show. */
    core::Ref<Controller> getControllerAt (int row) const;
    bool wasRowClicked() const noexcept { return clicked; }
    /** The list index shown at the row, or -1. */
    int getListIndex (int row) const;
    /** The row that shows the list index, or -1. */
    int getRowOfListIndex (int index) const;

    /** Shows the controllers of which one of the texts Model, Manufacturer,
        Version or Publisher contains every word of the text (any case); an
        empty text shows them all. Words are split at blanks, line breaks and
        tabs; double quotes group words. */
    void setFilter (const juce::String& text);

    ControllerListBase& getList() const noexcept { return list; }

private:
    bool matches (int listIndex) const;

    ControllerListBase& list;
    juce::StringArray searchWords;
    std::vector<int> visibleEntries;
    int rowCount = 0;
    bool clicked = false;

    JUCE_DECLARE_NON_COPYABLE (ControllerListBoxModel)
};

/** One row of the controller list: the controller's icon, its model,
    manufacturer and version, and the badge of a controller compiled into the
    program; orange while selected. It takes no clicks, so they reach the list box. */
class Row : public juce::Component
{
public:
    Row();
    ~Row() override;

    /** Shows the controller (an empty reference shows nothing). */
    void setController (const core::Ref<Controller>& controller);
    const core::Ref<Controller>& getController() const noexcept { return controller; }

    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }

    juce::Label& getModelLabel() noexcept { return model; }
    juce::Label& getManufacturerLabel() noexcept { return manufacturer; }
    juce::Label& getVersionLabel() noexcept { return version; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    static juce::Colour selectedColour() { return juce::Colour (240, 135, 48); }

private:
    juce::Label model { "ControllerModel" }, manufacturer { "ControllerManufacturer" }, version { "ControllerVersion" };
    core::Ref<Controller> controller;
    bool selected = false;

    JUCE_DECLARE_NON_COPYABLE (Row)
};

/** The list box "Controllers" over a controller list model: rows 68 pixels
    high on a transparent background. It broadcasts (asynchronously) after its
    selection changed, and shows the whole list again after every change of the
    list. The model and the list outlive it. Message thread only. */
class ControllerListBox : public juce::ListBox,
                          public juce::ChangeBroadcaster,
                          private juce::ChangeListener,
                          private ControllerListBaseListener
{
public:
    static constexpr int rowHeight = 68;

    ControllerListBox (ControllerListBase& list, ControllerListBoxModel& model);
    ~ControllerListBox() override;

    /** The controller of the selected row; empty when none is selected. */
    core::Ref<Controller> getSelectedController() const;
    /** Selects (and scrolls to) the row that shows the controller; clears the
        selection when no row shows it. */
    void selectController (const core::Ref<Controller>& controller);

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void controllerListChanged (ControllerListBase*) override;

    ControllerListBase& list;
    ControllerListBoxModel& model;

    JUCE_DECLARE_NON_COPYABLE (ControllerListBox)
};
} // namespace control
