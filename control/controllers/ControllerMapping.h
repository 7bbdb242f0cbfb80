#pragma once

#include "foundation/core/RefCounted.h"

#include <juce_core/juce_core.h>

namespace control
{
/** Connects one controller (a computer-keyboard layout or a MIDI device) to
    the control bus. Held by counted references; the control centre keeps a
    table of them by kind. Created and used on the message thread. */
class ControllerMapping : public core::RefCounted
{
public:
    /** Controller kinds; -1 means none. */
    enum Kind
    {
        keyboard = 0,
        midi = 1
    };

    explicit ControllerMapping (int kind);
    ~ControllerMapping() override;

    /** The controller kind this mapping serves. */
    virtual int getKind() const;

private:
    const int kind;

    JUCE_DECLARE_NON_COPYABLE (ControllerMapping)
};
} // namespace control
