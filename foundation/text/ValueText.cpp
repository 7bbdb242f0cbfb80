/*
 * Converts single values to and from text through the type descriptors. Writing wraps the plain
 * value in a `Value` and lets its type write the payload. Reading runs the text through a source,
 * a scanner and a token stream into the type's `parse`, and touches the result only after the
 * whole text has been accepted.
 */
#include "foundation/text/ValueText.h"

#include "foundation/text/TextSource.h"
#include "foundation/text/TokenStream.h"
#include "foundation/text/ValueScanner.h"
#include "foundation/trelm/CustomTypes.h"
#include "foundation/trelm/Value.h"

namespace trelm
{
namespace
{
juce::String textOf (const Value& value)
{
    return value.getType()->toText (value.getPayload());
}
} // namespace

juce::String toValueText (int8_t value) { return textOf (Value (value)); }
juce::String toValueText (uint8_t value) { return textOf (Value (value)); }
juce::String toValueText (int16_t value) { return textOf (Value (value)); }
juce::String toValueText (uint16_t value) { return textOf (Value (value)); }
juce::String toValueText (int32_t value) { return textOf (Value (value)); }
juce::String toValueText (uint32_t value) { return textOf (Value (value)); }
juce::String toValueText (int64_t value) { return textOf (Value (value)); }
juce::String toValueText (uint64_t value) { return textOf (Value (value)); }
juce::String toValueText (float value) { return textOf (Value (value)); }
juce::String toValueText (double value) { return textOf (Value (value)); }
juce::String toValueText (Id value) { return textOf (Value (value)); }
juce::String toValueText (Index value) { return textOf (Value (value)); }

// Built directly: the string value's constructor would turn line breaks into spaces.
juce::String toValueText (const juce::String& value)
{
    ValuePayload payload;
    payload.setPointer (new juce::String (value));
    const Value text (StringType::instance(), payload);
    return textOf (text);
}

bool fromValueText (const Type& type, const juce::String& text, Value& result)
{
    // Built on a thread's first call and reused after that, so the keyword table is not set up
    // again for each text.
    thread_local ValueScanner scanner;
    StringTextSource source (text);
    TokenStream tokens (source, scanner);

    // Types that keep their value on the heap make it when they read.
    ValuePayload payload;
    // The peek rejects leftovers: if a type reads just the 12 of "12 34", the next token is an
    // integer, not the end.
    if (! type.parse (payload, tokens) || tokens.peek() != ValueScanner::end)
    {
        // Also reached when `parse` succeeded but more text follows, so the payload may already
        // hold a heap value.
        type.destroyPayload (payload);
        return false;
    }
    result.set (type, payload);
    return true;
}
} // namespace trelm
