/*
 * Shows the controls a controller may drive as a tree of groups, narrowed by a search field. The
 * editor is both the component and the hidden root item of its own tree. A new mapping, a change
 * in the input set, typed search text and a new language all end in rebuild, which deletes the
 * groups and makes them again from the control centre. isControlShown decides which groups appear,
 * and the group nodes ask it again when they build their rows.
 */
#include "mapping/editors/EventMappingEditor.h"

#include "control/centre/ControlCenter.h"
#include "mapping/editors/EventMappingEditorNodes.h"

namespace control
{
namespace event_mapping_editor
{
// Both calls block until the user answers, while JUCE goes on dispatching messages, so other
// callbacks can run before they return.
class StandardDialogs : public EventMappingEditor::Dialogs
{
public:
    int showMenu (juce::PopupMenu& menu, juce::Component& target) override
    {
        JUCE_ASSERT_MESSAGE_THREAD
        return menu.showMenu (juce::PopupMenu::Options().withTargetComponent (&target));
    }

    bool askOkCancel (const juce::String& title, const juce::String& message, const juce::String& okText,
                      const juce::String& cancelText) override
    {
        JUCE_ASSERT_MESSAGE_THREAD
        return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, message, okText, cancelText);
    }
};

// Application and Modifiers get groups of their own in addGroups and Registers gets none, so the
// loop over the families passes over all three.
const juce::StringArray excludedCategories { "Application", "Modifiers", "Registers" };
} // namespace event_mapping_editor

EventMappingEditor::Dialogs& EventMappingEditor::Dialogs::getStandard()
{
    static event_mapping_editor::StandardDialogs dialogs;
    return dialogs;
}

//==============================================================================
EventMappingEditor::EventMappingEditor()
    : colours { juce::Colours::transparentWhite, juce::Colours::black, juce::Colour (0xFF008000), juce::Colour (0xFFFF0000),
                juce::Colour (0xFF0000FF) },
      dialogs (&Dialogs::getStandard())
{
    // Escape hands the focus back to the pane, which then hears Ctrl+F.
    setWantsKeyboardFocus (true);
    treeView = std::make_unique<EventMappingEditorTreeView> (*this);
    searchField = std::make_unique<juce::TextEditor> (juce::String());
    addAndMakeVisible (*treeView);
    addAndMakeVisible (*searchField);
    searchField->addListener (this);
    setSearchFieldPrompt();
    treeView->setColour (juce::TreeView::backgroundColourId, colours[backgroundColour]);
}

// The order matters: the editor stops listening first, then the tree lets go of its root before
// the group nodes are deleted. controllerMapping is a member, so it is still held while this body
// runs.
EventMappingEditor::~EventMappingEditor()
{
    searchField->removeListener (this);
    if (listenedSet != nullptr)
        listenedSet->removeListener (this);
    treeView->setRootItem (nullptr);
    clearSubItems();
    treeView.reset();
    searchField.reset();
}

EventMappingSet* EventMappingEditor::getMappingSet() const noexcept
{
    return controllerMapping != nullptr ? controllerMapping->getInputMappings() : nullptr;
}

void EventMappingEditor::setControllerMapping (core::Ref<ControllerMapping> mapping)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (listenedSet != nullptr)
        listenedSet->removeListener (this);
    // The old set is left before this line because listenedSet is a plain pointer: giving up the
    // old mapping may drop the last reference to it. The rebuild comes last, since it reads the
    // new mapping's set.
    controllerMapping = std::move (mapping);
    const auto controller = controllerMapping != nullptr ? controllerMapping->getController() : core::Ref<Controller>();
    setEnabled (controller != nullptr);
    readOnly = controller == nullptr || controller->isBuiltin();
    listenedSet = getMappingSet();
    if (listenedSet != nullptr)
        listenedSet->addListener (this);
    rebuild();
}

