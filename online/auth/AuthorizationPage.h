#pragma once

#include "online/auth/ServiceInfos.h"

#include <utility>
#include <vector>

namespace remote_media
{
/** Name and value pairs of an authorisation page, in the order they are sent. */
using PageParameters = std::vector<std::pair<juce::String, juce::String>>;

/** Begins a login of the record's service (`PendingLogins::begin`, replacing one in
    progress) and returns its authorisation page: the record's "client_id" and
    "redirect_uri", then `leading`, the login's "state", `afterState`, and last the PKCE
    "code_challenge" with "code_challenge_method" "S256". Each service's page keeps its
    own order, which its service expects. Any thread. */
juce::URL beginAuthorizationPage (const ServiceInfos& infos, const PageParameters& leading,
                                  const PageParameters& afterState = {});
} // namespace remote_media
