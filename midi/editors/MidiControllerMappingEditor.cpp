/*
 * Ties one controller mapping to its editor: a status row and take-over triggers in two frames,
 * above the generic mapping editor. `setMapping` lets go of the old mapping, then connects the
 * chips' pins to the new one and copies its present states into the status row. After that the
 * pins carry changes by themselves, while the listener callbacks refresh what depends on the
 * controller or on the hi-res pin. The destructor undoes the wiring before it takes the components
 * apart.
 */
#include "midi/editors/MidiControllerMappingEditor.h"

#include "control/controllers/Controller.h"
#include "midi/devices/MidiControllerList.h"

#include <utility>

namespace midi
{
namespace
{
// Creates a list in `ownList` only while no MIDI list exists. The generic editor is given a
// reference, so `ownList` is declared before it in the class: it is ready when this runs and is
// destroyed later.
control::ControllerListBase& listFor (std::unique_ptr<control::ControllerList>& ownList)
{
    if (auto* list = MidiControllerList::getInstanceWithoutCreating())
        return *list;
    ownList = std::make_unique<control::ControllerList>();
    return *ownList;
}
} // namespace

MidiControllerMappingEditor::MidiControllerMappingEditor()
    : status (new MidiControllerStatus()),
      triggers (new MidiControllerTakeOverTriggers()),
      generic (std::make_unique<control::ControllerMappingEditor> (listFor (ownList))),
      column (std::make_unique<kelt::VerticalLayoutManager>()),
      row (new kelt::HorizontalLayoutManager())
{
    addAndMakeVisible (*generic);

    deviceFrame = std::make_unique<kelt::Frame> (&status->getComponent(), TRANS ("Device"), kelt::Frame::kitBorder());
    takeOverFrame = std::make_unique<kelt::Frame> (&triggers->getComponent(), TRANS ("Take-Over Batch"), kelt::Frame::kitBorder());
    addAndMakeVisible (*deviceFrame);
    addAndMakeVisible (*takeOverFrame);

    column->addManager (row, rowHeight);
    column->addStretchingComponent (generic.get());
}

// The order matters: the pins are disconnected while both ends exist, and the layout managers go
// before the frames and the editor they point to. `row` is only a borrowed pointer, so it is
// dropped before its owner, the column.
MidiControllerMappingEditor::~MidiControllerMappingEditor()
{
    if (mapping != nullptr)
    {
        mapping->removeListener (this);
        wire (false);
    }
    generic->clear();

    row = nullptr;
    column->clear();
    column.reset();

    deviceFrame->removeChildComponent (&status->getComponent());
    takeOverFrame->removeChildComponent (&triggers->getComponent());
    deviceFrame.reset();
    takeOverFrame.reset();
    generic.reset();
    mapping = nullptr;
}

void MidiControllerMappingEditor::setMapping (const core::Ref<MidiControllerMapping>& newMapping)
{
    // Must come before the assignment below, because `wire` works on whatever `mapping` holds.
    if (mapping != nullptr)
    {
        mapping->removeListener (this);
        wire (false);
    }

    mapping = newMapping;
    if (mapping == nullptr)
    {
        generic->clear();
        return;
    }

    mapping->addListener (this);
    status->setDeviceName (mapping->getDeviceNamePin()->getValue());
    wire (true);
    status->getPluggedPin()->setValue (mapping->getPlugStatePin()->getValue());
    giveStates();
    generic->edit (mapping);
}

// Connecting and disconnecting use the same table of source and destination, so a link added here
// is also undone. `mapping` must not be null.
void MidiControllerMappingEditor::wire (bool connect)
{
    const std::pair<mapping::ChipPin*, mapping::ChipPin*> links[] = {
        { status->getEnableMidiInPin(), mapping->getEnablingInputPin() },
        { status->getEnableMidiOutPin(), mapping->getOutputEnablingPin() },
        { status->getEnableHiResMidiPin(), mapping->getHiResPin() },
        { mapping->getPlugStatePin(), status->getPluggedPin() },
        { triggers->getNoTakeOverPin(), mapping->getNoTakeOverPin() },
        { triggers->getAllTakeOverPin(), mapping->getAllTakeOverPin() },
    };
    for (const auto& [source, destination] : links)
    {
        if (connect)
            source->connect (destination);
        else
            source->disconnect (destination);
    }

    if (connect)
        mapping->getHiResPin()->addListener (this);
    else
        mapping->getHiResPin()->removeListener (this);
}

// Without a mapping or a controller the answer is true, so the status is treated as for a built-in
// controller.
bool MidiControllerMappingEditor::isBuiltIn() const
{
    const auto controller = mapping != nullptr ? mapping->getController() : nullptr;
    return controller == nullptr || controller->isBuiltin();
}

void MidiControllerMappingEditor::giveStates()
{
    status->setStates (mapping->getEnablingInputPin()->getValue(), mapping->getOutputEnablingPin()->getValue(),
                       mapping->getHiResPin()->getValue(), isBuiltIn());
}

void MidiControllerMappingEditor::controllerChanged (control::ControllerMapping*, core::Ref<control::Controller>)
{
    if (mapping == nullptr)
        return;
    giveStates();
    triggers->setLocked (isBuiltIn());
}

void MidiControllerMappingEditor::pinChanged (mapping::ChipPin* pin)
{
    if (mapping != nullptr && pin == mapping->getHiResPin())
        status->getHiResFeedbackPin()->setValue (mapping->getHiResPin()->getValue());
}

void MidiControllerMappingEditor::languageChanged (pelmora::Localisation&)
{
    deviceFrame->setTitle (TRANS ("Device"));
    // After a change of language the second frame reads "Take-Over" only.
    takeOverFrame->setTitle (TRANS ("Take-Over"));
}

void MidiControllerMappingEditor::resized()
{
    // The row is refilled at every resize because the device frame's width is fixed when it is
    // added. Multiplying before dividing keeps the integer fraction: 480 * 31 / 48 is 310, and the
    // take-over frame gets the remaining 170.
    row->clear();
    row->addComponent (deviceFrame.get(), getWidth() * 31 / 48);
    row->addStretchingComponent (takeOverFrame.get());
    column->layOut ({ 0, 0, getWidth(), getHeight() });
}
} // namespace midi
