/*
 * Shows, measures and paints values by what their type offers for the current content: its own
 * presentation first, then pretty printed text, then the serialized text. A ValueViewer binds to
 * one value and runs viewingStarted and viewingStopped around the binding; AnyValueViewer tries
 * three such viewers in that order and shows the first that accepts. The free functions at the end
 * apply the same order for callers that hold a value but no viewer.
 */
#include "ui_kit/editors/ValueViewer.h"

#include "foundation/trelm/Type.h"

#include <cmath>
#include <map>

namespace trelm
{
namespace
{
// The payload goes into each question, so two values of one type can get different answers, and an
// answer can change with the content.
bool presentable (const Value& v) { return v.getType()->isPresentable (v.getPayload()); }
bool prettyPrintable (const Value& v) { return v.getType()->isPrettyPrintable (v.getPayload()); }
bool serializable (const Value& v) { return v.getType()->isSerializable (v.getPayload()); }

/** The text the text viewers would show, empty when neither facet applies. */
juce::String textOf (const Value& v)
{
    if (prettyPrintable (v))
        return v.getType()->prettyPrint (v.getPayload());
    if (serializable (v))
        return v.getType()->toText (v.getPayload());
    return {};
}

void fillWith (juce::Component& parent, juce::Component& child)
{
    parent.addAndMakeVisible (child);
    child.setBounds (parent.getLocalBounds());
}
} // namespace

ValueViewer::~ValueViewer()
{
    releaseValue();
}

// The value is already cleared when viewingStopped runs. A class that overrides the hook has to
// call this in its own destructor, because from the base destructor the override is no longer
// reached.
void ValueViewer::releaseValue()
{
    if (value)
    {
        value->removeValueListener (this);
        value = nullptr;
        viewingStopped();
    }
}

bool ValueViewer::view (const core::Ref<Value>& newValue)
{
    // The argument may refer to the viewer's own value, which releaseValue sets to null; this copy
    // keeps it valid.
    const core::Ref<Value> keep (newValue);
    releaseValue();
    if (! keep || ! canView (*keep))
        return false;
    value = keep;
    value->addValueListener (this);
    viewingStarted();
    return true;
}

void ValueViewer::valueTypeChanged (Value*)
{
    view (core::Ref<Value> (value));
}

CustomValueViewer::CustomValueViewer (const juce::String& componentName)
{
    setName (componentName);
}

//==============================================================================
PresentableValueViewer::PresentableValueViewer() : CustomValueViewer ("PresentableValueViewer")
{
    setInterceptsMouseClicks (false, false);
}

PresentableValueViewer::~PresentableValueViewer()
{
    releaseValue();
    deleteAllChildren();
}

bool PresentableValueViewer::canView (const Value& value) const { return presentable (value); }

void PresentableValueViewer::viewingStarted()
{
    const auto& v = *getValue();
    embeddedViewer = v.getType()->createViewer (v.getPayload());
    // The type may create no viewer; paintSurface then draws the value through the type instead.
    if (embeddedViewer != nullptr)
    {
        fillWith (*this, embeddedViewer->getComponent());
        embeddedViewer->view (getValue());
    }
    else
    {
        repaint();
    }
}

void PresentableValueViewer::valueChanged (Value*)
{
    if (embeddedViewer == nullptr)
        repaint();
}

void PresentableValueViewer::viewingStopped()
{
    // The embedded viewer is a child, so it is deleted here through its component; the pointer is
    // cleared so that resized and paintSurface leave it alone.
    deleteAllChildren();
    embeddedViewer = nullptr;
}

void PresentableValueViewer::resized()
{
    if (embeddedViewer != nullptr)
        embeddedViewer->getComponent().setBounds (getLocalBounds());
}

void PresentableValueViewer::paintSurface (juce::Graphics& g, const SurfaceStyle& style)
{
    if (embeddedViewer != nullptr)
        return;
    // The type is asked again since the content may have changed after view accepted it; when it
    // is no longer presentable, the viewer's name in a frame stands in.
    if (getValue() && presentable (*getValue()))
    {
        const auto& v = *getValue();
        v.getType()->paintInArea (v.getPayload(), g, getLocalBounds(), juce::Justification (style.getJustification()), style);
        return;
    }
    juce::String name;
    getName (name);
    style.drawText (g, getLocalBounds(), name);
    g.setColour (style.getColour());
    g.drawRect (getLocalBounds(), 1);
}

//==============================================================================
PrettyPrintableValueViewer::PrettyPrintableValueViewer() : CustomValueViewer ("PrettyPrintableValueViewer")
{
    setInterceptsMouseClicks (false, false);
}

PrettyPrintableValueViewer::~PrettyPrintableValueViewer() { releaseValue(); }

bool PrettyPrintableValueViewer::canView (const Value& value) const { return prettyPrintable (value); }

void PrettyPrintableValueViewer::viewingStarted()
{
    const auto& v = *getValue();
    text = v.getType()->prettyPrint (v.getPayload());
    repaint();
}

void PrettyPrintableValueViewer::viewingStopped()
{
    text.clear();
    repaint();
}

void PrettyPrintableValueViewer::paintSurface (juce::Graphics& g, const SurfaceStyle& style)
{
    style.drawText (g, { 3, 1, getWidth() - 6, getHeight() - 2 }, text);
}

//==============================================================================
SerializableValueViewer::SerializableValueViewer() : CustomValueViewer ("SerializableValueViewer")
{
    setInterceptsMouseClicks (false, false);
}

SerializableValueViewer::~SerializableValueViewer() { releaseValue(); }

bool SerializableValueViewer::canView (const Value& value) const { return serializable (value); }

void SerializableValueViewer::viewingStarted()
{
    const auto& v = *getValue();
    text = v.getType()->toText (v.getPayload());
    repaint();
}

void SerializableValueViewer::viewingStopped()
{
    text.clear();
    repaint();
}

void SerializableValueViewer::paintSurface (juce::Graphics& g, const SurfaceStyle& style)
{
    style.drawText (g, getLocalBounds(), text);
}

//==============================================================================
AnyValueViewer::AnyValueViewer() : CustomValueViewer ("AnyValueViewer")
{
    setInterceptsMouseClicks (false, true);
}

AnyValueViewer::~AnyValueViewer()
{
    if (value)
        value->removeValueListener (this);
    removeAllChildren();
}

bool AnyValueViewer::view (const core::Ref<Value>& newValue)
{
    const core::Ref<Value> keep (newValue);
    // The inner viewers are used again for each value, so they are detached here, not deleted as
    // PresentableValueViewer does with its child.
    removeAllChildren();
    presentable.stopViewing();
    pretty.stopViewing();
    serializable.stopViewing();
    currentViewer = nullptr;
    // Only follows the value to offer it again when it changes.
    if (value != keep)
    {
        if (value)
            value->removeValueListener (this);
        value = keep;
        if (value)
            value->addValueListener (this);
    }
    if (! keep)
        return false;

    // The order decides: a value both pretty printable and serializable, but not presentable, is
    // shown by pretty. If all three refuse, the value is still listened to, so a later change
    // offers it to them again.
    for (ValueViewer* viewer : { (ValueViewer*) &presentable, (ValueViewer*) &pretty, (ValueViewer*) &serializable })
    {
        if (viewer->view (keep))
        {
            currentViewer = viewer;
            fillWith (*this, viewer->getComponent());
            return true;
        }
    }
    return false;
}

void AnyValueViewer::valueChanged (Value*)
{
    view (core::Ref<Value> (value));
}

void AnyValueViewer::resized()
{
    if (currentViewer != nullptr)
        currentViewer->getComponent().setBounds (getLocalBounds());
}

//==============================================================================
ValueViewer* makeViewerFor (const Value& value)
{
    // A presentable value gets what its type creates, which may be null, and the text viewers are
    // not tried then. A new text viewer comes without a value, so the caller still has to call
    // view.
    if (presentable (value))
        return value.getType()->createViewer (value.getPayload());
    if (prettyPrintable (value))
        return new PrettyPrintableValueViewer();
    if (serializable (value))
        return new SerializableValueViewer();
    return nullptr;
}

namespace
{
// Message thread only, like the viewers that measure.
std::map<const Type*, ValueMeasure>& measures()
{
    static std::map<const Type*, ValueMeasure> table;
    return table;
}
} // namespace

void registerValueMeasure (const Type& type, ValueMeasure measure)
{
    // The table is keyed by the type's address, so the type registered must be the very object
    // that values report; an empty measure removes the entry.
    if (measure)
        measures()[&type] = std::move (measure);
    else
        measures().erase (&type);
}

void measureValue (const Value& value, const juce::Font& font, juce::Point<int>& size)
{
    if (presentable (value))
    {
        // A measure counts only while the value is presentable; a presentable value without one is
        // measured as text, or as 0 by 0 if it has no text form either.
        const auto found = measures().find (value.getType());
        if (found != measures().end())
        {
            found->second (value.getPayload(), size);
            return;
        }
    }
    if (! prettyPrintable (value) && ! serializable (value))
    {
        size = {};
        return;
    }
    const auto text = textOf (value);
    // Rounding up keeps the text from being cut short: a width of 41.2 becomes 42.
    size = { (int) std::ceil (font.getStringWidthFloat (text)), (int) std::ceil (font.getHeight()) };
}

void paintValue (const Value& value, juce::Graphics& g, juce::Rectangle<int> area,
                 juce::Rectangle<int> clipArea, const SurfaceStyle& style)
{
    juce::Graphics::ScopedSaveState save (g);
    // Clipping is separate from layout: the value is placed by the whole area, so a partial
    // repaint puts it in the same position. The saved state drops the clip again on return.
    g.reduceClipRegion (clipArea);
    if (presentable (value))
    {
        value.getType()->paintInArea (value.getPayload(), g, area, juce::Justification (style.getJustification()), style);
        return;
    }
    if (prettyPrintable (value) || serializable (value))
        style.drawText (g, area, textOf (value));
}
} // namespace trelm