//==============================================================================
bool EventMappingEditor::isControlShown (const ControlAddress& address)
{
    auto* set = getMappingSet();
    if (set == nullptr || ! set->acceptsMapping (set->getMappingFor (address)))
        return false;

    ControlDescription description;
    if (! set->getControlCenter().findControlDescription (address, description))
        return false;

    if (! searchWords.isEmpty())
    {
        // One text must hold all the words by itself. With the words low and gain, the description
        // "Low band gain" matches, but the description "Gain" in the category "Low band" does not.
        // Case is ignored and empty words are skipped.
        const auto holdsEveryWord = [this] (const juce::String& text) {
            for (const auto& word : searchWords)
                if (word.isNotEmpty() && ! text.containsIgnoreCase (word))
                    return false;
            return true;
        };
        if (! holdsEveryWord (description.description) && ! holdsEveryWord (description.category))
            return false;
    }

    if (! description.isInput() || description.hidden)
        return false;
    // An instance-wide control is refused at a single instance such as 2 and passes only at the
    // address for any instance.
    return ! description.instanceWide || address.getInstance().isAny();
}

void EventMappingEditor::learn (const ControlAddress& address, int entryIndex)
{
    // Hold the mapping: the learn window may run while the pane is given another one.
    const auto mapping = controllerMapping;
    if (mapping != nullptr)
        mapping->learn (address, entryIndex, this);
}

void EventMappingEditor::showContextMenu()
{
    const auto controller = controllerMapping != nullptr ? controllerMapping->getController() : core::Ref<Controller>();
    if (controller == nullptr || controller->isBuiltin())
        return;

    juce::PopupMenu menu;
    menu.addSectionHeader ("Mappings");
    menu.addItem (1, "Clear All");
    if (dialogs->showMenu (menu, *this) != 1)
        return;
    if (! dialogs->askOkCancel (TRANS ("Reset to defaults"), TRANS ("Reset all the mappings?"), TRANS ("Reset"), TRANS ("Cancel")))
        return;
    const auto mapping = controllerMapping;
    if (auto* set = mapping != nullptr ? mapping->getInputMappings() : nullptr)
        set->clear();
}

//==============================================================================
void EventMappingEditor::resized()
{
    treeView->setBounds (0, 0, getWidth(), getHeight() - searchFieldHeight);
    searchField->setBounds (0, getHeight() - searchFieldHeight, getWidth(), searchFieldHeight);
}

bool EventMappingEditor::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == 70 && key.getModifiers().isCtrlDown())
    {
        searchField->grabKeyboardFocus();
        return true;
    }
    return false;
}

juce::String EventMappingEditor::getUniqueName() const
{
    auto* set = getMappingSet();
    return set != nullptr ? set->getName() : juce::String();
}

void EventMappingEditor::itemClicked (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        showContextMenu();
}

void EventMappingEditor::mappingsChanged (EventMappingSet*)
{
    // Every edit of a set is made on the message thread, which tells its listeners.
    JUCE_ASSERT_MESSAGE_THREAD
    rebuild();
}

void EventMappingEditor::languageChanged (pelmora::Localisation&)
{
    rebuild();
    // The field stores the translated text, so it has to be given again in the new language.
    setSearchFieldPrompt();
}

void EventMappingEditor::textEditorTextChanged (juce::TextEditor& field)
{
    searchText = field.getText();
    searchWords.clear();
    // A quoted phrase stays in one token: the text "low pass" gain ends as the two words low pass
    // and gain. Two spaces in a row give an empty word, which isControlShown skips.
    searchWords.addTokens (searchText, " \n\r\t", "\"");
    // JUCE keeps the quotes in a quoted token: a quoted phrase is one word without them.
    for (auto& word : searchWords)
        word = word.unquoted();
    rebuild();
}

void EventMappingEditor::textEditorEscapeKeyPressed (juce::TextEditor& field)
{
    // Passing true makes the field report the change, so textEditorTextChanged empties the words
    // and rebuilds the tree without a filter.
    field.setText ({}, true);
    juce::Component::unfocusAllComponents();
    grabKeyboardFocus();
}

void EventMappingEditor::setSearchFieldPrompt()
{
    searchField->setTextToShowWhenEmpty (TRANS ("Search"), juce::Colour (0xFF555555));
}

