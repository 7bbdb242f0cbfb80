#pragma once

#include "control/addresses/ControlAddress.h"
#include "control/controllers/ControllerMapping.h"
#include "control/controllers/KeyboardEventPool.h"

#include <vector>

namespace control
{
/** The computer-keyboard controller mapping: owns the key-event pool that the
    main window adds as a key listener, and the key presses assigned to
    control addresses (the control centre's menus show them as shortcuts).

    Message thread only. */
class KeyboardControllerMapping : public ControllerMapping
{
public:
    KeyboardControllerMapping();
    ~KeyboardControllerMapping() override;

    KeyboardEventPool& getKeyEventPool() noexcept { return pool; }

    /** Assigns a key press to a control; one key press may drive several
        controls and one control may have several key presses. Assigning the
        same pair again changes nothing. */
    void addKeyMapping (const juce::KeyPress& key, const ControlAddress& target);

    /** The key presses assigned to the address, in the order they were added. */
    juce::Array<juce::KeyPress> getKeyPressesFor (const ControlAddress& target) const;

private:
    struct KeyMapping
    {
        juce::KeyPress key;
        ControlAddress target;
    };

    KeyboardEventPool pool;
    std::vector<KeyMapping> keyMappings;
};
} // namespace control
