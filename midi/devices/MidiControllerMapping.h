#pragma once

#include "control/controllers/ControllerMapping.h"
#include "mapping/core/Chip.h"
#include "mapping/core/Pins.h"
#include "midi/devices/MidiEventMappingSet.h"
#include "midi/devices/MidiEventQueue.h"
#include "midi/devices/MidiMessageInvoker.h"
#include "midi/devices/MidiOutMappingSet.h"

#include <functional>
#include <memory>
#include <set>

namespace control
{
class ControlCenter;
class LiveMapper;
} // namespace control

namespace midi
{
/** "outEnabledPin" follows "outEnablingPin" and "pluggedPin": MIDI goes out only while the
    output set is enabled and the input device is plugged. Message thread. */
class MidiOutputEnabler : public mapping::Chip
{
public:
    MidiOutputEnabler();
    void inputChanged (mapping::ChipPin* pin) override;

    mapping::LogicPin* const outEnablingPin;
    mapping::LogicPin* const pluggedPin;
    mapping::LogicPin* const outEnabledPin;
};

/** Passes the output device's name and enabling on, and has the control centre publish
    every state again whenever either changes while the output is on, so the controller's
    lights match the program at once. Message thread; it passes them on under its circuit
    lock, which the controller mapping shares with the output set. */
class ControlStateBroadcaster : public mapping::Chip
{
public:
    explicit ControlStateBroadcaster (control::ControlCenter& centre);
    void inputChanged (mapping::ChipPin* pin) override;

    mapping::StringPin* const deviceNameInput;
    mapping::LogicPin* const enablingInput;
    mapping::StringPin* const deviceNameOutput;
    mapping::LogicPin* const enablingOutput;

private:
    control::ControlCenter& centre;
};

/** One MIDI controller bound to the running program: its input device feeds an event
    queue, whose events run through the input mapping set's preset circuits to control
    commands; control states come back through the output mapping set and the message
    invoker to its output device.

        queue "output" -> input set "input"
        queue "plugState" -> enabler "pluggedPin";  output set "enabledPin" -> enabler "outEnablingPin"
        enabler "outEnabledPin" -> invoker "enablingPin";  output set "output" -> invoker "midiBuffer"
        broadcaster "midiOutputDeviceNameOutput" -> invoker "midiOutput"
        broadcaster "midiOutputEnablingOutputPin" -> output set "enablingInput"

    The queue and the input set share one circuit lock, so events (the device's thread),
    chip timers and learn rewiring (message thread) never run in the circuit at once.

    The broadcaster shares the output set's circuit lock: the state thread's states
    (`controlStateChanged`) and the message thread's switching of the output meet in the
    output set only under it.

    Threads: built, changed and destroyed on the message thread; `controlStateChanged` on
    the control centre's state thread, under the output set's circuit lock (the invoker
    guards itself); events on the device's thread. */
class MidiControllerMapping : public control::ControllerMapping,
                              private mapping::ChipPinListener
{
public:
    /** The live mapper that learn mode puts between the queue and the input set: made by
        the MIDI learn windows for the set, the control's mapping and the caller's integer
        (-1 for the overlay). */
    using LiveMapperFactory = std::function<std::unique_ptr<control::LiveMapper> (
        MidiEventMappingSet& set, const control::EventMapping& mapping, int parameter, bool sequence)>;

    /** The centre and the translator are not owned and outlive the mapping. */
    MidiControllerMapping (control::ControlCenter& centre, control::AliasTranslator& translator);
    ~MidiControllerMapping() override;

    int getKind() const override { return midi; }
    /** Learns the control in its window, modally (the event index is the caller's integer). */
    void learn (const control::ControlAddress& address, int eventIndex, juce::Component* parent) override;
    void learnSequence (const control::ControlAddress& address, int parameter, juce::Component* parent);
    /** Learns the control over the engine's learning overlay, which the mapper runs modally
        until an event is taken; the hint names the preset to map it with. */
    void learnOnOverlay (const control::ControlAddress& address, juce::Component* overlay, const juce::String& presetHint);
    /** Installed once by the MIDI learn windows; without one learn mode does nothing. */
    static void setLiveMapperFactory (LiveMapperFactory factory);

    /** Rebuilds the modifier events, follows the document's "HiRes", hands the pairs to
        the input and has every state published again. */
    void propertiesChanged() override;
    /** Feeds the output set (the control centre's state thread). */
    void controlStateChanged (const control::ControlState& state) override;
    void mappingsChanged (control::EventMappingSet* set) override;
    /** The output set's automatic feedback follows the input set's mirror list. */
    void updateOutputFromInput() override;

    /** Hands the input set's 14-bit pairs to the input while it is open. */
    void updateInputPairs();

    mapping::StringPin* getDeviceNamePin() const noexcept { return queue->getDeviceNamePin(); }
    mapping::LogicPin* getEnablingInputPin() const noexcept { return queue->getEnablingInputPin(); }
    mapping::LogicPin* getHiResPin() const noexcept { return queue->getHiResPin(); }
    mapping::LogicPin* getPlugStatePin() const noexcept { return queue->getPlugStatePin(); }
    MidiEventPin* getEventOutputPin() const noexcept { return queue->getEventOutputPin(); }
    bool isPlugged() const noexcept { return queue->isPlugged(); }
    void setUnplugged() { queue->setUnplugged(); }
    mapping::StringPin* getOutputDeviceNamePin() const noexcept { return broadcaster->deviceNameInput; }
    mapping::LogicPin* getOutputEnablingPin() const noexcept { return broadcaster->enablingInput; }
    mapping::TriggerPin* getNoTakeOverPin() const noexcept { return inputSet.getNoTakeOverPin(); }
    mapping::TriggerPin* getAllTakeOverPin() const noexcept { return inputSet.getAllTakeOverPin(); }
    bool hasOpenOutput() const { return invoker != nullptr && invoker->hasOpenOutput(); }

    MidiEventQueue& getEventQueue() noexcept { return *queue; }
    MidiEventMappingSet& getMidiInputMappings() noexcept { return inputSet; }
    MidiOutMappingSet& getMidiOutputMappings() noexcept { return outputSet; }
    MidiMessageInvoker& getMessageInvoker() noexcept { return *invoker; }

private:
    void pinChanged (mapping::ChipPin* pin) override;
    void rebuild();
    void runLearn (const control::ControlAddress& address, int parameter, bool sequence, juce::Component* parentOrOverlay,
                   const juce::String& text, bool onOverlay);

    control::ControlCenter& centre;
    MidiEventMappingSet& inputSet;
    MidiOutMappingSet& outputSet;
    core::Ref<MidiOutputEnabler> enabler;
    core::Ref<ControlStateBroadcaster> broadcaster;
    core::Ref<MidiEventQueue> queue;
    core::Ref<MidiMessageInvoker> invoker;
    // The modifiers this controller mapped at the last rebuild (message thread).
    std::set<control::ControlAddress> mappedModifiers;

    JUCE_DECLARE_NON_COPYABLE (MidiControllerMapping)
};
} // namespace midi
