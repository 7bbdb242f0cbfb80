#pragma once

#include "control/controllers/Controller.h"
#include "control/controllers/ControllerKind.h"
#include "control/mappings/EventMappingSet.h"
#include "control/mappings/OutputMappingSet.h"
#include "foundation/core/Notifier.h"
#include "foundation/core/RefCounted.h"

#include <juce_events/juce_events.h>

#include <cstdint>

namespace juce
{
class Component;
}

namespace control
{
class AliasTranslator;
class ControlState;
class ControllerMapping;

/** Told when a controller mapping's controller was chosen or dropped. */
class ControllerMappingListener
{
public:
    virtual ~ControllerMappingListener() = default;
    virtual void controllerChanged (ControllerMapping* mapping, core::Ref<Controller> controller) = 0;
};

/** Connects one controller (a computer-keyboard layout or a MIDI device) to the
    control bus: owns the controller's input mapping set (events to commands) and,
    for controllers with feedback, its output mapping set (states to messages).

    Choosing a controller (`setController`) loads both sets from its document;
    each later change of the input mappings is written back into the document
    from the message loop (the document then saves itself a second later). The
    owner given to the constructor translates between control texts and
    addresses in every read, write and resolve of the sets (the program's alias
    registry).

    Nothing of one controller survives a change to another: the sets are emptied
    before the new document is read, so a document that lacks an element, or
    whose element a set refuses, leaves that set empty rather than holding the
    previous controller's mappings; and an input change still waiting to be
    written back goes to the controller it was made for before the switch. An
    element a set refused is never written over: it stays in the document as it
    was read, whatever is edited meanwhile (what a set reads but does not take,
    it writes back itself).

    Held by counted references; the control centre keeps a table of them by
    kind. Message thread only (the sets' events arrive on their own threads and
    are kept apart from the edits here by the sets' circuit locks). */
class ControllerMapping : public core::RefCounted,
                          public core::Notifier<ControllerMapping, ControllerMappingListener>,
                          public EventMappingSetListener,
                          private juce::AsyncUpdater
{
public:
    /** Controller kinds (ControllerKind). */
    enum Kind
    {
        keyboard = ControllerKind::keyboard,
        midi = ControllerKind::midi
    };

    /** Keeps both sets (the output set may be null) for the mapping's whole life
        and listens to the input set. The owner is not owned and outlives the
        mapping. */
    ControllerMapping (core::Ref<EventMappingSet> inputSet, core::Ref<OutputMappingSet> outputSet, AliasTranslator& owner);
    ~ControllerMapping() override;

    /** Runs the learn window for one control, modally. */
    virtual void learn (const ControlAddress& address, int eventIndex, juce::Component* parent) = 0;
    /** The controller kind this mapping serves. */
    virtual int getKind() const = 0;
    /** Called after a controller was chosen or dropped, before the listeners are
        told; nothing here. */
    virtual void propertiesChanged();
    /** A control state for the controller's feedback; nothing here. */
    virtual void controlStateChanged (const ControlState& state);
    /** Brings the output set in line with the input set's mappings, just before the
        output set is written back; here `updateFromInputMappings` with the input
        set's table. A controller kind whose sets share more than the table (MIDI's
        automatic feedback) hands that over instead. */
    virtual void updateOutputFromInput();

    core::Ref<Controller> getController() const { return controller; }
    EventMappingSet* getInputMappings() const noexcept { return inputSet.get(); }
    OutputMappingSet* getOutputMappings() const noexcept { return outputSet.get(); }
    AliasTranslator& getOwner() const noexcept { return owner; }

    /** Makes the controller the current one (an empty reference drops it) and
        loads its mappings; the same controller again changes nothing. A
        controller whose document is of another kind counts as none: the sets are
        emptied (a device with feedback is told it shuts down). Listeners are told
        after the sets were loaded. */
    void setController (core::Ref<Controller> newController);

    /** Lets the sets turn the control texts they could not read yet into
        addresses; only while a controller is set. No write-back follows. */
    void resolveMappings (int32_t stamp);

    /** While non-zero, the MIDI set-up keeps the controller chosen for this
        mapping instead of the one matching its device's name. */
    void setMode (int newMode) noexcept { mode = newMode; }
    uint8_t getMode() const noexcept { return (uint8_t) mode; }

    /** The input set changed: its mappings are written back from the message loop. */
    void mappingsChanged (EventMappingSet* set) override;

private:
    /** The controller's document when it is a mappings document of this kind. */
    XmlControllerDocument* getUsableDocument() const;
    void loadSets (const XmlControllerDocument& document);
    void emptySets();
    void handleAsyncUpdate() override;

    /** Stops listening to the input set while it is loaded, so a load writes
        nothing back. */
    struct QuietInput
    {
        explicit QuietInput (ControllerMapping& m) : mapping (m) { mapping.inputSet->removeListener (&mapping); }
        ~QuietInput() { mapping.inputSet->addListener (&mapping); }
        ControllerMapping& mapping;
    };

    core::Ref<Controller> controller;
    const core::Ref<EventMappingSet> inputSet;
    const core::Ref<OutputMappingSet> outputSet;
    AliasTranslator& owner;
    int mode = 0;
    /** The current document's element that the set refused; left as it is. */
    bool inputRefused = false;
    bool outputRefused = false;

    JUCE_DECLARE_NON_COPYABLE (ControllerMapping)
};
} // namespace control
