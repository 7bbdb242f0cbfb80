#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace samples
{
/** What one "navigationStep" element of a "databaseColumnNavigation" asks of its column:
    the query of its database view and what its list box offers. Read once when the
    element is initialised; a value type, any thread. */
struct StepSettings
{
    juce::String tableName, joinDirective, distinct, whereQuery, wildcardText, cellTemplate;
    juce::StringArray navigationColumns, navigationTerms, filterColumns, filterTerms, sortColumns, userFilterableColumns;
    bool includeWildcardEntry = false;

    /** The step's parameters and cell template; unknown parameters and children are left out. */
    static StepSettings read (const juce::XmlElement& step);
};

/** What one "navigationStep" element of a "filesColumnNavigation" asks of its column: the
    folder it opens (a path or a templated text), the files it lists, and the rows' template.
    A value type, any thread. */
struct FilesStepSettings
{
    juce::String rootDirectory, filesFilter, cellTemplate;
    bool showHiddenFiles = false;

    static FilesStepSettings read (const juce::XmlElement& step);
};

/** The reading rules the two browser elements share. Pure: any thread. */
namespace navigation_elements
{
/** The display style a "param" child names: "slider" or "columns"; empty for any other
    element, one without both "name" and "value", another name or another value. */
juce::String readDisplayStyle (const juce::XmlElement& child);

/** Reads a "navigationStep": calls `apply` (name, value, the param element) for each "param" child that has
    both "name" and "value" and whose optional "feature" is empty or names a feature switch
    that is on, in document order, and answers the row template of its "cellTemplate" child
    (the last one when there are several; see `cellTemplateText`). */
juce::String readStep (const juce::XmlElement& step,
                       const std::function<void (const juce::String& name, const juce::String& value,
                                                 const juce::XmlElement& parameter)>& apply);

/** The items of a list value, split at commas with the line feed as the only quote
    character; empty items between commas stay, and an empty value gives none. */
juce::StringArray splitList (const juce::String& value);

/** The first child element of a "cellTemplate" element as XML text with a header (UTF-8,
    lines wrapped at 60); empty when it has no child element. */
juce::String cellTemplateText (const juce::XmlElement& cellTemplate);
} // namespace navigation_elements
} // namespace samples
