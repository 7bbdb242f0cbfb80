#include "online/auth/SavedTokenText.h"

#include "foundation/core/GuardedXml.h"

namespace remote_media
{
juce::String writeTokenText (const juce::PropertySet& values, const juce::String& rootName)
{
    auto xml = values.createXml (rootName);
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;
    return xml->toString (format);
}

bool readTokenText (const juce::String& text, const juce::String& rootName, juce::PropertySet& values)
{
    if (text.isEmpty())
        return false;
    auto read = core::GuardedXml::parse (text);
    if (read.root == nullptr || ! read.root->hasTagName (rootName))
        return false;
    values.restoreFromXml (*read.root);
    return true;
}

juce::var parseTokenAnswer (const juce::String& answer)
{
    juce::var parsed;
    if (answer.isEmpty() || juce::JSON::parse (answer, parsed).failed())
        return {};
    return parsed;
}
} // namespace remote_media
