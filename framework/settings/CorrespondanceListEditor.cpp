/*
 * Lets the user choose which video effect goes with each audio effect, with the whole list kept as
 * XML text in one PropertyValue. The show method has the model parse that text into property sets,
 * and the list box then asks the model for one ComboItem per association. A choice in a combo box
 * travels back through comboItemChanged, which alters the association and has updateFilter write
 * the XML into the value. When propertyValueChanged runs, show reads the text again, so rows must
 * cope with being refreshed at any time.
 */
#include "framework/settings/CorrespondanceListEditor.h"

#include "foundation/core/GuardedXml.h"

#include "ui_kit/layout/Frame.h"

namespace settings
{
ComboItem::ComboItem (int r, const juce::String& audioName, const juce::StringArray& videos, const juce::String& video,
                      Listener& l)
    : label (audioName), row (r), listener (l)
{
    addAndMakeVisible (label);
    addAndMakeVisible (comboBox);
    update (r, audioName, videos, video);
    comboBox.addListener (this);
}

ComboItem::~ComboItem()
{
    comboBox.removeListener (this);
}

void ComboItem::update (int newRow, const juce::String& audioName, const juce::StringArray& videos,
                        const juce::String& video)
{
    row = newRow;
    label.setName (audioName);
    label.setText (audioName + ":", juce::dontSendNotification);
    // Refilling clears the box, so it is done only for a different list; a refresh with the same
    // names leaves the items in place.
    if (videos != videoEffects)
    {
        videoEffects = videos;
        comboBox.clear (juce::dontSendNotification);
        comboBox.addItemList (videoEffects, 1);
    }
    // Item ids are list positions plus one, because a juce::ComboBox uses id 0 for no selection.
    // The third video has index 2 and id 3; an unknown name has index -1, giving id 0 and an empty
    // box.
    comboBox.setSelectedId (videoEffects.indexOf (video) + 1, juce::dontSendNotification);
}

void ComboItem::resized()
{
    // With the list's row height of 43, y is 0 and the combo box is 21 high. The combo box also
    // takes the odd pixel of the width: 101 splits into 50 and 51.
    const int y = (getHeight() - 42) / 2;
    label.setBounds (0, y, getWidth() / 2, 20);
    comboBox.setBounds (getWidth() / 2, y, getWidth() - getWidth() / 2, getHeight() - 22);
}

void ComboItem::comboBoxChanged (juce::ComboBox*)
{
    listener.comboItemChanged (row, comboBox.getSelectedId());
}

//==============================================================================
ComboListModel::ComboListModel (FilterUpdater& u) : updater (u) {}

void ComboListModel::read (const juce::String& text)
{
    // Both lists are emptied before parsing, so text that is not XML, such as "reload", leaves no
    // rows behind.
    associations.clear();
    allVideoEffects.clear();

    auto root = core::GuardedXml::parse (text).root;
    if (root == nullptr)
        return;

    if (auto* list = root->getChildByName ("associations"))
        for (auto* effect : list->getChildWithTagNameIterator ("effect"))
        {
            auto item = std::make_unique<juce::PropertySet>();
            for (auto* name : { "audio", "video", "videoShaderUri" })
                item->setValue (name, effect->getStringAttribute (name));
            associations.push_back (std::move (item));
        }

    if (auto* list = root->getChildByName ("allVideoEffects"))
        for (auto* effect : list->getChildWithTagNameIterator ("effect"))
        {
            auto item = std::make_unique<juce::PropertySet>();
            for (auto* name : { "video", "videoShaderUri" })
                item->setValue (name, effect->getStringAttribute (name));
            allVideoEffects.push_back (std::move (item));
        }
}

juce::String ComboListModel::toText() const
{
    juce::XmlElement root ("effects");
    auto* list = root.createNewChildElement ("associations");
    for (auto& association : associations)
    {
        auto* effect = list->createNewChildElement ("effect");
        for (auto* name : { "audio", "video", "videoShaderUri" })
            effect->setAttribute (name, association->getValue (name));
    }
    auto* all = root.createNewChildElement ("allVideoEffects");
    for (auto& video : allVideoEffects)
    {
        auto* effect = all->createNewChildElement ("effect");
        for (auto* name : { "video", "videoShaderUri" })
            effect->setAttribute (name, video->getValue (name));
    }
    return root.toString();
}

// The order must stay that of allVideoEffects, since comboItemChanged turns a combo box id
// straight back into an index of that list.
juce::StringArray ComboListModel::videoNames() const
{
    juce::StringArray names;
    for (auto& video : allVideoEffects)
        names.add (video->getValue ("video"));
    return names;
}

ComboItem* ComboListModel::getRowComponent (int row) const
{
    // The map holds safe pointers, so a row component that the list box has deleted comes back as
    // null rather than dangling.
    auto found = rows.find (row);
    return found != rows.end() ? found->second.getComponent() : nullptr;
}

juce::Component* ComboListModel::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    // The list box hands over ownership of the existing component: it must be either returned or
    // deleted here, also for rows past the end.
    if (! juce::isPositiveAndBelow (row, getNumAssociations()))
    {
        delete existing;
        rows.erase (row);
        return nullptr;
    }

