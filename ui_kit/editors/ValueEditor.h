#pragma once

#include "foundation/core/Editor.h"
#include "foundation/trelm/Value.h"
#include "ui_kit/editors/Surface.h"

namespace trelm
{
class ValueEditor;

/** Hears that the user finished an edit (committed, or cancelled with Escape). */
class ValueEditorListener
{
public:
    virtual ~ValueEditorListener() = default;
    virtual void editingFinished (ValueEditor*) {}
};

class ValueEditorBroadcaster
{
public:
    void addEditorListener (ValueEditorListener* l) { editorListeners.addListener (l); }
    void removeEditorListener (ValueEditorListener* l) { editorListeners.removeListener (l); }

protected:
    core::Notifier<ValueEditor, ValueEditorListener> editorListeners;
};

/** A surface bound to one trelm::Value that it edits in place.

    The editor keeps a counted reference to its value and listens to it while
    bound; edit binds (answering false, and staying empty, for a value it
    cannot edit), stopEditing releases. A value whose type changes to one the
    editor does not accept leaves the editor empty and is itself left
    untouched. Editors commit through the value's typed writes only after a
    user edit. Message thread only. */
class ValueEditor : public core::Editor<Value, ValueListener, core::Empty>,
                    public ValueEditorBroadcaster,
                    public virtual Surface
{
public:
    ~ValueEditor() override;

    void valueTypeChanged (Value* value) override;
    void valueChanged (Value* value) override = 0;

    virtual bool edit (const core::Ref<Value>& value);
    virtual void stopEditing() { edit (nullptr); }
    virtual bool canEdit (const Value&) const { return false; }
    virtual void editingStarted() {}
    virtual void editingStopped() {}
    virtual void grabFocus() {}

    void attach (const core::Ref<Value>& value) override { edit (value); }

    const core::Ref<Value>& getValue() const noexcept { return value; }

    /** Tells the listeners that an edit ended; nothing without a value. */
    void notifyEditingFinished();

protected:
    /** Concrete editors call it first in their destructors, while their own
        parts still exist to hear editingStopped. */
    void releaseValue();

private:
    core::Ref<Value> value;
};

/** A JUCE component class X joined with a value editor; concrete editors
    derive from it. */
template <typename X>
class CustomValueEditor : public CustomSurface<X>, public ValueEditor
{
public:
    using CustomSurface<X>::CustomSurface;
    using CustomSurface<X>::getName;

    void getName (juce::String& name) const override { CustomSurface<X>::getName (name); }
    juce::Component& getComponent() const override { return CustomSurface<X>::getComponent(); }
    void paintSurface (juce::Graphics& g, const SurfaceStyle& s) override { CustomSurface<X>::paintSurface (g, s); }
    void relayout() override { CustomSurface<X>::relayout(); }
    void styleChanged() override {}
    int getWidth() const override { return CustomSurface<X>::getWidth(); }
    int getHeight() const override { return CustomSurface<X>::getHeight(); }
};
} // namespace trelm
