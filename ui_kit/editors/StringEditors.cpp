#include "ui_kit/editors/StringEditors.h"


namespace trelm
{
namespace
{
constexpr int limitedLength = textcleaning::limitedLength;

void setUp (TextValueEditor& editor, bool multiLine, int maximumLength)
{
    // Typing is never checked; the commit cleans the text instead.
    editor.stopValidating();
    editor.setMultiLine (multiLine, true);
    // An empty set of allowed characters allows any character.
    editor.setInputRestrictions (maximumLength, {});
}

bool isExactly (const Value& value, const StringType& type) { return value.getType() == &type; }

juce::String stringOf (const Value& value)
{
    const auto* text = StringType::get (value.getPayload());
    return text != nullptr ? *text : juce::String();
}
} // namespace

//==============================================================================
StringType::Editor::Editor() { setUp (*this, false, 0); }

StringType::Editor::~Editor() { releaseValue(); }

const StringType& StringType::Editor::editedType() const { return StringType::instance(); }

bool StringType::Editor::accepts (const Value& value) const { return isExactly (value, editedType()); }

juce::String StringType::Editor::toText (const Value& value) const { return stringOf (value); }

bool StringType::Editor::fromText (const juce::String& text, Value& value)
{
    editedType().commitEditedText (text, value);
    return true;
}

TextType::Editor::Editor() { setUp (*this, true, 0); }

const StringType& TextType::Editor::editedType() const { return TextType::instance(); }

LimitedTextType::Editor::Editor() { setUp (*this, true, limitedLength); }

const StringType& LimitedTextType::Editor::editedType() const { return LimitedTextType::instance(); }

//==============================================================================
CaseInsensitiveStringType::Editor::Editor() { setUp (*this, false, 0); }

CaseInsensitiveStringType::Editor::~Editor() { releaseValue(); }

bool CaseInsensitiveStringType::Editor::accepts (const Value& value) const
{
    return isExactly (value, CaseInsensitiveStringType::instance());
}

juce::String CaseInsensitiveStringType::Editor::toText (const Value& value) const { return stringOf (value); }

bool CaseInsensitiveStringType::Editor::fromText (const juce::String& text, Value& value)
{
    CaseInsensitiveStringType::instance().commitEditedText (text, value);
    return true;
}

//==============================================================================
LimitedInsensitiveStringType::Editor::Editor() { setUp (*this, false, limitedLength); }

LimitedInsensitiveStringType::Editor::~Editor() { releaseValue(); }

bool LimitedInsensitiveStringType::Editor::accepts (const Value& value) const
{
    return isExactly (value, LimitedInsensitiveStringType::instance());
}

juce::String LimitedInsensitiveStringType::Editor::toText (const Value& value) const { return stringOf (value); }

bool LimitedInsensitiveStringType::Editor::fromText (const juce::String& text, Value& value)
{
    LimitedInsensitiveStringType::instance().commitEditedText (text, value);
    return true;
}
} // namespace trelm