    const auto& association = *associations[(size_t) row];
    const auto audio = association.getValue ("audio");
    const auto video = association.getValue ("video");
    auto* item = dynamic_cast<ComboItem*> (existing);
    if (item != nullptr)
        item->update (row, audio, videoNames(), video);
    else
    {
        delete existing;
        item = new ComboItem (row, audio, videoNames(), video, *this);
    }
    rows[row] = item;
    return item;
}

void ComboListModel::comboItemChanged (int row, int selectedId)
{
    // An id of 0 means that nothing is selected, and is ignored. Id 3 picks allVideoEffects[2],
    // whose name and URI are copied together so that they keep describing the same effect.
    if (! juce::isPositiveAndBelow (row, getNumAssociations()) || selectedId < 1 || selectedId > getNumVideoEffects())
        return;

    const auto& chosen = *allVideoEffects[(size_t) selectedId - 1];
    auto& association = *associations[(size_t) row];
    association.setValue ("video", chosen.getValue ("video"));
    association.setValue ("videoShaderUri", chosen.getValue ("videoShaderUri"));
    // This stays last: if it leads to propertyValueChanged, read destroys the property sets that
    // the two references above point to.
    updater.updateFilter();
}

//==============================================================================
CorrespondanceListComponent::CorrespondanceListComponent (PropertyValue& v)
    : PropertyComponent (v), reset (juce::translate ("Reset Defaults"))
{
    // An empty value becomes "reload" before the first show, which then finds no XML and starts
    // with an empty list.
    if (value.getString().isEmpty())
        value.setString ("reload");

    listBox.setRowHeight (43);
    addAndMakeVisible (listBox);
    reset.addListener (this);
    addAndMakeVisible (reset);
    setSize (540, 380);
    show();
}

CorrespondanceListComponent::~CorrespondanceListComponent()
{
    reset.removeListener (this);
}

void CorrespondanceListComponent::show()
{
    model.read (value.getString());
    listBox.updateContent();
    listBox.repaint();
}

void CorrespondanceListComponent::updateFilter()
{
    value.setString (model.toText());
}

void CorrespondanceListComponent::resized()
{
    listBox.setBounds (0, 0, getWidth(), getHeight() - 20);
    // At 540 × 380 the list takes the top 360 pixels and the button starts at x = 410, 130 wide.
    const int x = getWidth() * 3 / 4 + 5;
    reset.setBounds (x, getHeight() - 20, getWidth() - x, 20);
}

//==============================================================================
juce::Component* CorrespondanceListPropertyEditor::createComponent (PropertyValue& value) const
{
    auto* frame = new kelt::Frame (new CorrespondanceListComponent (value), juce::translate ("Associations"),
                                   { 15, 20, 15, 20 });
    frame->setSize (540, 380);
    return frame;
}
} // namespace settings
