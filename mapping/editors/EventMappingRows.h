#pragma once

#include "mapping/editors/EventMappingEditor.h"

namespace control
{
/** The row of one mapping item: the control's label on the left, and from the
    right the add, remove and choose buttons with, before them, one button per
    mapping entry. Entry buttons that do not fit between the label and the icon
    buttons are hidden from the first entry on; the choose button, enabled only
    then, reaches every entry through its menu.

    The tree view owns it; it belongs to an editor (not owned) and takes no
    clicks itself. A click that changes the mapping set rebuilds the tree, which
    deletes the row: nothing touches the row after such a change. */
class EventMappingEditor::MappingRow : public juce::Component
{
public:
    /** The label keeps at least this width, plus a gap of 4 before the first button. */
    static constexpr int minimumLabelWidth = 40;

    explicit MappingRow (EventMappingEditor& owner);

    virtual juce::String getLabel() const = 0;
    virtual bool isReadOnly() const { return editor.isReadOnly(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

protected:
    /** Adds the entry buttons, then the choose, remove and add buttons, in that order. */
    void addButtons (std::vector<std::unique_ptr<MappingButton>> changeButtons, std::unique_ptr<MappingButton> chooseButton,
                     std::unique_ptr<MappingButton> removeButton, std::unique_ptr<MappingButton> addButton);

    EventMappingEditor& editor;

private:
    std::vector<std::unique_ptr<MappingButton>> buttons;
    MappingButton* choose = nullptr;
    std::vector<MappingButton*> entryButtons;
};

/** The row of one control address. */
class EventMappingEditor::SimpleMappingRow : public MappingRow
{
public:
    SimpleMappingRow (EventMappingEditor& owner, const ControlAddress& control);

    /** The control's description, or its name when that is empty. */
    juce::String getLabel() const override;
    const ControlAddress& getAddress() const noexcept { return address; }

private:
    const ControlAddress address;
};

/** The row of a group of related controls at one instance; it works on the
    mappings of the group's first control. */
class EventMappingEditor::ComplexMappingRow : public MappingRow
{
public:
    ComplexMappingRow (EventMappingEditor& owner, const juce::String& group, uint8_t controlInstance);

    /** The first control's label, taken when the row was made. */
    juce::String getLabel() const override { return label; }
    const juce::String& getGroupName() const noexcept { return groupName; }
    uint8_t getInstance() const noexcept { return instance; }

private:
    const juce::String groupName;
    const uint8_t instance;
    juce::String label;
};

/** A button of a mapping row, for one control address; it never takes the
    keyboard focus. */
class EventMappingEditor::MappingButton : public juce::Button
{
public:
    MappingButton (EventMappingEditor& owner, const ControlAddress& control, const juce::String& name);

    /** The width the button wants in a row of buttons of that height. */
    virtual int getWidthForHeight (int height) const = 0;
    const ControlAddress& getAddress() const noexcept { return address; }

protected:
    /** The entry of the control that the user picks from a menu of its entries:
        its index, or -1 when there are none or the menu was dismissed. With one
        entry there is no menu: that one is the answer. */
    int chooseEntry (const ControlAddress& control);
    /** An icon: the symbol scaled into the bounds less 2 pixels a side, left-aligned,
        after the group symbol, right-aligned, for a group's buttons; a dimmed icon
        is drawn faintly whatever the mouse does. */
    void paintIcon (juce::Graphics& g, const juce::Path& symbol, juce::Colour colour, bool grouped, bool highlighted, bool down,
                    bool dimmed);

    EventMappingEditor& editor;
    const ControlAddress address;
};

/** The button of one entry of a control: a click learns a replacement for it. */
class EventMappingEditor::SimpleMappingChangeButton : public MappingButton
{
public:
    SimpleMappingChangeButton (EventMappingEditor& owner, const ControlAddress& control, const juce::String& text, int entry);

    int getWidthForHeight (int height) const override;
    int getEntryIndex() const noexcept { return entryIndex; }

    void clicked() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void enablementChanged() override;

private:
    const int entryIndex;
};

/** Picks an entry of the control to learn again (from a menu when there are several). */
class EventMappingEditor::SimpleMappingEditButton : public MappingButton
{
public:
    SimpleMappingEditButton (EventMappingEditor& owner, const ControlAddress& control);

    int getWidthForHeight (int height) const override { return isVisible() ? height : 0; }
    void clicked() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};

/** Removes an entry of the control (asking which when there are several). */
class EventMappingEditor::SimpleMappingRemoveButton : public MappingButton
{
public:
    SimpleMappingRemoveButton (EventMappingEditor& owner, const ControlAddress& control);

    int getWidthForHeight (int height) const override { return isVisible() ? height : 0; }
    void clicked() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};

/** Learns a new entry for the control. */
class EventMappingEditor::SimpleMappingCreateButton : public MappingButton
{
public:
    SimpleMappingCreateButton (EventMappingEditor& owner, const ControlAddress& control);

    int getWidthForHeight (int height) const override { return height; }
    void clicked() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};

/** The button of one entry of a group's first control. */
class EventMappingEditor::ComplexMappingChangeButton : public MappingButton
{
public:
    ComplexMappingChangeButton (EventMappingEditor& owner, const ControlAddress& control, uint8_t instance, int entry,
                                const juce::String& group, const juce::String& text);

    /** As an entry button of a control, measured on the group name. */
    int getWidthForHeight (int height) const override;
    int getEntryIndex() const noexcept { return entryIndex; }
    const juce::String& getEntryText() const noexcept { return entryText; }

    void clicked() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void enablementChanged() override;

private:
    const uint8_t instance;
    const int entryIndex;
    const juce::String groupName;
    const juce::String entryText;
};

/** Picks an entry of the group to learn again. */
class EventMappingEditor::ComplexMappingEditButton : public MappingButton
{
public:
    ComplexMappingEditButton (EventMappingEditor& owner, const ControlAddress& control, uint8_t instance, const juce::String& group);

    int getWidthForHeight (int height) const override { return isVisible() ? height + height / 2 : 0; }
    void clicked() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    const uint8_t instance;
    const juce::String groupName;
};

/** Removes an entry of the group. */
class EventMappingEditor::ComplexMappingRemoveButton : public MappingButton
{
public:
    ComplexMappingRemoveButton (EventMappingEditor& owner, const ControlAddress& control);

    int getWidthForHeight (int height) const override { return isVisible() ? height + height / 2 : 0; }
    void clicked() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};

/** Learns a new entry for the group. */
class EventMappingEditor::ComplexMappingCreateButton : public MappingButton
{
public:
    ComplexMappingCreateButton (EventMappingEditor& owner, const ControlAddress& control);

    int getWidthForHeight (int height) const override { return height + height / 2; }
    void clicked() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};

/** The first control of a group at an instance, with that instance; the invalid
    address when the group has none. */
ControlAddress firstControlOfGroup (ControlCenter& centre, const juce::String& group, uint8_t instance);
} // namespace control
