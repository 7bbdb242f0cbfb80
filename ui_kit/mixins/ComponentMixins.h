#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace trelm
{
/** The shared virtual base of the component mixins: reaches the juce::Component
    that the mixin is part of (found by a run-time cast on first use, then
    remembered). Message thread only. */
class ComponentMixin
{
public:
    virtual ~ComponentMixin() = default;

    /** The component this mixin is part of; null when it is not part of one. */
    juce::Component* getMixinComponent();

private:
    juce::Component* component = nullptr;
    bool looked = false;
};

/** Tracks whether its component is wider than tall and has it lay itself out
    again when that changes. Inactive until setActive (true); a Rocking lives
    as long as its component, or is switched off before it goes. */
class Rocking : public juce::ComponentListener,
                public virtual ComponentMixin
{
public:
    void setActive (bool on);
    bool isActive() const noexcept { return active; }

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    /** Uninverted: 1 when the component is not wider than tall, else 0. */
    virtual int computeState();
    /** Called after the state changed; lays the component out again. */
    virtual void stateChanged();

    void setState (int s);
    int getState() const noexcept { return state; }
    void invert();
    bool isInverted() const noexcept { return inverted; }
    bool isPortraitUninverted() const noexcept { return state == 1 && ! inverted; }
    bool isPortrait() const noexcept { return (state == 1) != inverted; }

private:
    bool active = false;
    bool inverted = false;
    int state = 0;
};

/** Tracks on which side of a reference component its component lies: 1 when
    its horizontal centre on screen is left of the reference's, else 0. A
    reference deleted first is let go, as if cleared. */
class Orientable : public juce::ComponentListener,
                   public virtual ComponentMixin
{
public:
    ~Orientable() override;

    void setReferenceComponent (juce::Component* newReference);
    juce::Component* getReferenceComponent() const noexcept { return reference; }

    void componentBeingDeleted (juce::Component& component) override;

    int computeOrientation();
    void setOrientation (int o);
    int getOrientation() const noexcept { return orientation; }
    bool isOrientation0() const noexcept { return orientation == 0; }
    bool isOrientation1() const noexcept { return orientation == 1; }

    /** Called after the orientation changed: re-evaluates it against the
        reference, then lays the component out again. */
    virtual void orientationChanged();

private:
    int orientation = 1;
    juce::Component* reference = nullptr;
};
} // namespace trelm
