/*
 * Builds the address of a service's login page. The login is registered with PendingLogins first,
 * because the state and the code challenge both come from that entry. Parameters are appended in
 * the order of the calls, so moving a call changes the order sent.
 */
#include "online/auth/AuthorizationPage.h"

#include "online/auth/PendingLogins.h"

namespace remote_media
{
namespace
{
juce::URL withParameters (juce::URL url, const PageParameters& parameters)
{
    for (const auto& [name, value] : parameters)
        url = url.withParameter (name, value);
    return url;
}
} // namespace

juce::URL beginAuthorizationPage (const ServiceInfos& infos, const PageParameters& leading, const PageParameters& afterState)
{
    auto login = PendingLogins::getInstance().begin (infos.name, infos.state);
    auto url = juce::URL (infos.authorizeURL)
                   .withParameter ("client_id", infos.clientId)
                   .withParameter ("redirect_uri", infos.redirectURI);
    url = withParameters (url, leading).withParameter ("state", login.state);
    // Only the challenge derived from the verifier enters the address, not the verifier.
    return withParameters (url, afterState)
        .withParameter ("code_challenge", PendingLogins::challengeOf (login.codeVerifier))
        .withParameter ("code_challenge_method", "S256");
}
} // namespace remote_media
