#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace sorvane
{
/** Colours the layout debug window's source view: C-family tokens read with the rules of
    JUCE's C++ tokeniser functions, numbered as the token enumeration below, each with its
    entry of the same number in the colour scheme.

    Threads: whichever thread owns the code editor (the message thread). */
class XmlCodeTokeniser : public juce::CodeTokeniser
{
public:
    enum TokenType
    {
        tokenType_error = 0,
        tokenType_comment,
        tokenType_keyword,
        tokenType_identifier,
        tokenType_integer,
        tokenType_float,
        tokenType_string,
        tokenType_operator,
        tokenType_bracket,
        tokenType_punctuation,
        tokenType_preprocessor
    };

    XmlCodeTokeniser() = default;

    int readNextToken (juce::CodeDocument::Iterator& source) override;
    /** One entry per token type, in the order of the enumeration. */
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;

    /** An identifier of 2 to 16 characters listed for its own length. */
    static bool isKeyword (const juce::String& identifier);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XmlCodeTokeniser)
};
} // namespace sorvane
