#pragma once

#include "control/controllers/ControllerMapping.h"
#include "control/controllers/KeyboardEventPool.h"
#include "mapping/circuits/KeyboardEventMappingSet.h"

namespace control
{
/** The computer-keyboard controller mapping: its input set is a
    `KeyboardEventMappingSet`, fed by the mapping's own key-event pool, which the
    main window adds as a key listener; there is no output set.

    The pool pushes under the set's circuit lock, so keys and edits of the set
    never overlap. While a key is learned (`learn`) the pool feeds the learn
    mapper instead, and the set hears the mapper only when the control keeps
    reacting while it is learned.

    Message thread only. */
class KeyboardControllerMapping : public ControllerMapping
{
public:
    /** The centre and the owner (the translator of control texts) are not owned
        and outlive the mapping. */
    KeyboardControllerMapping (ControlCenter& centre, AliasTranslator& owner);
    /** The window must have stopped listening to the pool. */
    ~KeyboardControllerMapping() override;

    int getKind() const override { return keyboard; }

    /** Opens the learn window of the control's keyboard mapping (the event index
        is the position of the key being replaced, -1 for a new one) and runs it
        modally; the keys reach the set again when it closes. */
    void learn (const ControlAddress& address, int eventIndex, juce::Component* parent) override;

    KeyboardEventPool& getKeyEventPool() noexcept { return *pool; }
    KeyboardEventMappingSet& getKeyboardMappings() const noexcept { return *keyboardSet; }

private:
    KeyboardEventMappingSet* const keyboardSet;
    core::Ref<KeyboardEventPool> pool;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardControllerMapping)
};
} // namespace control
