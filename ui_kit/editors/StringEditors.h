#pragma once

#include "foundation/trelm/StringTypes.h"
#include "ui_kit/editors/TextValueEditor.h"

namespace trelm
{
/** The text field of one string value type, the base of the string editors below.

    It edits values of exactly its own type (a value of a derived type that has no
    editor of its own is not accepted) and commits the typed text on focus loss
    through its type's `commitEditedText`, which cleans it as the type requires and
    stores nothing when the value already holds that text. No text is checked while
    it is typed. The limited types take at most 256 characters while typing, and
    their commit cuts to 256 again. Message thread only. */
template <typename EditedType>
class StringTypeEditor : public TextValueEditor
{
public:
    ~StringTypeEditor() override;

    /** True only for a value whose type is exactly the editor's own. */
    bool accepts (const Value& value) const override;
    /** A copy of the value's string. */
    juce::String toText (const Value& value) const override;
    bool isValidText (const juce::String&) const override { return true; }
    /** Commits through the type's cleaning; always true. */
    bool fromText (const juce::String& text, Value& value) override;

protected:
    StringTypeEditor (bool multiLine, int maximumLength);
    /** The type whose values this editor edits. */
    virtual const EditedType& editedType() const;
};

/** One line. */
class StringType::Editor : public StringTypeEditor<StringType>
{
public:
    Editor();

protected:
    Editor (bool multiLine, int maximumLength);
};

/** One line; text compared without regard to case. */
class CaseInsensitiveStringType::Editor : public StringTypeEditor<CaseInsensitiveStringType>
{
public:
    Editor();
};

/** One line of at most 256 characters. */
class LimitedInsensitiveStringType::Editor : public StringTypeEditor<LimitedInsensitiveStringType>
{
public:
    Editor();
};

/** Several lines with word wrap, kept as typed. */
class TextType::Editor : public StringType::Editor
{
public:
    Editor();

protected:
    const StringType& editedType() const override;
};

/** Several lines with word wrap, at most 256 characters. */
class LimitedTextType::Editor : public StringType::Editor
{
public:
    Editor();

protected:
    const StringType& editedType() const override;
};

/** Registers the string editors as the editable facet of their types, and
    the drawing of their text with a style as their presentable facet (they
    make no viewer of their own): after it, `StringType`,
    `WhitespaceInsensitiveStringType`, `TextType`, `LimitedTextType`,
    `CaseInsensitiveStringType`, `AtomicStringType` and
    `LimitedInsensitiveStringType` values make their editors. Call it once at
    start-up on the message thread, with the kit's other value-type facets;
    repeating it is harmless. */
void registerStringEditors();
} // namespace trelm
