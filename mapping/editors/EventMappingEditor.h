#pragma once

#include "control/controllers/ControllerMapping.h"
#include "framework/localisation/Localisation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace control
{
class ControlCenter;
class EventMappingEditorTreeView;

/** The "Mappings" pane of a controller mapping editor: every control the
    controller may drive, grouped by category and instance, with one row per
    control (or group of related controls) that shows its mapped events and the
    buttons to add, change and remove them. A search field under the tree keeps
    only the controls whose description or category holds every word typed; a
    right-click on a user controller's tree offers to clear all its mappings.

    The pane is the tree's root item too. The tree is rebuilt from the control
    catalogue of the mapping's input set whenever the set announces a change, the
    search changes or the interface language changes; the groups that were open
    stay open. Groups build their rows only when opened.

    Built-in controllers are shown read-only: their rows' entries are disabled and
    carry no add, choose or remove buttons, and the context menu does not open.

        EventMappingEditor editor;
        editor.setControllerMapping (mapping);   // shows the mapping's controls

    The controller mapping editor owns it. Message thread only. */
class EventMappingEditor : public juce::Component,
                           public juce::TreeViewItem,
                           public EventMappingSetListener,
                           public pelmora::LocalisationListener,
                           public juce::TextEditor::Listener
{
public:
    /** The pane's colours, indexes into `getColours`. */
    enum ColourIndex
    {
        backgroundColour,
        textColour,
        addColour,
        removeColour,
        chooseColour,
        numColours
    };
    using Colours = std::array<juce::Colour, numColours>;

    /** The menus and the confirmation the pane and its rows show, as one seam so
        that a test answers in place of the user. The program's own (`getStandard`)
        runs JUCE's pop-up menus and alert windows modally. */
    class Dialogs
    {
    public:
        virtual ~Dialogs() = default;
        /** Runs the menu beside the component; the chosen item's id, 0 when dismissed. */
        virtual int showMenu (juce::PopupMenu& menu, juce::Component& target) = 0;
        /** An OK/Cancel box with the question icon (texts already translated); true for OK. */
        virtual bool askOkCancel (const juce::String& title, const juce::String& message, const juce::String& okText,
                                  const juce::String& cancelText) = 0;

        static Dialogs& getStandard();
    };

    // The tree items (defined with the editor's source).
    class Node;
    class MappingsNode;
    class ApplicationMappingsNode;
    class DeviceMappingsNode;
    class ModifiersMappingsNode;
    class MappingNode;
    class SimpleMappingNode;
    class ComplexMappingNode;

    // The rows of the mapping items and their buttons (EventMappingRows.h).
    class MappingRow;
    class SimpleMappingRow;
    class ComplexMappingRow;
    class MappingButton;
    class SimpleMappingChangeButton;
    class SimpleMappingEditButton;
    class SimpleMappingRemoveButton;
    class SimpleMappingCreateButton;
    class ComplexMappingChangeButton;
    class ComplexMappingEditButton;
    class ComplexMappingRemoveButton;
    class ComplexMappingCreateButton;

    static constexpr int searchFieldHeight = 24;

    EventMappingEditor();
    ~EventMappingEditor() override;

    /** Shows another controller mapping (an empty reference shows nothing): the
        pane is enabled only when the mapping has a controller, and read-only
        unless that controller is a user's. */
    void setControllerMapping (core::Ref<ControllerMapping> mapping);
    core::Ref<ControllerMapping> getControllerMapping() const { return controllerMapping; }
    /** The input set of the mapping shown; null when there is none. */
    EventMappingSet* getMappingSet() const noexcept;

    /** Whether the tree lists the control: the set takes it, the catalogue
        describes it as an input that is not hidden, its texts hold every search
        word, and a control offered only for all instances is asked for at "[*]". */
    bool isControlShown (const ControlAddress& address);

    /** Runs the controller mapping's learn window for the control, modally; entry
        -1 adds an entry, another index replaces that entry. */
    void learn (const ControlAddress& address, int entryIndex);

    /** The "Clear All" menu of a user controller, with its confirmation. */
    void showContextMenu();

    bool isReadOnly() const noexcept { return readOnly; }
    const Colours& getColours() const noexcept { return colours; }

    /** The menus and questions come from there from now on (not owned). */
    void setDialogs (Dialogs& dialogsToUse) noexcept { dialogs = &dialogsToUse; }
    Dialogs& getDialogs() const noexcept { return *dialogs; }

    EventMappingEditorTreeView& getTreeView() noexcept { return *treeView; }
    juce::TextEditor& getSearchField() noexcept { return *searchField; }
    const juce::StringArray& getSearchWords() const noexcept { return searchWords; }

    //==============================================================================
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    bool mightContainSubItems() override { return true; }
    /** The mapping set's name: the openness key of the root. */
    juce::String getUniqueName() const override;
    void itemClicked (const juce::MouseEvent& event) override;

    void mappingsChanged (EventMappingSet* set) override;
    void languageChanged (pelmora::Localisation& localisation) override;
    void textEditorTextChanged (juce::TextEditor& field) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& field) override;

private:
    /** Replaces every group from the catalogue, keeping the open ones open (also
        those that a search hid for a while). */
    void rebuild();
    void addGroups (ControlCenter& centre);
    void addCategoryGroups (ControlCenter& centre, const juce::String& category);
    void setSearchFieldPrompt();

    core::Ref<ControllerMapping> controllerMapping;
    EventMappingSet* listenedSet = nullptr;
    std::unique_ptr<EventMappingEditorTreeView> treeView;
    std::unique_ptr<juce::TextEditor> searchField;
    Colours colours;
    bool readOnly = true;
    juce::String searchText;
    juce::StringArray searchWords;
    /** The groups last seen open, kept while a search hides them. */
    juce::StringArray openGroups;
    Dialogs* dialogs;

    JUCE_DECLARE_NON_COPYABLE (EventMappingEditor)
};

/** The tree of a mapping tree editor: the editor is its hidden root, items start
    closed, and a right-button press on the background opens the editor's context
    menu. It takes no drops. Message thread only. */
class EventMappingEditorTreeView : public juce::TreeView
{
public:
    static constexpr int indent = 16;

    explicit EventMappingEditorTreeView (EventMappingEditor& editor);
    ~EventMappingEditorTreeView() override;

    void mouseDown (const juce::MouseEvent& event) override;
    bool isInterestedInFileDrag (const juce::StringArray&) override { return false; }
    bool isInterestedInDragSource (const SourceDetails&) override { return false; }

private:
    EventMappingEditor& editor;

    JUCE_DECLARE_NON_COPYABLE (EventMappingEditorTreeView)
};
} // namespace control
