#pragma once

#include "control/controllers/Controller.h"
#include "control/controllers/ControllerKind.h"
#include "foundation/core/Notifier.h"
#include "foundation/core/RefCounted.h"

#include <juce_core/juce_core.h>

namespace control
{
class ControllerMapping;

/** Told when a controller mapping's controller was chosen or dropped. */
class ControllerMappingListener
{
public:
    virtual ~ControllerMappingListener() = default;
    virtual void controllerChanged (ControllerMapping* mapping, core::Ref<Controller> controller) = 0;
};

/** Connects one controller (a computer-keyboard layout or a MIDI device) to
    the control bus. Held by counted references; the control centre keeps a
    table of them by kind.

    Choosing a controller loads its document's mappings into the mapping's
    sets (a document always has both elements, so the new controller's
    mappings replace the old ones); a controller whose document is of another
    kind counts as none, and the sets are emptied.

    Created and used on the message thread. */
class ControllerMapping : public core::RefCounted,
                          public core::Notifier<ControllerMapping, ControllerMappingListener>
{
public:
    /** Controller kinds (ControllerKind); -1 means none. */
    enum Kind
    {
        keyboard = ControllerKind::keyboard,
        midi = ControllerKind::midi
    };

    explicit ControllerMapping (int kind);
    ~ControllerMapping() override;

    /** The controller kind this mapping serves. */
    virtual int getKind() const;

    core::Ref<Controller> getController() const { return controller; }

    /** Makes the controller the current one (an empty reference drops it) and
        loads its mappings; the same controller again changes nothing. Listeners
        are told after the mappings were loaded. */
    void setController (core::Ref<Controller> newController);

protected:
    /** Empties the mapping sets because no usable controller follows (a device
        with feedback is told it shuts down). */
    virtual void clearMappings();
    /** Replaces the sets' mappings by those of the new controller's
        "input-mappings" and "output-mappings" elements (null when absent). */
    virtual void readMappings (const juce::XmlElement* inputMappings, const juce::XmlElement* outputMappings);
    /** Called after a controller was chosen or dropped, before the listeners are told. */
    virtual void propertiesChanged();

private:
    const int kind;
    core::Ref<Controller> controller;

    JUCE_DECLARE_NON_COPYABLE (ControllerMapping)
};
} // namespace control
