#pragma once

#include "control/controllers/ControllerMapping.h"
#include "foundation/core/Editor.h"
#include "framework/localisation/Localisation.h"
#include "mapping/editors/ControllerListBox.h"
#include "mapping/editors/EventMappingEditor.h"
#include "mapping/editors/ControllerToolbar.h"
#include "ui_kit/layout/Frame.h"
#include "ui_kit/layout/LayoutManager.h"

#include <memory>

namespace control
{
/** The left column of the controller mapping editor: the controller list with
    the toolbar under it. Owns the list box, its model and the toolbar. */
class ControllersEditor : public juce::Component
{
public:
    static constexpr int toolbarHeight = 50;

    explicit ControllersEditor (ControllerListBase& list);
    ~ControllersEditor() override;

    ControllerListBoxModel& getModel() noexcept { return *model; }
    ControllerListBox& getListBox() noexcept { return *listBox; }
    ControllerToolbar& getToolbar() noexcept { return *toolbar; }

    void resized() override;

private:
    // Declared in the order of making: the list box needs the model, the toolbar both.
    std::unique_ptr<ControllerListBoxModel> model;
    std::unique_ptr<ControllerListBox> listBox;
    std::unique_ptr<ControllerToolbar> toolbar;
    kelt::VerticalLayoutManager column;

    JUCE_DECLARE_NON_COPYABLE (ControllersEditor)
};

/** Edits one controller mapping on a settings page (keyboard or MIDI): under
    "Controller", the list of the device kind's controllers with the toolbar;
    under "Mappings", the tree of the mapping's controls.

    The list's selection and the mapping's controller follow each other: a row
    the user chooses becomes the mapping's controller (with the mapping told
    that the user chose it), and a controller the mapping takes by other means
    is selected in the list, and the tree shows the new controller's mappings.
    The editor listens to the mapping it edits, and only to that one. The list
    outlives the editor.

        auto editor = std::make_unique<control::ControllerMappingEditor> (KeyboardControllerList::getInstance());
        editor->edit (mapping);

    Message thread only. */
class ControllerMappingEditor : public core::Editor<ControllerMapping, ControllerMappingListener, juce::Component>,
                                private juce::ChangeListener,
                                private pelmora::LocalisationListener
{
public:
    static constexpr int controllerColumnWidth = 280;

    explicit ControllerMappingEditor (ControllerListBase& list);
    ~ControllerMappingEditor() override;

    /** Edits the mapping (an empty reference edits none: the list keeps its
        selection and the tree and toolbar are handed no mapping). True. */
    virtual bool edit (const core::Ref<ControllerMapping>& mapping);
    void clear() { edit ({}); }
    void attach (const core::Ref<ControllerMapping>& mapping) override { edit (mapping); }

    const core::Ref<ControllerMapping>& getControllerMapping() const noexcept { return mapping; }

    ControllersEditor& getControllersEditor() noexcept { return *controllers; }
    EventMappingEditor& getTreeEditor() noexcept { return *treeEditor; }
    kelt::Frame& getControllerFrame() noexcept { return *controllerFrame; }
    kelt::Frame& getMappingsFrame() noexcept { return *mappingsFrame; }

    void controllerChanged (ControllerMapping* changed, core::Ref<Controller> controller) override;
    void resized() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void languageChanged (pelmora::Localisation&) override;

    // The frames own their content: the tree editor and the controllers editor.
    EventMappingEditor* treeEditor = nullptr;
    ControllersEditor* controllers = nullptr;
    std::unique_ptr<kelt::Frame> mappingsFrame;
    std::unique_ptr<kelt::Frame> controllerFrame;
    kelt::HorizontalLayoutManager row;
    core::Ref<ControllerMapping> mapping;

    JUCE_DECLARE_NON_COPYABLE (ControllerMappingEditor)
};
} // namespace control
