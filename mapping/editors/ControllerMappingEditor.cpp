/*
 * Shows a mapping's controller list beside the tree of its controls and keeps the selected row and
 * the mapping's controller in step. A selection change arrives as a change message and is written
 * to the mapping; a controllerChanged from the mapping selects the row and refreshes the tree. The
 * circle ends because selecting the row that is already selected changes nothing. Frames own the
 * two editors, so the plain pointers to them are good only as long as the frames live.
 */
#include "mapping/editors/ControllerMappingEditor.h"

namespace control
{
ControllersEditor::ControllersEditor (ControllerListBase& list)
    : model (std::make_unique<ControllerListBoxModel> (list)),
      listBox (std::make_unique<ControllerListBox> (list, *model)),
      toolbar (std::make_unique<ControllerToolbar> (list, *model, *listBox))
{
    addAndMakeVisible (*listBox);
    addAndMakeVisible (*toolbar);
    column.setMargins (0, 0);
    column.setSpacing (4, 4);
    // The toolbar keeps its 50 pixels and the list takes the rest.
    column.addStretchingComponent (listBox.get());
    column.addComponent (toolbar.get(), toolbarHeight);
}

ControllersEditor::~ControllersEditor()
{
    // The toolbar and the list box refer to the model: it goes last.
    column.clear();
    toolbar.reset();
    listBox.reset();
    model.reset();
}

void ControllersEditor::resized()
{
    column.layOut (getLocalBounds());
}

//==============================================================================
ControllerMappingEditor::ControllerMappingEditor (ControllerListBase& list)
{
    treeEditor = new EventMappingEditor();
    mappingsFrame = std::make_unique<kelt::Frame> (treeEditor, TRANS ("Mappings"), kelt::Frame::kitBorder());
    addAndMakeVisible (*mappingsFrame);

    controllers = new ControllersEditor (list);
    controllerFrame = std::make_unique<kelt::Frame> (controllers, TRANS ("Controller"), kelt::Frame::kitBorder());
    addAndMakeVisible (*controllerFrame);

    row.setMargins (0, 0);
    row.setSpacing (0, 0);
    row.addComponent (controllerFrame.get(), controllerColumnWidth);
    row.addStretchingComponent (mappingsFrame.get());

    controllers->getListBox().addChangeListener (this);
}

ControllerMappingEditor::~ControllerMappingEditor()
{
    // The list box lives inside controllerFrame, so this must run before that frame goes.
    controllers->getListBox().removeChangeListener (this);
    if (mapping != nullptr)
        mapping->removeListener (this);
    row.clear();
    // The toolbar's buttons leave the mapping's listeners as they go.
    controllerFrame.reset();
    mappingsFrame.reset();
    mapping = nullptr;
}

bool ControllerMappingEditor::edit (const core::Ref<ControllerMapping>& newMapping)
{
    if (mapping != nullptr)
        mapping->removeListener (this);
    mapping = newMapping;
    if (mapping != nullptr)
    {
        // A mapping without a controller leaves the list's selection as it is.
        if (auto controller = mapping->getController())
            controllers->getListBox().selectController (controller);
        mapping->addListener (this);
    }
    // Runs for an empty mapping too, so that tree and toolbar let go of the old one.
    treeEditor->setControllerMapping (mapping);
    controllers->getToolbar().setControllerMapping (mapping);
    return true;
}

void ControllerMappingEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (mapping == nullptr)
        return;
    // The selection's change arrives after the list box posted it: the mapping is the one edited now.
    mapping->setMode (controllers->getModel().wasRowClicked() ? 1 : 0);
    mapping->setController (controllers->getListBox().getSelectedController());
}

void ControllerMappingEditor::controllerChanged (ControllerMapping*, core::Ref<Controller> controller)
{
    controllers->getListBox().selectController (controller);
    // The same mapping is handed over again, because its controller is what changed.
    treeEditor->setControllerMapping (mapping);
}

void ControllerMappingEditor::languageChanged (pelmora::Localisation&)
{
    // The titles were translated when they were set, so a new language needs them set again.
    mappingsFrame->setTitle (TRANS ("Mappings"));
    controllerFrame->setTitle (TRANS ("Controller"));
}

void ControllerMappingEditor::resized()
{
    row.layOut (getLocalBounds());
}
} // namespace control
