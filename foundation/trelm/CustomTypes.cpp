/*
 * Gives the string, file, stream and plain 32-bit types their comparison, printing and text form.
 * A value goes out through `toText` and comes back through `parse`, which takes one token and
 * writes into the object the payload already holds, or gives the payload a new heap object to own.
 * A token of the wrong kind leaves both the stream and the payload as they were.
 */
#include "foundation/trelm/CustomTypes.h"

#include "foundation/text/TextSearch.h"
#include "foundation/text/TokenStream.h"
#include "foundation/text/ValueScanner.h"
#include "foundation/trelm/Value.h"
#include "foundation/text/TextHelpers.h"

#include <optional>

namespace trelm
{
namespace
{
juce::String quoted (const juce::String& text)
{
    return kelt::quote (text, '"', '\\');
}

/** Consumes a quoted string literal and gives its text, or consumes nothing. */
std::optional<juce::String> readQuoted (TokenStream& tokens)
{
    // Peeking first leaves a token of another kind in the stream, so `parse` can fail without
    // having consumed anything.
    if (tokens.peek() != ValueScanner::quotedString)
        return std::nullopt;
    juce::String literal;
    tokens.next (literal);
    return kelt::unquote (literal, '"', '\\');
}

const juce::String& stringOf (const ValuePayload& payload)
{
    // Static because a reference is returned: for a payload that holds no string it must refer to
    // something that outlives the call.
    static const juce::String empty;
    const auto* text = StringType::get (payload);
    return text != nullptr ? *text : empty;
}
} // namespace

const StringType& StringType::instance()
{
    static const StringType type;
    return type;
}

bool StringType::isComparable (const ValuePayload&) const { return true; }

bool StringType::canCompare (const ValuePayload& a, const ValuePayload& b) const
{
    // `compare` dereferences both strings unchecked, so it relies on this having answered true for
    // the same pair.
    return a.isPointer() && get (a) != nullptr && b.isPointer() && get (b) != nullptr;
}

int StringType::compare (const ValuePayload& a, const ValuePayload& b) const
{
    return compareStrings (*get (a), *get (b));
}

int StringType::compareStrings (const juce::String& a, const juce::String& b) const
{
    return a.compare (b);
}

bool StringType::isPrettyPrintable (const ValuePayload&) const { return true; }
juce::String StringType::prettyPrint (const ValuePayload& payload) const { return stringOf (payload); }

bool StringType::isSearchable (const ValuePayload&) const { return true; }

bool StringType::matches (const ValuePayload& payload, const TextSearch& search) const
{
    // Qualified because the member of the same name hides the free function.
    return trelm::matches (search, stringOf (payload));
}

bool StringType::isSerializable (const ValuePayload&) const { return true; }

juce::String StringType::toText (const ValuePayload& payload) const
{
    const auto& text = stringOf (payload);
    return ValueScanner::readsAsIdentifier (text) ? text : quoted (text);
}

bool StringType::parse (ValuePayload& payload, TokenStream& tokens) const
{
    juce::String text;
    // Only the quoted form can carry line breaks. Each break character becomes its own space, so
    // a, CR, LF, b is stored as a, two spaces, b.
    if (tokens.peek() == ValueScanner::identifier)
        tokens.next (text);
    else if (const auto unquoted = readQuoted (tokens))
        text = keepsLineBreaks() ? *unquoted : unquoted->replaceCharacters ("\r\n", "  ");
    else
        return false;

    if (auto* stored = get (payload))
        *stored = text;
    else
        payload.setPointer (new juce::String (text));
    return true;
}

bool StringType::keepsLineBreaks() const { return false; }

void StringType::commitEditedText (const juce::String& text, Value& value) const
{
    // `get` is an unchecked cast, so the payload may be read as a string only once the value's
    // type is known to be a string type. Equal text returns before `set`.
    const auto* stringType = dynamic_cast<const StringType*> (value.getType());
    if (stringType != nullptr && get (value.getPayload()) != nullptr && *get (value.getPayload()) == text)
        return;
    value.set (text);
}

const FileType& FileType::instance()
{
    static const FileType type;
    return type;
}

bool FileType::isSerializable (const ValuePayload&) const { return true; }

juce::String FileType::toText (const ValuePayload& payload) const
{
    const auto* file = get (payload);
    // Quoted even when the path would read as an identifier, because `parse` here accepts nothing
    // but a quoted string.
    return quoted (file != nullptr ? file->getFullPathName() : juce::String());
}

bool FileType::parse (ValuePayload& payload, TokenStream& tokens) const
{
    // An empty path is kept as an empty file; resolved against the working folder it would become
    // that folder.
    const auto path = readQuoted (tokens);
    if (! path)
        return false;

    // A relative name is taken from the working folder, as juce::File would, but
    // without its debug assertion on outside input.
    const juce::File file = path->isEmpty() || juce::File::isAbsolutePath (*path)
                                ? juce::File (*path)
                                : juce::File::getCurrentWorkingDirectory().getChildFile (*path);
    if (auto* stored = get (payload))
        *stored = file;
    else
        payload.setPointer (new juce::File (file));
    return true;
}

const InputStreamType& InputStreamType::instance()
{
    static const InputStreamType type;
    return type;
}

const CustomDataType& CustomDataType::instance()
{
    static const CustomDataType type;
    return type;
}

void CustomDataType::copyPayload (const ValuePayload& source, ValuePayload& destination) const
{
    destination.setInt32 (source.getInt32());
}

// Nothing is owned, so the number stays in the payload.
void CustomDataType::destroyPayload (ValuePayload&) const {}
} // namespace trelm
