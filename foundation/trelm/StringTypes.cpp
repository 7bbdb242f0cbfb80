/*
 * Defines how the string types compare text and clean edited text before it is stored in a value,
 * and collects strings for classification. Each commitEditedText hands two cleaning functions to
 * commit, which skips unchanged text, picks one by the value's current type and lets store write
 * the result. The classifier reduces values to plain text on the way in and rebuilds string values
 * on the way out.
 */
#include "foundation/trelm/StringTypes.h"

#include "foundation/trelm/Value.h"

namespace trelm
{
namespace textcleaning
{
// Replacement is character for character, so the length stays the same and a "\r\n" pair becomes
// two spaces.
juce::String lineBreaksToSpaces (const juce::String& text) { return text.replaceCharacters ("\r\n", "  "); }
// Text shorter than limitedLength comes back whole.
juce::String limit (const juce::String& text) { return text.substring (0, limitedLength); }
} // namespace textcleaning

namespace
{
using namespace textcleaning;

bool holdsText (const Value& value, const juce::String& text)
{
    // The payload may be read as a string only after this check. Types derived from StringType
    // pass too, so equal text held under another string type counts as unchanged and that type is
    // kept.
    if (dynamic_cast<const StringType*> (value.getType()) == nullptr)
        return false;
    const auto* held = StringType::get (value.getPayload());
    return held != nullptr && *held == text;
}

/** Stores `cleaned` as the string of a value of `type`: in place of the old string
    when the value already has the type, otherwise replacing type and payload. */
void store (const StringType& type, Value& value, const juce::String& cleaned)
{
    ValuePayload payload;
    payload.setPointer (new juce::String (cleaned));
    value.set (type, payload);
}

// The raw text is compared before any cleaning. cleanSame serves a value that already has this
// type, cleanNew one that is about to change to it.
template <typename CleanSame, typename CleanNew>
void commit (const StringType& type, const juce::String& text, Value& value, CleanSame cleanSame, CleanNew cleanNew)
{
    if (holdsText (value, text))
        return;
    // Types are told apart by address, which relies on the single object that instance() returns
    // for each class. The cleaning is chosen before store replaces the type.
    store (type, value, value.getType() == &type ? cleanSame (text) : cleanNew (text));
}
} // namespace

// The local static is constructed on the first call, and later calls return the same object.
#define TRELM_TYPE_INSTANCE(Class)          \
    const Class& Class::instance()          \
    {                                       \
        static const Class type;            \
        return type;                        \
    }

TRELM_TYPE_INSTANCE (CaseInsensitiveStringType)
TRELM_TYPE_INSTANCE (LimitedInsensitiveStringType)
TRELM_TYPE_INSTANCE (TextType)
TRELM_TYPE_INSTANCE (LimitedTextType)
TRELM_TYPE_INSTANCE (WhitespaceInsensitiveStringType)
TRELM_TYPE_INSTANCE (AtomicStringType)

#undef TRELM_TYPE_INSTANCE

int CaseInsensitiveStringType::compareStrings (const juce::String& a, const juce::String& b) const
{
    return a.compareIgnoreCase (b);
}

void CaseInsensitiveStringType::commitEditedText (const juce::String& text, Value& value) const
{
    // Trimming goes first so that line breaks at the ends vanish instead of turning into spaces: "
    // a\n" becomes "a" when the type is unchanged, but " a " when it is new.
    commit (*this, text, value,
            [] (const juce::String& t) { return lineBreaksToSpaces (t.trim()); },
            [] (const juce::String& t) { return lineBreaksToSpaces (t); });
}

int LimitedInsensitiveStringType::compareStrings (const juce::String& a, const juce::String& b) const
{
    return a.compareIgnoreCase (b);
}

bool LimitedInsensitiveStringType::isClassifiable (const ValuePayload&) const { return true; }

Classifier* LimitedInsensitiveStringType::createClassifier (const ValuePayload&) const
{
    return new CaseSensitiveStringClassifier();
}

void LimitedInsensitiveStringType::commitEditedText (const juce::String& text, Value& value) const
{
    // The second trim removes whitespace that the cut may have left at the end.
    commit (*this, text, value,
            [] (const juce::String& t) { return lineBreaksToSpaces (limit (t.trim()).trim()); },
            [] (const juce::String& t) { return lineBreaksToSpaces (limit (t)); });
}

void TextType::commitEditedText (const juce::String& text, Value& value) const
{
    // One function serves both cases, so the text is stored untouched, whitespace and line breaks
    // included.
    const auto asTyped = [] (const juce::String& t) { return t; };
    commit (*this, text, value, asTyped, asTyped);
}

bool TextType::keepsLineBreaks() const { return true; }

void LimitedTextType::commitEditedText (const juce::String& text, Value& value) const
{
    // Trimming before the cut keeps leading whitespace from using up the allowed length. Line
    // breaks inside the text stay, in line with keepsLineBreaks.
    commit (*this, text, value,
            [] (const juce::String& t) { return limit (t.trim()); },
            [] (const juce::String& t) { return limit (t); });
}

bool LimitedTextType::keepsLineBreaks() const { return true; }

namespace
{
// A string's own text, not its quoted text form, so that `values` gives back the
// strings that were added.
juce::String classifiedText (const Value& value)
{
    if (dynamic_cast<const StringType*> (value.getType()) != nullptr)
        if (const auto* text = StringType::get (value.getPayload()))
            return *text;
    // Reached by non-string values and by string values whose payload holds no string.
    return value.getType()->toText (value.getPayload());
}
} // namespace

void CaseSensitiveStringClassifier::add (const Value& value)
{
    members.insert (classifiedText (value));
}

const Values& CaseSensitiveStringClassifier::values()
{
    // The list is rebuilt from members on each call, so the contents behind an earlier returned
    // reference change too. Entries come out as plain StringType values, whatever type was added.
    list.clear();
    for (const auto& member : members)
    {
        ValuePayload payload;
        payload.setPointer (new juce::String (member));
        list.add (Value (StringType::instance(), payload));
    }
    return list;
}

void CaseSensitiveStringClassifier::setValues (const Values& newValues)
{
    // Members and list are separate, so passing in the list returned by values() still works after
    // this clear.
    members.clear();
    for (int i = 0; i < newValues.size(); ++i)
        add (newValues.get (i));
}

bool CaseSensitiveStringClassifier::contains (const Value& value) const
{
    // Uses the same conversion as add, so a non-string value is looked up by its text form.
    return members.count (classifiedText (value)) > 0;
}
} // namespace trelm
