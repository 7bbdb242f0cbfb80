#pragma once

#include <juce_core/juce_core.h>

namespace remote_media
{
/** The text a token saves: its values as a `juce::PropertySet` written as an XML document
    with a declaration, encoding "UTF-8" and lines wrapped at 60. */
juce::String writeTokenText (const juce::PropertySet& values, const juce::String& rootName);

/** Reads a saved text through the guarded XML reader: true and the values when the text
    is such a document with the root `rootName`; false (and `values` untouched) otherwise. */
bool readTokenText (const juce::String& text, const juce::String& rootName, juce::PropertySet& values);

/** The answer of an OAuth endpoint as JSON; a void var when it is empty or not JSON. */
juce::var parseTokenAnswer (const juce::String& answer);
} // namespace remote_media
