/*
 * Renews an access token with its refresh token once its age passes expiresIn. getToken checks the
 * age, and requestRefresh picks the thread: the message thread sets a flag and wakes the token's
 * thread, whose doThreadWork refreshes, while other threads refresh in place. Two locks share the
 * work: lock guards the values for short copies, and refreshLock spans the whole request to the
 * service.
 */
#include "online/auth/RefreshingAuthToken.h"

#include "online/auth/SavedTokenText.h"
#include "online/net/HttpRequests.h"

namespace remote_media
{
RefreshingAuthToken::RefreshingAuthToken (const ServiceInfos& serviceInfos) : AuthInfo (serviceInfos)
{
}

RefreshingAuthToken::~RefreshingAuthToken()
{
    // doThreadWork uses refreshPending and refreshLock, so the thread must end before these
    // members are destroyed.
    stopTokenThread();
}

juce::String RefreshingAuthToken::getToken (bool refreshAllowed)
{
    if (refreshAllowed)
        refreshIfOutOfDate();
    return copyAccessToken();
}

void RefreshingAuthToken::setToken (const juce::String& token, bool refreshUserDetails)
{
    replaceAccessToken (token, refreshUserDetails);
}

juce::String RefreshingAuthToken::getRefreshToken() const
{
    const juce::ScopedLock guard (lock);
    return refreshToken;
}

int RefreshingAuthToken::getExpiresIn() const
{
    const juce::ScopedLock guard (lock);
    return expiresIn;
}

juce::Time RefreshingAuthToken::getGenerationTime() const
{
    const juce::ScopedLock guard (lock);
    return generationTime;
}

void RefreshingAuthToken::setGenerationTime (juce::Time time)
{
    const juce::ScopedLock guard (lock);
    generationTime = time;
}

void RefreshingAuthToken::writeRefreshValues (juce::PropertySet& values) const
{
    const juce::ScopedLock guard (lock);
    values.setValue ("expires_in", expiresInText);
    values.setValue ("refresh_token", refreshToken);
    // Milliseconds since 1970 fit a double exactly, so the time survives saving and loading.
    values.setValue ("generationTime", static_cast<double> (generationTime.toMilliseconds()));
}

void RefreshingAuthToken::readRefreshValues (const juce::PropertySet& values)
{
    setExpiresIn (values.getValue ("expires_in"));
    const juce::ScopedLock guard (lock);
    refreshToken = values.getValue ("refresh_token");
    // A missing time reads as 0, the year 1970, so a restored token with a refresh token normally
    // counts as out of date and is renewed at the first getToken (true).
    generationTime = juce::Time (static_cast<juce::int64> (values.getDoubleValue ("generationTime", 0.0)));
}

void RefreshingAuthToken::dropAccessToken()
{
    setGenerationTime (juce::Time::getCurrentTime());
    setToken ({}, true);
    setExpiresIn ({});
    notifyListeners();
}

void RefreshingAuthToken::dropRefreshToken()
{
    const juce::ScopedLock guard (lock);
    // An empty refresh token makes isOutOfDate() false, which ends all further refreshing.
    refreshToken = {};
    expiresIn = 0;
}

void RefreshingAuthToken::setExpiresIn (const juce::String& text)
{
    const juce::ScopedLock guard (lock);
    expiresInText = text;
    // Empty text or text without a leading number gives a lifetime of 0.
    expiresIn = text.getIntValue();
}

// With a lifetime of 3600, a token is still in date at exactly 3600 seconds and out of date at
// 3601.
bool RefreshingAuthToken::isOutOfDate() const
{
    const juce::ScopedLock guard (lock);
    // Without a refresh token there is nothing to refresh with: the service would only
    // refuse it, and the old token is kept until a login replaces it.
    return refreshToken.isNotEmpty() && (juce::Time::getCurrentTime() - generationTime).inSeconds() > expiresIn;
}

void RefreshingAuthToken::refreshIfOutOfDate()
{
    if (isOutOfDate())
        requestRefresh();
}

void RefreshingAuthToken::requestRefresh()
{
    // The message thread never waits for the service: its refresh goes to the token's thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // The flag must be set before the wake-up, or the thread could look, find nothing to do
        // and sleep again.
        refreshPending = true;
        wakeThread();
    }
    else
    {
        refresh();
    }
}

void RefreshingAuthToken::doThreadWork()
{
    // Reading and clearing are one step: requests made before it share one refresh, and one made
    // during the refresh stays set for the next round.
    if (refreshPending.exchange (false))
        refresh();
    AuthInfo::doThreadWork();
}

void RefreshingAuthToken::refresh()
{
    // A thread that waits here finds the renewed values at the check below and sends no second
    // request with the old refresh token.
    const juce::ScopedLock refreshing (refreshLock);
    // Another thread may have refreshed while this one waited.
    if (! isOutOfDate())
        return;

    auto& infos = getInfos();
    auto url = RequestURL (infos.tokenURL)
                   .withParameter ("client_id", infos.clientId)
                   .withParameter ("client_secret", infos.clientSecret)
                   .withParameter ("refresh_token", getRefreshToken())
                   .withParameter ("grant_type", "refresh_token");
    auto answer = parseTokenAnswer (readText (url, true));

    if (answer["error"].toString().isNotEmpty())
    {
        logout();
        return;
    }

    if (auto fresh = answer["access_token"].toString(); fresh.isNotEmpty())
    {
        // Time and lifetime go in before the token, because setToken also asks for fresh user
        // details; a fetch that calls getToken (true) would otherwise still see an expired token
        // and refresh again.
        setGenerationTime (juce::Time::getCurrentTime());
        setExpiresIn (answer["expires_in"].toString());
        takeRefreshAnswer (answer);
        setToken (fresh, true);
    }
    // No answer, or one without a token: the old tokens stay, to be refreshed next time.
    notifyListeners();
}
} // namespace remote_media
