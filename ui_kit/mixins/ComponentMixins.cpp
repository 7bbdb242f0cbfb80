/*
 * Keeps a layout state in step with a component's shape, or with its place relative to another
 * component, and calls resized() when that state flips. Each mixin finds its own component through
 * the shared base and registers itself there as a listener. Rocking recomputes on every resize it
 * hears while active; Orientable recomputes only when a reference is set or its orientation
 * changes.
 */
#include "ui_kit/mixins/ComponentMixins.h"

namespace trelm
{
juce::Component* ComponentMixin::getMixinComponent()
{
    // Not in the constructor: the component part may not be built yet there.
    if (! looked)
    {
        component = dynamic_cast<juce::Component*> (this);
        // Only a hit is remembered, so a call that came too early to find the component does not
        // spoil later ones.
        looked = component != nullptr;
    }
    return component;
}

//==============================================================================
void Rocking::setActive (bool on)
{
    if (active == on)
        return;
    active = on;
    auto* c = getMixinComponent();
    if (on)
    {
        setState (computeState());
        if (c != nullptr)
            c->addComponentListener (this);
    }
    else if (c != nullptr)
    {
        c->removeComponentListener (this);
    }
}

void Rocking::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized && active)
        setState (computeState());
}

int Rocking::computeState()
{
    auto* c = getMixinComponent();
    if (c == nullptr)
        return state;
    // Uninverted, 200 x 100 gives 2.0 and state 0, while 100 x 100 gives 1.0 and state 1. A zero
    // height gives infinity and so 0, but 0 x 0 gives NaN, which fails the comparison and so gives
    // 1.
    const float ratio = (float) c->getWidth() / (float) c->getHeight();
    return ratio > 1.0f ? (int) inverted : (int) ! inverted;
}

void Rocking::stateChanged()
{
    if (auto* c = getMixinComponent())
        c->resized();
}

void Rocking::setState (int s)
{
    if (s == state)
        return;
    state = s;
    stateChanged();
}

void Rocking::invert()
{
    if (inverted)
        return;
    // The state is not recomputed here, so isPortrait flips its answer at once and flips back when
    // the next resize updates the state.
    inverted = true;
    stateChanged();
}

//==============================================================================
Orientable::~Orientable()
{
    setReferenceComponent (nullptr);
}

void Orientable::setReferenceComponent (juce::Component* newReference)
{
    if (newReference == reference)
        return;
    auto* old = std::exchange (reference, newReference);
    if (old != nullptr)
        old->removeComponentListener (this);

    auto* own = getMixinComponent();
    if (newReference != nullptr)
    {
        if (own != nullptr)
            own->addComponentListener (this);
        setOrientation (computeOrientation());
        newReference->addComponentListener (this);
    }
    else if (own != nullptr)
    {
        own->removeComponentListener (this);
    }
}

void Orientable::componentBeingDeleted (juce::Component& component)
{
    if (&component != reference)
        return;
    // Its listener list goes with it; only the own component's is left to leave.
    reference = nullptr;
    if (auto* own = getMixinComponent())
        own->removeComponentListener (this);
}

int Orientable::computeOrientation()
{
    auto* own = getMixinComponent();
    if (own == nullptr || reference == nullptr)
        return orientation;
    const auto centreOf = [] (const juce::Component& c) { return c.getScreenX() + c.getWidth() / 2; };
    return centreOf (*own) < centreOf (*reference) ? 1 : 0;
}

void Orientable::setOrientation (int o)
{
    if (o == orientation)
        return;
    orientation = o;
    orientationChanged();
}

void Orientable::orientationChanged()
{
    // With a reference set, a value set by hand does not last: if the centres give 1,
    // setOrientation (0) is put back to 1 here through a nested call. That call computes 1 again,
    // finds no change, and the recursion ends.
    if (reference != nullptr)
        setOrientation (computeOrientation());
    if (auto* c = getMixinComponent())
        c->resized();
}
} // namespace trelm
