#pragma once

#include "foundation/trelm/Id.h"
#include "foundation/trelm/Index.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace trelm
{
class Type;
class Value;

/** The text form of a plain value of a built-in type: the write-text operation of
    the type's descriptor, so `parse` of that type reads it back. Any thread. */
juce::String toValueText (int8_t value);
juce::String toValueText (uint8_t value);
juce::String toValueText (int16_t value);
juce::String toValueText (uint16_t value);
juce::String toValueText (int32_t value);
juce::String toValueText (uint32_t value);
juce::String toValueText (int64_t value);
juce::String toValueText (uint64_t value);
juce::String toValueText (float value);
juce::String toValueText (double value);
juce::String toValueText (Id value);
juce::String toValueText (Index value);
juce::String toValueText (const juce::String& value);

/** Reads a value of `type` that fills the whole text (white space around it aside)
    and stores it in `result`; false leaves `result` as it was. Any thread: each
    thread reads with a value scanner of its own. */
bool fromValueText (const Type& type, const juce::String& text, Value& result);
} // namespace trelm
