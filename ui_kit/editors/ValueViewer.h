#pragma once

#include "foundation/core/Editor.h"
#include "foundation/trelm/Value.h"
#include "ui_kit/editors/Surface.h"

#include <functional>

namespace trelm
{
/** A surface bound to one trelm::Value that shows it and follows its changes;
    the read-only counterpart of ValueEditor. What a viewer can show is
    decided by the value's type, facets tried in this order everywhere:
    presentable, pretty printable, serializable. Message thread only. */
class ValueViewer : public core::Viewer<Value, ValueListener, core::Empty>,
                    public virtual Surface
{
public:
    ~ValueViewer() override;

    void valueTypeChanged (Value* value) override;
    void valueChanged (Value* value) override = 0;

    virtual bool view (const core::Ref<Value>& value);
    virtual void stopViewing() { view (nullptr); }
    virtual bool canView (const Value&) const { return false; }
    virtual void viewingStarted() {}
    virtual void viewingStopped() {}

    void attach (const core::Ref<Value>& value) override { view (value); }
    const core::Ref<Value>& getValue() const noexcept { return value; }

protected:
    /** Concrete viewers call it first in their destructors. */
    void releaseValue();

private:
    core::Ref<Value> value;
};

/** A plain component joined with a value viewer. */
class CustomValueViewer : public CustomSurface<juce::Component>, public ValueViewer
{
public:
    explicit CustomValueViewer (const juce::String& componentName);
    using CustomSurface::getName;

    void getName (juce::String& name) const override { CustomSurface::getName (name); }
    juce::Component& getComponent() const override { return CustomSurface::getComponent(); }
    void relayout() override { CustomSurface::relayout(); }
    void styleChanged() override {}
    int getWidth() const override { return CustomSurface::getWidth(); }
    int getHeight() const override { return CustomSurface::getHeight(); }
};

/** Shows a value its type presents: the type's own viewer as a child when it
    makes one, else the type paints the value. */
class PresentableValueViewer : public CustomValueViewer
{
public:
    PresentableValueViewer();
    ~PresentableValueViewer() override;

    bool canView (const Value& value) const override;
    void viewingStarted() override;
    void valueChanged (Value*) override;
    void viewingStopped() override;
    void paintSurface (juce::Graphics& g, const SurfaceStyle& style) override;
    void resized() override;

    ValueViewer* getEmbeddedViewer() const noexcept { return embeddedViewer; }

private:
    ValueViewer* embeddedViewer = nullptr; // owned as a child component
};

/** Shows the type's text for people. */
class PrettyPrintableValueViewer : public CustomValueViewer
{
public:
    PrettyPrintableValueViewer();
    ~PrettyPrintableValueViewer() override;

    bool canView (const Value& value) const override;
    void viewingStarted() override;
    void valueChanged (Value*) override { viewingStarted(); }
    void viewingStopped() override;
    void paintSurface (juce::Graphics& g, const SurfaceStyle& style) override;

    const juce::String& getText() const noexcept { return text; }

private:
    juce::String text;
};

/** Shows the value's text form. */
class SerializableValueViewer : public CustomValueViewer
{
public:
    SerializableValueViewer();
    ~SerializableValueViewer() override;

    bool canView (const Value& value) const override;
    void viewingStarted() override;
    void valueChanged (Value*) override { viewingStarted(); }
    void viewingStopped() override;
    void paintSurface (juce::Graphics& g, const SurfaceStyle& style) override;

    const juce::String& getText() const noexcept { return text; }

private:
    juce::String text;
};

/** Shows any value with the first of its three viewers that accepts it; it
    never binds the value itself. */
class AnyValueViewer : public CustomValueViewer
{
public:
    AnyValueViewer();
    ~AnyValueViewer() override;

    bool view (const core::Ref<Value>& value) override;
    /** Offers the value again: another type may need another viewer. */
    void valueTypeChanged (Value* value) override { valueChanged (value); }
    void valueChanged (Value* value) override;
    bool canView (const Value&) const override { return false; }
    void resized() override;

    ValueViewer* getCurrentViewer() const noexcept { return currentViewer; }

private:
    PresentableValueViewer presentable;
    PrettyPrintableValueViewer pretty;
    SerializableValueViewer serializable;
    ValueViewer* currentViewer = nullptr;
    core::Ref<Value> value;
};

/** The type's own viewer for a presentable value, else a new text viewer; null
    when no facet applies. Not bound; the caller owns it and calls view. */
ValueViewer* makeViewerFor (const Value& value);

/** How a presentable type measures one of its values: the size it paints it
    at, whatever the font. The foundation's types know nothing of drawing, so
    the kit registers the measure next to the type's painting. */
using ValueMeasure = std::function<void (const ValuePayload& payload, juce::Point<int>& size)>;

/** Gives the type its measure, replacing any earlier one; an empty function
    removes it. Message thread. */
void registerValueMeasure (const Type& type, ValueMeasure measure);

/** The width and height of the value as it would be shown in the font: a
    presentable value is measured by its type's registered measure; otherwise
    (or when its type registered none) its text for people, else its text
    form, is measured with the font; 0 × 0 when there is no text to show. */
void measureValue (const Value& value, const juce::Font& font, juce::Point<int>& size);

/** Paints the value as the viewers do, into the area (clipped to clipArea). */
void paintValue (const Value& value, juce::Graphics& g, juce::Rectangle<int> area,
                 juce::Rectangle<int> clipArea, const SurfaceStyle& style);
} // namespace trelm
