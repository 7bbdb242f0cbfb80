/*
 * Converts three kinds of setting value to and from the text that is stored for them. The
 * controller mapping is cut apart at its named markers in a fixed order, the string array is split
 * at blanks with regard to quotes, and the integer pair is split at its comma. Each toText writes
 * what its fromText expects, so the two must be changed together. Reading never reports an error:
 * incomplete text gives partial or default contents.
 */
#include "framework/settings/CustomValues.h"

namespace settings
{
//==============================================================================
ControllerMappingPropertyValue::ControllerMappingPropertyValue (const juce::String& in, const juce::String& out, int id,
                                                                bool useIn, bool useOut, bool isForced)
    : inputName (in), outputName (out), controller (id), useInput (useIn), useOutput (useOut), forced (isForced)
{
}

namespace
{
/** Takes the part of `rest` before `marker` (all of it when the marker is missing)
    and moves `rest` past the marker; false when the marker is missing. */
bool takeUntil (juce::String& rest, const juce::String& marker, juce::String& part)
{
    // For "Keys out:Synth" and the marker " out:", part becomes "Keys" and rest becomes "Synth".
    // Without the marker, rest is left unmoved.
    const int found = rest.indexOfIgnoreCase (marker);
    if (found < 0)
    {
        part = rest;
        return false;
    }
    part = rest.substring (0, found);
    rest = rest.substring (found + marker.length());
    return true;
}
} // namespace

void ControllerMappingPropertyValue::fromText (const juce::String& text)
{
    // Text without "in:" changes nothing. Further on, reading stops at the first missing marker,
    // and the fields not yet reached keep their earlier values.
    const int start = text.indexOfIgnoreCase ("in:");
    if (start < 0)
        return;

    auto rest = text.substring (start + 3);
    juce::String part;
    const bool hasOutput = takeUntil (rest, " out:", part);
    inputName = part;
    if (! hasOutput)
        return;

    const bool hasUseIn = takeUntil (rest, " useIn:", part);
    outputName = part;
    if (! hasUseIn)
        return;

    const bool hasUseOut = takeUntil (rest, " useOut:", part);
    // This is set before the check for useOut, so it is also read from text that ends here;
    // getIntValue takes just the leading number.
    useInput = part.getIntValue() == 1;
    if (! hasUseOut)
        return;

    // In the older form, "1 14bits:0 forced:0" yields useOutput from the "1", and rest moves on to
    // "0 forced:0". The 14bits flag itself is not kept.
    if (rest.containsIgnoreCase (" 14bits:"))
    {
        takeUntil (rest, " 14bits:", part);
        useOutput = part.getIntValue() == 1;
    }
    else
    {
        const auto marker = rest.containsIgnoreCase (" forced:") ? " forced:" : " controllerId:";
        const int found = rest.indexOfIgnoreCase (marker);
        useOutput = (found < 0 ? rest : rest.substring (0, found)).getIntValue() == 1;
    }

    // A missing forced flag reads as false, whereas a missing or empty controllerId leaves the
    // controller as it was.
    forced = rest.containsIgnoreCase (" forced:1");

    const int idAt = rest.indexOfIgnoreCase (" controllerId:");
    const auto idText = idAt < 0 ? juce::String() : rest.substring (idAt + 14);
    if (idText.isNotEmpty())
        controller = idText.getIntValue();
}

juce::String ControllerMappingPropertyValue::toText() const
{
    // The blank before each marker is part of what fromText searches for, so neither the blanks
    // nor the order can change on their own.
    return "in:" + inputName + " out:" + outputName + " useIn:" + (useInput ? "1" : "0")
           + " useOut:" + (useOutput ? "1" : "0") + " forced:" + (forced ? "1" : "0")
           + " controllerId:" + juce::String (controller);
}

//==============================================================================
StringArrayPropertyValue::StringArrayPropertyValue (const juce::StringArray& items) : array (items) {}

namespace
{
bool isSeparator (juce::juce_wchar c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool needsQuotes (const juce::String& item)
{
    // An empty item needs quotes because it would otherwise leave no trace between the blanks. The
    // set must include each character that isSeparator accepts.
    return item.isEmpty() || item.containsAnyOf (" \t\r\n\"\\");
}
} // namespace

void StringArrayPropertyValue::fromText (const juce::String& text)
{
    array.clear();
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        if (isSeparator (*p))
        {
            ++p;
            continue;
        }

        // One item: plain characters, and quoted runs whose quotes are dropped and
        // whose backslash escapes are undone; an unclosed quote runs to the end.
        juce::String item;
        bool inQuotes = false;
        while (! p.isEmpty() && (inQuotes || ! isSeparator (*p)))
        {
            const auto c = p.getAndAdvance();
            // Quotes switch the mode without ending the item, so a"b c"d reads as the single item
            // ab cd, and a bare pair of quotes gives an empty item. A backslash escapes only
            // inside quotes and only before a quote or another backslash; elsewhere it is an
            // ordinary character.
            if (c == '"')
                inQuotes = ! inQuotes;
            else if (inQuotes && c == '\\' && (*p == '"' || *p == '\\'))
                item += p.getAndAdvance();
            else
                item += c;
        }
        array.add (item);
    }
}

juce::String StringArrayPropertyValue::toText() const
{
    juce::StringArray written;
    for (const auto& item : array)
    {
        // Backslashes are doubled before quotes are escaped. In the reverse order, the backslashes
        // added for the quotes would be doubled too, and the item would not read back.
        if (needsQuotes (item))
            written.add ("\"" + item.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"");
        else
            written.add (item);
    }
    return written.joinIntoString (" ");
}

//==============================================================================
IntPairPropertyValue::IntPairPropertyValue (int a, int b) : first (a), second (b) {}

void IntPairPropertyValue::fromText (const juce::String& text)
{
    // Without a comma the part before it is empty and the whole text is the second number.
    const int comma = text.indexOfChar (',');
    first = comma < 0 ? 0 : text.substring (0, comma).getIntValue();
    // For "640,480" the comma is at 3, so this reads from 4 on; with no comma, -1 + 1 starts at 0.
    second = text.substring (comma + 1).getIntValue();
}

juce::String IntPairPropertyValue::toText() const
{
    return juce::String (first) + "," + juce::String (second);
}
} // namespace settings