//==============================================================================
void EventMappingEditor::rebuild()
{
    // Must be read before clearSubItems deletes the items it describes. It covers only items in
    // the tree now, so groups hidden by a search need openGroups as well.
    const auto openness = treeView->getOpennessState (true);
    // Only groups now in the tree update openGroups; a hidden one keeps its entry. If an open
    // group is hidden by a search, the rebuild that removes it notes its name here, later searches
    // leave the name alone, and the group reopens once it is listed again.
    for (int i = 0; i < getNumSubItems(); ++i)
    {
        const auto* group = getSubItem (i);
        if (group->isOpen())
            openGroups.addIfNotAlreadyThere (group->getUniqueName());
        else
            openGroups.removeString (group->getUniqueName());
    }

    clearSubItems();
    if (auto* set = getMappingSet())
        addGroups (set->getControlCenter());
    if (openness != nullptr)
        treeView->restoreOpennessState (*openness, false);

    // A group that a search hid meanwhile opens again when it comes back.
    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto* group = getSubItem (i); ! group->isOpen() && openGroups.contains (group->getUniqueName()))
            group->setOpen (true);
}

// The order of the calls is the order in the tree. A group is added when at least one of its
// controls passes isControlShown.
void EventMappingEditor::addGroups (ControlCenter& centre)
{
    const auto commands = centre.getCommandsInCategory ("Application");
    if (std::any_of (commands.begin(), commands.end(), [this] (const ControlAddress& a) { return isControlShown (a); }))
        addSubItem (new ApplicationMappingsNode (*this));

    for (const auto& category : centre.getFamilyNames())
        if (! event_mapping_editor::excludedCategories.contains (category))
            addCategoryGroups (centre, category);

    const auto modifiers = centre.getModifierAddresses();
    if (std::any_of (modifiers.begin(), modifiers.end(), [this] (const ControlAddress& a) { return isControlShown (a); }))
        addSubItem (new ModifiersMappingsNode (*this));
}

void EventMappingEditor::addCategoryGroups (ControlCenter& centre, const juce::String& category)
{
    const auto instances = centre.getFamilyNameInstances (category);
    if (instances.empty())
        return;
    // Read once, for the first instance; the loop below reuses the list and rewrites the instance
    // in each address.
    auto addresses = centre.getControlsOfFamily (category, ControlInstance (instances.front()));

    if (instances.size() == 1)
    {
        if (std::any_of (addresses.begin(), addresses.end(), [this] (const ControlAddress& a) { return isControlShown (a); }))
            addSubItem (new DeviceMappingsNode (*this, category, instances.front(), category));
        return;
    }

    for (const auto instance : instances)
        for (auto& address : addresses)
        {
            address.setInstance (ControlInstance (instance));
            if (! isControlShown (address))
                continue;
            auto label = centre.getFamilyInstanceName (address.getFamily(), ControlInstance (instance));
            if (label.isEmpty())
                label = category;
            addSubItem (new DeviceMappingsNode (*this, category, instance, label));
            // One shown control is enough for the instance's group; without this the group would
            // be added once for every shown control.
            break;
        }
}

//==============================================================================
EventMappingEditorTreeView::EventMappingEditorTreeView (EventMappingEditor& owner) : editor (owner)
{
    setRootItemVisible (false);
    setDefaultOpenness (false);
    setIndentSize (indent);
    setRootItem (&editor);
    editor.setLinesDrawnForSubItems (false);
    // Presses on the empty part of the tree reach its content, not the tree.
    getViewport()->getViewedComponent()->addMouseListener (this, false);
}

EventMappingEditorTreeView::~EventMappingEditorTreeView()
{
    if (auto* content = getViewport()->getViewedComponent())
        content->removeMouseListener (this);
    setRootItem (nullptr);
}

void EventMappingEditorTreeView::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        return;
    // The event may come from the scrolled content, but getItemAt counts from the top of the tree
    // view. With the content scrolled by 100, a press at 150 in it is at 50 here.
    const auto local = event.getEventRelativeTo (this);
    // A press on an item is left to Node::itemClicked, so the menu opens once.
    if (getItemAt (local.y) == nullptr)
        editor.showContextMenu();
}
} // namespace control
