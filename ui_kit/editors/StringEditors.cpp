/*
 * Gives the string types their text fields from one shared template body. The template shows a
 * value's string, accepts values by type identity and hands typed text to the type for cleaning
 * and storing. The nested editors choose the line mode and length limit, and the two multi-line
 * ones override editedType() to reuse the plain string editor for their own type.
 */
#include "ui_kit/editors/StringEditors.h"

namespace trelm
{
namespace
{
constexpr int limitedLength = textcleaning::limitedLength;

// A payload that holds no string yields an empty text.
juce::String stringOf (const Value& value)
{
    const auto* text = StringType::get (value.getPayload());
    return text != nullptr ? *text : juce::String();
}
} // namespace

//==============================================================================
template <typename EditedType>
StringTypeEditor<EditedType>::StringTypeEditor (bool multiLine, int maximumLength)
{
    // Typing is never checked; the commit cleans the text instead.
    stopValidating();
    setMultiLine (multiLine, true);
    // An empty set of allowed characters allows any character.
    setInputRestrictions (maximumLength, {});
}

template <typename EditedType>
StringTypeEditor<EditedType>::~StringTypeEditor()
{
    releaseValue();
}

template <typename EditedType>
const EditedType& StringTypeEditor<EditedType>::editedType() const
{
    return EditedType::instance();
}

// Since editedType() is virtual, a derived editor is compared with its own type here without
// overriding this method.
template <typename EditedType>
bool StringTypeEditor<EditedType>::accepts (const Value& value) const
{
    return value.getType() == &editedType();
}

template <typename EditedType>
juce::String StringTypeEditor<EditedType>::toText (const Value& value) const
{
    return stringOf (value);
}

template <typename EditedType>
bool StringTypeEditor<EditedType>::fromText (const juce::String& text, Value& value)
{
    editedType().commitEditedText (text, value);
    return true;
}

// The template bodies exist only in this source file, so a further EditedType needs its own line
// here to link.
template class StringTypeEditor<StringType>;
template class StringTypeEditor<CaseInsensitiveStringType>;
template class StringTypeEditor<LimitedInsensitiveStringType>;

//==============================================================================
StringType::Editor::Editor() : Editor (false, 0) {}
StringType::Editor::Editor (bool multiLine, int maximumLength) : StringTypeEditor (multiLine, maximumLength) {}

// A maximum length of 0 sets no limit.
TextType::Editor::Editor() : StringType::Editor (true, 0) {}
const StringType& TextType::Editor::editedType() const { return TextType::instance(); }

LimitedTextType::Editor::Editor() : StringType::Editor (true, limitedLength) {}
const StringType& LimitedTextType::Editor::editedType() const { return LimitedTextType::instance(); }

CaseInsensitiveStringType::Editor::Editor() : StringTypeEditor (false, 0) {}

LimitedInsensitiveStringType::Editor::Editor() : StringTypeEditor (false, limitedLength) {}
} // namespace trelm
