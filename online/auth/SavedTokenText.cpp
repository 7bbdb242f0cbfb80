/*
 * Converts token values to XML text and back, and trades an authorisation code for a service's
 * token answer. The exchange takes its verifier from the pending logins and ends that login
 * afterwards.
 */
#include "online/auth/SavedTokenText.h"

#include "foundation/core/GuardedJson.h"
#include "foundation/core/GuardedXml.h"
#include "online/auth/PendingLogins.h"
#include "online/auth/ServiceInfos.h"
#include "online/net/HttpRequests.h"

namespace remote_media
{
// The root name marks whose values these are; readTokenText accepts the text only under the same
// name.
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
    // Restoring replaces what values held before; on the failing paths above it is left untouched.
    values.restoreFromXml (*read.root);
    return true;
}

juce::var parseTokenAnswer (const juce::String& answer)
{
    // Looking up a property of this empty value gives empty text, so callers need no separate
    // check.
    if (answer.isEmpty())
        return {};
    return core::GuardedJson::parse (answer).value;
}
juce::var requestCodeExchange (const ServiceInfos& infos, const juce::String& code)
{
    auto& pending = PendingLogins::getInstance();
    const auto verifier = pending.codeVerifier (infos.name);
    auto url = RequestURL (infos.tokenURL)
                   .withParameter ("code", code)
                   .withParameter ("client_id", infos.clientId)
                   .withParameter ("client_secret", infos.clientSecret)
                   .withParameter ("redirect_uri", infos.redirectURI)
                   .withParameter ("grant_type", "authorization_code");
    // There is no verifier when no login of this service is recorded, and the parameter is then
    // left out.
    if (verifier.isNotEmpty())
        url = url.withParameter ("code_verifier", verifier);
    auto answer = parseTokenAnswer (readText (url, true));
    // The login ends whatever the answer was, so another try has to start with a new authorisation
    // page.
    pending.end (infos.name);
    return answer;
}
} // namespace remote_media
