#pragma once

#include "control/controllers/ControllerList.h"
#include "control/controllers/ControllerMapping.h"
#include "foundation/core/Editor.h"
#include "framework/localisation/Localisation.h"
#include "mapping/core/Chip.h"
#include "mapping/editors/ControllerMappingEditor.h"
#include "midi/devices/MidiControllerMapping.h"
#include "midi/devices/MidiControllerStatus.h"
#include "midi/devices/MidiControllerTakeOverTriggers.h"
#include "ui_kit/layout/Frame.h"
#include "ui_kit/layout/LayoutManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace midi
{
/** The editor of one MIDI controller's mapping, one per tab of the MIDI page: a row of
    two frames, "Device" around the controller's status and "Take-Over Batch" around its
    take-over triggers, over the generic controller mapping editor, which lists the MIDI
    controller documents and the mapping's controls.

    `setMapping` wires the two rows to the mapping's pins:

        status "enableMidiIn" -> queue "enablingInput"
        status "enableMidiOut" -> broadcaster "midiOutputEnablingInputPin"
        status "enableHiResMidi" -> queue "hiResPin"
        queue "plugState" -> status "plugged"
        triggers "noTakeOver"/"allTakeOver" -> input set "noTakeOver"/"allTakeOver"

    and feeds the queue's "hiResPin" back into the status's "hiResPinFeedback". The editor
    is made for one mapping, handed over once; it unwires itself when it goes.

        auto* editor = new midi::MidiControllerMappingEditor();
        editor->setMapping (mapping);

    Message thread only: the pins it wires change on the device's thread only for events,
    and it reacts only to "hiResPin", which the message thread sets. */
class MidiControllerMappingEditor : public core::Editor<MidiControllerMapping, mapping::ChipPinListener, juce::Component>,
                                    public pelmora::LocalisationListener,
                                    public control::ControllerMappingListener
{
public:
    static constexpr int rowHeight = 60;

    MidiControllerMappingEditor();
    ~MidiControllerMappingEditor() override;

    /** Binds the editor to the mapping (see the class comment). Given no mapping, the
        editor only lets go of the one it had. */
    void setMapping (const core::Ref<MidiControllerMapping>& mapping);
    void clearMapping() { setMapping ({}); }
    void attach (const core::Ref<MidiControllerMapping>& mapping) override { setMapping (mapping); }
    const core::Ref<MidiControllerMapping>& getMapping() const noexcept { return mapping; }

    void pinChanged (mapping::ChipPin* pin) override;
    void languageChanged (pelmora::Localisation& localisation) override;
    void controllerChanged (control::ControllerMapping* changed, core::Ref<control::Controller> controller) override;
    void resized() override;

    MidiControllerStatus& getStatus() noexcept { return *status; }
    MidiControllerTakeOverTriggers& getTakeOverTriggers() noexcept { return *triggers; }
    control::ControllerMappingEditor& getGenericEditor() noexcept { return *generic; }
    kelt::Frame& getDeviceFrame() noexcept { return *deviceFrame; }
    kelt::Frame& getTakeOverFrame() noexcept { return *takeOverFrame; }

private:
    bool isBuiltIn() const;
    void giveStates();
    void wire (bool connect);

    // The generic editor needs a list before the program has made the MIDI one.
    std::unique_ptr<control::ControllerList> ownList;
    core::Ref<MidiControllerStatus> status;
    core::Ref<MidiControllerTakeOverTriggers> triggers;
    std::unique_ptr<control::ControllerMappingEditor> generic;
    // The column owns the row.
    std::unique_ptr<kelt::VerticalLayoutManager> column;
    kelt::HorizontalLayoutManager* row = nullptr;
    // The frames would delete the rows they show, which belong to the chips: the rows are
    // taken out before the frames go.
    std::unique_ptr<kelt::Frame> deviceFrame, takeOverFrame;
    core::Ref<MidiControllerMapping> mapping;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiControllerMappingEditor)
};
} // namespace midi
