#pragma once

#include "foundation/core/Notifier.h"
#include "foundation/trelm/Direction.h"
#include "foundation/trelm/SurfaceStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace trelm
{
/** Something that can be named, described and drawn as a small picture of
    itself (by the program's layout debugging and help overlays). */
class Anchorable
{
public:
    virtual ~Anchorable() = default;
    virtual void getAnchorName (juce::String& name) const = 0;
    virtual void getAnchorDescription (juce::String& description) const = 0;
    /** Draws the element into the area; state is a button-like state 0 to 3
        that image anchorables draw, others ignore it. */
    virtual void drawAnchor (juce::Graphics& g, juce::Rectangle<float> area, int state) = 0;
};

/** An anchorable that draws one of its own four images for a button-like state. */
class ImageAnchorable : public virtual Anchorable
{
public:
    /** Takes the list over (the old one is deleted); null removes it. */
    void setImages (std::unique_ptr<juce::Array<juce::Image>> newImages) { images = std::move (newImages); }

    /** State 0 to 3 draws that image scaled to fit, proportions kept, centred;
        any other state, or no list, draws nothing. */
    void drawAnchor (juce::Graphics& g, juce::Rectangle<float> area, int state) override;

    /** 0 none, 1 on alone, 2 over or down while off, 3 over or down while on. */
    static int stateIndex (bool mouseOver, bool buttonDown, bool on) noexcept;

private:
    std::unique_ptr<juce::Array<juce::Image>> images;
};

class Surface;

/** Hears a surface's style and orientation changes. Default bodies do nothing. */
class SurfaceListener
{
public:
    virtual ~SurfaceListener() = default;
    virtual void surfaceStyleChanged (Surface*, const SurfaceStyle&) {}
    virtual void surfaceOrientationChanged (Surface*, Direction) {}
};

/** Anything that presents something inside a juce::Component, with an
    orientation, a drawing style inherited down the component tree, a display
    name and listeners.

    A surface is either the component itself (CustomSurface) or attached to a
    plain component (ComponentSurface, found or made by surfaceOf). Message
    thread only. */
class Surface : public virtual Anchorable
{
public:
    Surface();
    ~Surface() override;

    virtual Direction getOrientation() const { return orientation; }
    /** False when equal; otherwise stores it, lays out again, then tells the listeners. */
    virtual bool setOrientation (Direction newOrientation);
    /** 0 → 1 → 2 → 3 → 0, then lays out and tells the listeners. */
    virtual void rotateOrientation();
    virtual Direction getSecondaryOrientation() const { return secondaryOrientation; }
    /** False when equal; otherwise stores it, resizes and repaints (no notification). */
    virtual bool setSecondaryOrientation (Direction value);
    virtual void getName (juce::String& name) const = 0;
    virtual juce::Component& getComponent() const = 0;
    virtual bool isFlagged() const { return false; }
    virtual void paintSurface (juce::Graphics&, const SurfaceStyle&) {}
    virtual void relayout() { getComponent().resized(); }
    /** The effective style may have changed. */
    virtual void styleChanged() = 0;
    virtual int getWidth() const { return getComponent().getWidth(); }
    virtual int getHeight() const { return getComponent().getHeight(); }

    void getAnchorName (juce::String& name) const override { getName (name); }
    void getAnchorDescription (juce::String& description) const override;
    void drawAnchor (juce::Graphics& g, juce::Rectangle<float> area, int state) override;

    const juce::String& getGeneratedName() const noexcept { return generatedName; }

    /** The own style, else the nearest one up the component tree, else the
        process-wide default; null only when none of them exists. */
    const SurfaceStyle* getEffectiveStyle() const;
    bool hasOwnStyle() const noexcept { return ownStyle != nullptr; }
    /** Gives the surface an own style (a copy of the effective one) if it has
        none; false when the given style equals it. Otherwise copies it in,
        tells every surface in the subtree (children first), repaints and
        tells the listeners. */
    bool setStyle (const SurfaceStyle& style);
    /** Drops the own style, so the surface inherits again. */
    void resetStyle();

    Surface* getParentSurface() const;
    void addSurface (Surface& child);
    void removeSurface (Surface& child);

    void addSurfaceListener (SurfaceListener* listener) { listeners.addListener (listener); }
    void removeSurfaceListener (SurfaceListener* listener) { listeners.removeListener (listener); }

private:
    void notifyOrientation();

    juce::String generatedName;
    Direction secondaryOrientation, orientation;
    std::unique_ptr<SurfaceStyle> ownStyle;
    core::Notifier<Surface, SurfaceListener> listeners;
};

/** The surface of a component: the component itself when it is a surface, its
    attached ComponentSurface, or a new one attached to it; null for null. */
Surface* surfaceOf (juce::Component* component);

/** A JUCE component class X that is also a surface: painting goes through
    paintSurface with the effective style (given the component's own
    look-and-feel), which by default paints exactly as X does. */
template <typename X>
class CustomSurface : public X, public virtual Surface
{
public:
    using X::X;
    using X::getName;

    void paint (juce::Graphics& g) override
    {
        if (auto* effective = getEffectiveStyle())
        {
            SurfaceStyle style (*effective);
            style.setLookAndFeel (&X::getLookAndFeel());
            paintSurface (g, style);
        }
        else
        {
            // No style anywhere: paint as the plain component would.
            X::paint (g);
        }
    }

    void getName (juce::String& name) const override
    {
        name = X::getName().isNotEmpty() ? X::getName() : getGeneratedName();
    }
    juce::Component& getComponent() const override { return const_cast<CustomSurface&> (*this); }
    void paintSurface (juce::Graphics& g, const SurfaceStyle&) override { X::paint (g); }
    // Virtual on purpose: a class derived from the surface lays itself out.
    void relayout() override { this->resized(); }
    void styleChanged() override {}
    int getWidth() const override { return X::getWidth(); }
    int getHeight() const override { return X::getHeight(); }
};

/** A surface attached to a plain component that is not a surface itself.

    It lives as long as its component: the component's deletion deletes the
    surface, and deleting the surface first deletes the component. JUCE 7 has
    no per-component handle, so a side table keyed by component and a
    component listener stand in for it. */
class ComponentSurface : public virtual Surface,
                         private juce::ComponentListener
{
public:
    explicit ComponentSurface (juce::Component& component);
    ~ComponentSurface() override;

    /** The surface attached to the component, or null. */
    static ComponentSurface* findFor (const juce::Component* component);

    void getName (juce::String& name) const override;
    juce::Component& getComponent() const override { return *component; }
    void paintSurface (juce::Graphics& g, const SurfaceStyle& style) override;
    void styleChanged() override {}

private:
    void componentBeingDeleted (juce::Component&) override;

    bool ownsComponent = true;
    juce::Component* component;
};
} // namespace trelm
