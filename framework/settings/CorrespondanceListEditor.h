#pragma once

#include "framework/settings/FilterMaskListEditor.h"
#include "framework/settings/PropertyPage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <vector>

namespace settings
{
/** One association row: the audio effect's name and a combo box of every
    video effect (ids 1 to n). Message thread only. */
class ComboItem : public juce::Component, public juce::ComboBox::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The row's combo box now shows the video effect with this id. */
        virtual void comboItemChanged (int row, int selectedId) = 0;
    };

    ComboItem (int row, const juce::String& audioName, const juce::StringArray& videoEffects,
               const juce::String& video, Listener& listener);
    ~ComboItem() override;

    /** Shows another association; the items are filled again only when they differ. */
    void update (int row, const juce::String& audioName, const juce::StringArray& videoEffects, const juce::String& video);

    int getRow() const noexcept { return row; }
    SettingsLabel& getLabel() noexcept { return label; }
    juce::ComboBox& getComboBox() noexcept { return comboBox; }

    void resized() override;
    void comboBoxChanged (juce::ComboBox*) override;

private:
    SettingsLabel label;
    juce::ComboBox comboBox;
    int row;
    juce::StringArray videoEffects;
    Listener& listener;
};

/** The associations of audio effects with video effects, and every video
    effect, read from and written to the correspondence list's XML: root
    "effects" holding "associations" (children "effect" with "audio", "video"
    and "videoShaderUri") and "allVideoEffects" (children "effect" with "video"
    and "videoShaderUri"). A text that is not XML empties both lists. */
class ComboListModel : public juce::ListBoxModel, public ComboItem::Listener
{
public:
    explicit ComboListModel (FilterUpdater& updater);

    void read (const juce::String& text);
    juce::String toText() const;

    int getNumAssociations() const noexcept { return (int) associations.size(); }
    const juce::PropertySet& getAssociation (int index) const { return *associations.at ((size_t) index); }
    int getNumVideoEffects() const noexcept { return (int) allVideoEffects.size(); }
    /** The row component now showing a row, or null. */
    ComboItem* getRowComponent (int row) const;

    int getNumRows() override { return getNumAssociations(); }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
    void comboItemChanged (int row, int selectedId) override;

private:
    juce::StringArray videoNames() const;

    std::map<int, juce::Component::SafePointer<ComboItem>> rows;
    std::vector<std::unique_ptr<juce::PropertySet>> allVideoEffects;
    std::vector<std::unique_ptr<juce::PropertySet>> associations;
    FilterUpdater& updater;
};

/** The correspondence list over a "Reset Defaults" button (which stores
    "reload", as does an empty value when the list is made). 540 × 380.
    Message thread only. */
class CorrespondanceListComponent : public juce::Component,
                                    public PropertyComponent,
                                    public FilterUpdater,
                                    public juce::Button::Listener
{
public:
    explicit CorrespondanceListComponent (PropertyValue& value);
    ~CorrespondanceListComponent() override;

    ComboListModel& getModel() noexcept { return model; }
    juce::ListBox& getListBox() noexcept { return listBox; }
    juce::Button& getResetButton() noexcept { return reset; }

    void updateFilter() override;
    void propertyValueChanged (const PropertyValue&, int) override { show(); }
    void buttonClicked (juce::Button*) override { value.setString ("reload"); }
    void resized() override;

private:
    void show();

    ComboListModel model { *this };
    juce::ListBox listBox { "FilterMaskListBox", &model };
    juce::TextButton reset;
};

/** The correspondence list inside a frame titled "Associations". */
class CorrespondanceListPropertyEditor : public PropertyEditor
{
public:
    PropertyEditor* clone() const override { return new CorrespondanceListPropertyEditor (*this); }
    bool canEdit (const PropertyValue&) const override { return true; }
    juce::Component* createComponent (PropertyValue& value) const override;
    bool hasFixedHeight() const override { return true; }
    int getFixedHeight() const override { return 380; }
};
} // namespace settings
