#pragma once

#include "control/controllers/XmlControllerDocument.h"
#include "foundation/core/RefCounted.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace control
{
/** One control surface the performer maps: a computer-keyboard layout or a
    MIDI device, described by its controller document. Always held by counted
    references (lists and controller mappings share it).

    Message thread only. */
class Controller : public core::RefCounted
{
public:
    ~Controller() override;

    virtual ControllerDocument& getDocument() = 0;
    const ControllerDocument& getDocument() const { return const_cast<Controller*> (this)->getDocument(); }
    virtual bool isBuiltin() const = 0;
    /** Draws the controller's icon into the rectangle. */
    virtual void drawIcon (juce::Graphics& g, juce::Rectangle<int> area) = 0;
    /** Draws what marks the controller over its icon; nothing here. */
    virtual void drawOverlay (juce::Graphics& g, juce::Rectangle<int> area);
};

/** A controller of the user's: its document is a "*.mappings" file in the
    controller folder of its kind. */
class CustomController : public Controller
{
public:
    /** Opens (and loads) the document on the file; see XmlControllerDocument. */
    CustomController (const juce::File& file, int kind, bool headerOnly);
    ~CustomController() override;

    XmlControllerDocument& getDocument() override { return document; }
    const XmlControllerDocument& getDocument() const { return document; }
    bool isBuiltin() const override { return false; }
    /** The icon centred in the area, never enlarged. */
    void drawIcon (juce::Graphics& g, juce::Rectangle<int> area) override;

private:
    XmlControllerDocument document;
};

/** A controller compiled into the program: its document is read from text and
    never saves itself, and an emblem drawn over its icon shows it is built in. */
class BuiltinController : public Controller
{
public:
    BuiltinController (const void* text, size_t size);
    ~BuiltinController() override;

    XmlControllerDocument& getDocument() override { return document; }
    const XmlControllerDocument& getDocument() const { return document; }
    bool isBuiltin() const override { return true; }
    /** The icon scaled to the area's width, centred, never enlarged. */
    void drawIcon (juce::Graphics& g, juce::Rectangle<int> area) override;
    /** The built-in emblem, filling the area. */
    void drawOverlay (juce::Graphics& g, juce::Rectangle<int> area) override;

private:
    XmlControllerDocument document;
    std::unique_ptr<juce::Drawable> emblem;
};
} // namespace control
