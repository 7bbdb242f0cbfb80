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

class ServiceInfos;

/** Exchanges an authorisation code at the record's token endpoint (a form POST of "code",
    "client_id", "client_secret", "redirect_uri", "grant_type" = "authorization_code" and,
    when the service's login is pending, its "code_verifier"), ends that pending login and
    answers the endpoint's JSON (void when none came). Blocks. */
juce::var requestCodeExchange (const ServiceInfos& infos, const juce::String& code);
} // namespace remote_media
