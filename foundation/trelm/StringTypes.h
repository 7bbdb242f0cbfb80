#pragma once

#include "foundation/text/Classifier.h"
#include "foundation/trelm/CustomTypes.h"
#include "foundation/trelm/Values.h"

#include <set>

namespace trelm
{
/** Single-line strings ordered without regard to case. */
class CaseInsensitiveStringType : public StringType
{
public:
    /** The text field that edits values of exactly this type (built by the UI kit). */
    class Editor;

    static const CaseInsensitiveStringType& instance();

    /** Trimmed with line breaks as spaces into a value of this type; only line breaks
        made spaces when the value changes type. */
    void commitEditedText (const juce::String& text, Value& value) const override;

protected:
    int compareStrings (const juce::String& a, const juce::String& b) const override;
};

/** Case-insensitive single-line strings of at most 256 characters, classified by
    their exact text. */
class LimitedInsensitiveStringType : public StringType
{
public:
    /** The text field that edits values of exactly this type (built by the UI kit). */
    class Editor;

    static const LimitedInsensitiveStringType& instance();

    bool isClassifiable (const ValuePayload&) const override;
    /** A new `CaseSensitiveStringClassifier`, owned by the caller. */
    Classifier* createClassifier (const ValuePayload&) const override;

    void commitEditedText (const juce::String& text, Value& value) const override;

protected:
    int compareStrings (const juce::String& a, const juce::String& b) const override;
};

/** Multi-line text, kept as typed. */
class TextType : public StringType
{
public:
    /** The text field that edits values of exactly this type (built by the UI kit). */
    class Editor;

    static const TextType& instance();

    void commitEditedText (const juce::String& text, Value& value) const override;
    bool keepsLineBreaks() const override;
};

/** Multi-line text of at most 256 characters. */
class LimitedTextType : public StringType
{
public:
    /** The text field that edits values of exactly this type (built by the UI kit). */
    class Editor;

    static const LimitedTextType& instance();

    void commitEditedText (const juce::String& text, Value& value) const override;
    bool keepsLineBreaks() const override;
};

/** A string type of its own identity that otherwise behaves as `StringType`. */
class WhitespaceInsensitiveStringType : public StringType
{
public:
    static const WhitespaceInsensitiveStringType& instance();
};

/** A case-insensitive string type of its own identity. */
class AtomicStringType : public CaseInsensitiveStringType
{
public:
    static const AtomicStringType& instance();
};

/** The set of distinct texts of the values added, ordered by character code.

    A string value is classified by its string; a value of any other type by its
    type's text form. One user at a time.
*/
class CaseSensitiveStringClassifier : public Classifier
{
public:
    void add (const Value& value) override;
    const Values& values() override;
    void setValues (const Values& values) override;
    bool contains (const Value& value) const override;

private:
    struct ByCharacterCode
    {
        bool operator() (const juce::String& a, const juce::String& b) const { return a.compare (b) < 0; }
    };

    std::set<juce::String, ByCharacterCode> members;
    Values list;
};

/** Text cleaning of edited strings. */
namespace textcleaning
{
/** Every line feed and carriage return becomes one space. */
juce::String lineBreaksToSpaces (const juce::String& text);
/** The first 256 characters. */
juce::String limit (const juce::String& text);

constexpr int limitedLength = 256;
} // namespace textcleaning
} // namespace trelm
