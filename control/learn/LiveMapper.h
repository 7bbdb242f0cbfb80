#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace mapping
{
class ChipPin;
}

namespace control
{
class ControlCenter;
class LiveMapperWindow;

/** Implemented by a component that supplies the look and feel of the windows
    opened over it. A live mapper asks the component it opens its learn window
    for (the parent) for one, and colours it for learning. */
class LookAndFeelFactory
{
public:
    virtual ~LookAndFeelFactory() = default;
    /** A new look and feel, owned by the caller. */
    virtual std::unique_ptr<juce::LookAndFeel> createLookAndFeel() = 0;
};

/** The base of the live mappers, one per controller kind. A live mapper sits
    between a controller's event source and its mapping set while a learn window
    is open: its input pin takes the controller's events, hands each one to its
    learn engine and passes it on through its output pin. It owns the engine, the
    engine's adapter and the learn window.

    Used by the controller mappings' learn operation, on the message thread:
    create the mapper, `createWindow`, re-route the events through the mapper's
    pins (`LiveMapperRouting`), run the window modally, restore the routing,
    `closeWindow`, delete the mapper. */
class LiveMapper
{
public:
    /** The centre is not owned. */
    explicit LiveMapper (ControlCenter& centre);
    virtual ~LiveMapper();

    /** The pin that receives the controller's events. */
    virtual mapping::ChipPin* getInputPin() = 0;
    /** The pin on which the mapper passes the events on. */
    virtual mapping::ChipPin* getOutputPin() = 0;
    /** Builds the learn window (kept by the mapper), installs the learn look and
        feel and starts the engine. The parent is the component the learn call
        was given; null is allowed. */
    virtual LiveMapperWindow* createWindow (juce::Component* parent) = 0;
    /** Deletes the window. */
    virtual void closeWindow() = 0;

    /** Hooks of the MIDI mappers; nothing here. */
    virtual void setParentComponent (juce::Component*) {}
    virtual void removeConflicts() {}
    virtual void setPreferredPreset (const juce::String&) {}
    /** The learning overlay's hooks (MIDI single-event mapper): the overlay to run
        modally, and the end of learning. */
    virtual void attachOverlay (juce::Component*) {}
    virtual void finish() {}

    ControlCenter& getControlCenter() const noexcept { return controlCenter; }
    /** The learn look and feel; null until a window was coloured. */
    juce::LookAndFeel* getLookAndFeel() const noexcept { return lookAndFeel.get(); }

protected:
    /** On first use asks the parent for a look and feel (a `LookAndFeelFactory`;
        JUCE's default kind when the parent is none), sets the learn colours on it
        and keeps it; then installs it on the window. */
    void applyLookAndFeel (juce::Component& window, juce::Component* parent);

private:
    ControlCenter& controlCenter;
    std::unique_ptr<juce::LookAndFeel> lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE (LiveMapper)
};
} // namespace control
