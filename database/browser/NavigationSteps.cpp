/*
 * Turns the "navigationStep" elements of the skin's browser columns into plain settings structs.
 * Both `read` functions hand a callback to `readStep`, which walks the children once, drops
 * parameters that are incomplete or switched off, and passes on the rest; the callback sorts each
 * one into a field by its name. The row template takes another path: `readStep` returns it as
 * text. The functions keep no state between calls.
 */
#include "database/browser/NavigationSteps.h"

#include "framework/program/FeatureSwitches.h"

namespace samples
{
namespace navigation_elements
{
namespace step_reading
{
// These strings are built during static initialisation, so the readers below must not be called
// from another file's static initialisers.
const juce::String parameterTag ("param");
const juce::String cellTemplateTag ("cellTemplate");
const juce::String displayStyleName ("displayStyle");

bool isUsableParameter (const juce::XmlElement& element)
{
    return element.hasTagName (parameterTag) && element.hasAttribute ("name") && element.hasAttribute ("value");
}
} // namespace step_reading

juce::String readDisplayStyle (const juce::XmlElement& child)
{
    if (! step_reading::isUsableParameter (child) || child.getStringAttribute ("name") != step_reading::displayStyleName)
        return {};
    const auto value = child.getStringAttribute ("value");
    // An unknown style reads the same as no style at all, so the caller can test for one empty
    // text.
    return value == "slider" || value == "columns" ? value : juce::String();
}

juce::String readStep (const juce::XmlElement& step,
                       const std::function<void (const juce::String&, const juce::String&, const juce::XmlElement&)>& apply)
{
    juce::String cellTemplate;
    for (const auto* child : step.getChildIterator())
    {
        if (child->hasTagName (step_reading::cellTemplateTag))
        {
            cellTemplate = cellTemplateText (*child);
        }
        else if (step_reading::isUsableParameter (*child))
        {
            // A parameter without the attribute reads as an empty text and is applied without
            // asking the switches.
            const auto feature = child->getStringAttribute ("feature");
            if (feature.isEmpty() || program::FeatureSwitches::getInstance().isEnabled (feature))
                apply (child->getStringAttribute ("name"), child->getStringAttribute ("value"), *child);
        }
    }
    return cellTemplate;
}

juce::StringArray splitList (const juce::String& value)
{
    // JUCE's tokenizer keeps the empty items between separators and gives nothing for an
    // empty text, which is what skins rely on.
    return juce::StringArray::fromTokens (value, ",", "\n");
}

juce::String cellTemplateText (const juce::XmlElement& cellTemplate)
{
    const auto* row = cellTemplate.getFirstChildElement();
    // Text between the tags, such as stray words, counts as a child node and is stepped over;
    // elements after the first one are ignored.
    while (row != nullptr && row->isTextElement())
        row = row->getNextElement();
    if (row == nullptr)
        return {};

    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;
    return row->toString (format);
}
} // namespace navigation_elements

StepSettings StepSettings::read (const juce::XmlElement& step)
{
    using navigation_elements::splitList;
    StepSettings settings;
    // Each table maps a parameter name to a pointer to the member it fills, so a new plain
    // parameter needs only a field and an entry here.
    const std::map<juce::String, juce::String StepSettings::*> texts {
        { "tableName", &StepSettings::tableName },   { "joinDirective", &StepSettings::joinDirective },
        { "distinct", &StepSettings::distinct },     { "whereQuery", &StepSettings::whereQuery },
    };
    const std::map<juce::String, juce::StringArray StepSettings::*> lists {
        { "navigationColumn", &StepSettings::navigationColumns },
        { "navigationTerm", &StepSettings::navigationTerms },
        { "filterColumn", &StepSettings::filterColumns },
        { "filterTerm", &StepSettings::filterTerms },
        { "sortColumns", &StepSettings::sortColumns },
        { "userFilterableColumns", &StepSettings::userFilterableColumns },
    };

    settings.cellTemplate = navigation_elements::readStep (
        step, [&] (const juce::String& name, const juce::String& value, const juce::XmlElement& parameter) {
            // A repeated text parameter replaces the earlier value, while a repeated list
            // parameter adds to it: "navigationColumn" given as "a,b" and then as "c" leaves a, b,
            // c.
            if (auto text = texts.find (name); text != texts.end())
            {
                settings.*(text->second) = value;
            }
            else if (auto list = lists.find (name); list != lists.end())
            {
                (settings.*(list->second)).addArray (splitList (value));
            }
            else if (name == "includeWildcardEntry")
            {
                // The first non-blank character decides: 1, t, T, y or Y.
                settings.includeWildcardEntry = parameter.getBoolAttribute ("value");
                // The wildcard's label comes from an extra attribute of the same element, which is
                // why the callback receives the element as well as its value.
                settings.wildcardText = parameter.getStringAttribute ("text");
            }
        });
    return settings;
}

FilesStepSettings FilesStepSettings::read (const juce::XmlElement& step)
{
    FilesStepSettings settings;
    settings.cellTemplate = navigation_elements::readStep (
        step, [&settings] (const juce::String& name, const juce::String& value, const juce::XmlElement&) {
            // Only the exact text "true" shows hidden files; "1" or "True" leaves them hidden,
            // unlike the looser reading of "includeWildcardEntry". When a name is repeated the
            // last value wins.
            if (name == "rootDirectory")
                settings.rootDirectory = value;
            else if (name == "filesFilter")
                settings.filesFilter = value;
            else if (name == "showHiddenFiles")
                settings.showHiddenFiles = value == "true";
        });
    return settings;
}
} // namespace samples
