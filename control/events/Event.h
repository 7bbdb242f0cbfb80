#pragma once

#include "foundation/core/Notifier.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace control
{
/** A controller event (a key press, a MIDI message) as mapping sets file it: by its
    32-bit key, with display texts and an XML form inside mapping documents.

    A value object: cloned where it is kept, used by one thread at a time. */
class Event : public core::Clonable<Event>
{
public:
    ~Event() override = default;

    Event* clone() const override = 0;
    /** The key under which mapping sets file the event. */
    virtual int32_t getKey() const = 0;
    virtual void getShortText (juce::String& text, bool localised) const = 0;
    virtual void getText (juce::String& text, bool localised) const = 0;
    virtual std::unique_ptr<juce::XmlElement> createXml() const = 0;
    /** Fills the event from an element; false, with the event unchanged, when refused. */
    virtual bool readXml (const juce::XmlElement* element) = 0;
};
} // namespace control
