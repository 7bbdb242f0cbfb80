#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace sorvane
{
/** True when the text is not empty and holds both "{{" and "}}" (anywhere, in any order):
    the text is still a template. */
bool isTemplated (const juce::String& text);

/** A copy of a map of template arguments (keys and values in the map's order) that its
    holder keeps between passes. Taking a map of the same keys again copies only the values
    that differ into the storage it has, so the rows of a list, which hand every text of a
    row the same keys with the row's values, allocate nothing. A value type; one thread. */
class HeldTemplateArguments
{
public:
    /** Becomes a copy of the map. */
    void assign (const juce::StringPairArray& arguments);
    void assign (const HeldTemplateArguments& other);

    const juce::StringArray& getKeys() const noexcept { return keys; }
    const juce::StringArray& getValues() const noexcept { return values; }
    int size() const noexcept { return keys.size(); }

private:
    void take (const juce::StringArray& newKeys, const juce::StringArray& newValues);

    juce::StringArray keys, values;
};

/** A skin text that may carry "{{name}}" placeholders (an attribute, a class list, a caption,
    a row template), kept with the names of its placeholders and the argument values its
    owner knows. Whenever the text or the arguments change, the values are substituted and
    the text tells whether any placeholder is left.

    A name is everything between a "{{" and the first "}}" after it; there is no escape and
    no nesting. Arguments are substituted key by key in the map's order, so a value may
    itself carry a placeholder that a later key fills. Six formatting functions are
    available while the map holds their key (the function name with its colon; the value
    is not used):

        TemplatedText t ("{{title}}, {{APP_friendlyDuration:{{length}}}}");
        t.setArguments (row);  // row: "length" = "125000", "APP_friendlyDuration:" = "", "title" = ...

    Values are put in as they are: a text that goes into script or markup must be escaped
    by whoever builds that script.

    Bad input never fails: a function placeholder without its closing "}}" ends that
    function's expansion and leaves the rest of the text as it is; an expansion that would
    grow the text past getMaxExpandedBytes leaves that key's placeholders unexpanded. The
    work is linear in the text's length for each key of the map.

    A value type; not thread-safe: one thread at a time (the message thread in the skin). */
class TemplatedText
{
public:
    TemplatedText() = default;
    explicit TemplatedText (const juce::String& rawText);

    /** False and nothing changes when the text equals the current text; otherwise the names
        are collected and the text expanded with the current arguments. */
    bool setText (const juce::String& rawText);

    /** Takes a copy of the map. With a template, re-expands it (even with equal values) and
        answers true; otherwise marks the text resolved and answers false. */
    bool setArguments (const juce::StringPairArray& newArguments);
    bool setArguments (const HeldTemplateArguments& newArguments);

    const juce::String& getText() const noexcept { return text; }
    /** The text as given, placeholders and all; empty when it has no placeholder names. */
    const juce::String& getTemplateText() const noexcept { return templateText; }
    bool isResolved() const noexcept { return resolved; }
    juce::StringArray getArgumentNames() const { return argumentNames; }
    bool hasArgumentNames() const noexcept { return ! argumentNames.isEmpty(); }
    bool isEmpty() const noexcept { return text.isEmpty(); }
    bool isNotEmpty() const noexcept { return text.isNotEmpty(); }

    /** The expanded text of one step never grows past this many bytes (UTF-8). */
    static constexpr size_t getMaxExpandedBytes() noexcept { return size_t { 64 } << 20; }

    /** Bytes examined by this thread's placeholder scans since the last reset: the cost
        measure of collection and expansion. */
    static std::uint64_t getScanCount() noexcept;
    static void resetScanCount() noexcept;

private:
    void update (const juce::String& rawText);
    /** The template (its UTF-8 bytes) expanded with the arguments into the text. */
    void expand (const std::string& raw);
    bool argumentsTaken();

    juce::String text;
    juce::String templateText;
    bool resolved = true;
    juce::StringArray argumentNames;
    HeldTemplateArguments arguments;
};

/** A list of templated texts: class lists and other attributes of several items. */
class TemplatedTextList : public juce::Array<TemplatedText>
{
public:
    /** Appends one item per token; tokens are separated by blanks, tabs, carriage returns and
        line feeds. With preserveQuotes a double-quoted stretch does not split (the quotes stay
        in the item). */
    void addTokens (const juce::String& text, bool preserveQuotes);

    /** setArguments on every item; true when any item was re-expanded. */
    bool setArguments (const juce::StringPairArray& newArguments);

    juce::StringArray getAllArgumentNames() const;
    /** True when any item has a placeholder name. */
    bool hasArgumentNames() const;
    bool containsText (const juce::String& itemText) const;
    void removeText (const juce::String& itemText, bool ignoreCase);
    juce::String joinTexts() const;

    bool operator== (const TemplatedTextList& other) const;
    bool operator!= (const TemplatedTextList& other) const { return ! operator== (other); }
};

} // namespace sorvane
