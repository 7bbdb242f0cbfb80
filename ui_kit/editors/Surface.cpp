/*
 * Gives components a drawing style inherited down the component tree, two orientations, a fallback
 * name and listeners. A style is looked up on the surface itself, then on its ancestors, then in
 * the default; setting one stores it, tells the subtree, repaints and then notifies the listeners.
 * A plain component gets its surface on demand from surfaceOf, which finds or attaches a
 * ComponentSurface through a table. That pair goes together, whichever of the two is deleted
 * first.
 */
#include "ui_kit/editors/Surface.h"

#include "ui_kit/windows/KioskModeController.h"

#include <atomic>
#include <map>

namespace trelm
{
void ImageAnchorable::drawAnchor (juce::Graphics& g, juce::Rectangle<float> area, int state)
{
    // The list may hold fewer than four images, so its size is checked as well: with two images,
    // states 2 and 3 draw nothing.
    if (images == nullptr || state < 0 || state > 3 || state >= images->size())
        return;
    g.drawImageWithin (images->getReference (state), juce::roundToInt (area.getX()), juce::roundToInt (area.getY()),
                       juce::roundToInt (area.getWidth()), juce::roundToInt (area.getHeight()),
                       juce::RectanglePlacement::centred, false);
}

int ImageAnchorable::stateIndex (bool mouseOver, bool buttonDown, bool on) noexcept
{
    if (mouseOver || buttonDown)
        return on ? 3 : 2;
    return on ? 1 : 0;
}

//==============================================================================
namespace
{
std::atomic<int> surfaceCounter { 0 };

using OrientationNotification = core::UnaryNotification<Surface, SurfaceListener, Direction,
                                                        &SurfaceListener::surfaceOrientationChanged>;

// The style is held by reference, so the object passed in must outlive the notify call.
struct StyleNotification : core::Notification<Surface, SurfaceListener>
{
    explicit StyleNotification (const SurfaceStyle& s) : style (s) {}
    void deliver (Surface* surface, SurfaceListener* listener) override { listener->surfaceStyleChanged (surface, style); }
    const SurfaceStyle& style;
};

// Components first reached through one of their children are told after them.
void tellStyleChanged (juce::Component& component)
{
    for (auto* child : component.getChildren())
        tellStyleChanged (*child);
    if (auto* surface = dynamic_cast<Surface*> (&component))
        surface->styleChanged();
}
} // namespace

Surface::Surface() : generatedName ("surface" + juce::String (surfaceCounter++)) {}

Surface::~Surface() = default;

bool Surface::setOrientation (Direction newOrientation)
{
    if (! orientation.assignIfDifferent (newOrientation))
        return false;
    relayout();
    notifyOrientation();
    return true;
}

void Surface::rotateOrientation()
{
    orientation.rotate();
    relayout();
    notifyOrientation();
}

void Surface::notifyOrientation()
{
    OrientationNotification n (orientation);
    listeners.notify (this, n);
}

bool Surface::setSecondaryOrientation (Direction value)
{
    if (! secondaryOrientation.assignIfDifferent (value))
        return false;
    getComponent().resized();
    getComponent().repaint();
    return true;
}

void Surface::getAnchorDescription (juce::String& description) const
{
    getName (description);
    description << "'s description";
}

void Surface::drawAnchor (juce::Graphics& g, juce::Rectangle<float> area, int)
{
    kelt::drawComponentSnapshot (getComponent(), g, area, juce::RectanglePlacement::centred);
}

// For an own or inherited style the pointer lasts only until the surface that holds it resets its
// style or is deleted.
const SurfaceStyle* Surface::getEffectiveStyle() const
{
    if (ownStyle != nullptr)
        return ownStyle.get();
    // Walking up through surfaceOf attaches a ComponentSurface to each plain ancestor passed; a
    // new one has no own style, so the search goes on.
    for (auto* c = getComponent().getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (auto* surface = surfaceOf (c); surface != nullptr && surface->ownStyle != nullptr)
            return surface->ownStyle.get();
    return SurfaceStyle::getDefaultStyle();
}

bool Surface::setStyle (const SurfaceStyle& style)
{
    // Copying the effective style first lets the comparison below tell whether the look would
    // change. The copy stays even then: setting a child to the style it already inherits returns
    // false, yet from now on it no longer follows its ancestors.
    if (ownStyle == nullptr)
    {
        const auto* effective = getEffectiveStyle();
        ownStyle = std::make_unique<SurfaceStyle> (effective != nullptr ? *effective : SurfaceStyle());
    }
    if (*ownStyle == style)
        return false;

    *ownStyle = style;
    tellStyleChanged (getComponent());
    getComponent().repaint();
    StyleNotification n (style);
    listeners.notify (this, n);
    return true;
}

void Surface::resetStyle()
{
    ownStyle.reset();
    getComponent().repaint();
    // With the own style gone, this finds the inherited one. The fallback is a named local because
    // the notification keeps only a reference.
    const auto* effective = getEffectiveStyle();
    const SurfaceStyle fallback;
    StyleNotification n (effective != nullptr ? *effective : fallback);
    listeners.notify (this, n);
}

Surface* Surface::getParentSurface() const
{
    return surfaceOf (getComponent().getParentComponent());
}

void Surface::addSurface (Surface& child)
{
    getComponent().addAndMakeVisible (child.getComponent());
}

void Surface::removeSurface (Surface& child)
{
    if (child.getComponent().getParentComponent() == &getComponent())
        getComponent().removeChildComponent (&child.getComponent());
}

Surface* surfaceOf (juce::Component* component)
{
    if (component == nullptr)
        return nullptr;
    if (auto* surface = dynamic_cast<Surface*> (component))
        return surface;
    if (auto* attached = ComponentSurface::findFor (component))
        return attached;
    // The caller does not own this: the constructor enters it in the table, and it is deleted
    // along with the component.
    return new ComponentSurface (*component);
}

//==============================================================================
namespace
{
// Message thread only, like the components it is keyed by.
std::map<const juce::Component*, ComponentSurface*>& attachedSurfaces()
{
    static std::map<const juce::Component*, ComponentSurface*> table;
    return table;
}
} // namespace

// A component can have only one attached surface, as a second would overwrite the first one's
// table entry; look with findFor first, as surfaceOf does.
ComponentSurface::ComponentSurface (juce::Component& c) : component (&c)
{
    attachedSurfaces()[component] = this;
    component->addComponentListener (this);
}

ComponentSurface::~ComponentSurface()
{
    if (component == nullptr)
        return;
    attachedSurfaces().erase (component);
    // Listening stops before the component is deleted; otherwise its destructor would call
    // componentBeingDeleted on this half-destroyed surface and delete it twice.
    component->removeComponentListener (this);
    if (ownsComponent)
        delete std::exchange (component, nullptr);
}

ComponentSurface* ComponentSurface::findFor (const juce::Component* c)
{
    auto& table = attachedSurfaces();
    auto it = table.find (c);
    return it != table.end() ? it->second : nullptr;
}

void ComponentSurface::componentBeingDeleted (juce::Component&)
{
    ownsComponent = false;
    attachedSurfaces().erase (component);
    component->removeComponentListener (this);
    // A null component makes the destructor return at once instead of touching a component already
    // being destroyed. No member may be used after the delete.
    component = nullptr;
    delete this;
}

void ComponentSurface::getName (juce::String& name) const
{
    name = component->getName().isNotEmpty() ? component->getName() : getGeneratedName();
}

void ComponentSurface::paintSurface (juce::Graphics& g, const SurfaceStyle&)
{
    juce::Graphics::ScopedSaveState save (g);
    component->paint (g);
}
} // namespace trelm
