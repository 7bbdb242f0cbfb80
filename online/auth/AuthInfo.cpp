/*
 * Keeps a token's access text and user details usable from several threads and tells listeners
 * when they change. Both values are replaced and copied under the lock, while the listener list
 * has no lock and belongs to the message thread. A refresh asked for on the message thread sets a
 * flag and wakes the token's thread; on another thread the fetch runs at once. Either way the new
 * details are stored first and the listeners told afterwards.
 */
#include "online/auth/AuthInfo.h"

#include <algorithm>

namespace remote_media
{
namespace
{
bool onMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}
} // namespace

AuthInfo::AuthInfo (const ServiceInfos& serviceInfos) : juce::Thread ("AuthInfo"), infos (serviceInfos)
{
}

AuthInfo::~AuthInfo()
{
    // The thread stops first, because while running it could trigger another update after the
    // cancel.
    stopTokenThread();
    cancelPendingUpdate();
}

void AuthInfo::run()
{
    // One thread for the token's life: it sleeps until woken, so a job asked while it
    // still runs is done on its next round rather than dropped.
    while (! threadShouldExit())
    {
        doThreadWork();
        // A notify that comes during doThreadWork stays signalled, so this wait then returns at
        // once.
        wait (-1);
    }
}

void AuthInfo::doThreadWork()
{
    // The flag is cleared before the fetch, so a request made during it sets the flag again and
    // gets its own round.
    if (userInfoWanted.exchange (false))
        fetchUserInfoNow();
}

void AuthInfo::wakeThread()
{
    if (! isThreadRunning())
        startThread();
    notify();
}

void AuthInfo::stopTokenThread()
{
    stopThread (threadStopTimeoutMs);
}

juce::String AuthInfo::getUserName() const
{
    auto info = getUserInfo();
    return info != nullptr ? info->name : juce::String();
}

juce::String AuthInfo::getUserId() const
{
    auto info = getUserInfo();
    return info != nullptr ? info->id : juce::String();
}

juce::String AuthInfo::getAvatarURL() const
{
    auto info = getUserInfo();
    return info != nullptr ? info->avatarURL : juce::String();
}

juce::String AuthInfo::getUserProperty (const juce::String& name) const
{
    // The local shared pointer keeps the details, and the value found in them, alive even if
    // another thread replaces them meanwhile.
    auto info = getUserInfo();
    if (info == nullptr)
        return {};
    auto* value = info->properties.getVarPointer (name);
    return value != nullptr ? value->toString() : juce::String();
}

void AuthInfo::addListener (Listener* listener)
{
    jassert (onMessageThread());
    listeners.push_back (listener);
    listener->authInfoChanged (this);
}

void AuthInfo::removeListener (Listener* listener)
{
    jassert (onMessageThread());
    // An unknown listener is ignored, and one added twice loses only its first entry.
    if (auto found = std::find (listeners.begin(), listeners.end(), listener); found != listeners.end())
        listeners.erase (found);
}

void AuthInfo::notifyListeners()
{
    if (onMessageThread())
        handleAsyncUpdate();
    else
        triggerAsyncUpdate();
}

void AuthInfo::handleAsyncUpdate()
{
    // A listener may remove itself (or another) while told: each is told only while it
    // is still listening.
    auto told = listeners;
    for (auto* listener : told)
        if (std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
            listener->authInfoChanged (this);
}

void AuthInfo::refreshUserInfo()
{
    {
        const juce::ScopedLock guard (lock);
        userInfo.reset();
    }
    if (onMessageThread())
    {
        // The flag is set before the wake, so the woken thread finds the job.
        userInfoWanted = true;
        wakeThread();
    }
    else
    {
        fetchUserInfoNow();
    }
}

void AuthInfo::fetchUserInfoNow()
{
    // The fetch runs without the lock, as it may wait on the network while the message thread's
    // getters need the lock.
    std::shared_ptr<const UserInfo> fetched = infos.fetchUserInfo (*this);
    {
        const juce::ScopedLock guard (lock);
        userInfo = std::move (fetched);
    }
    notifyListeners();
}

std::shared_ptr<const UserInfo> AuthInfo::getUserInfo() const
{
    const juce::ScopedLock guard (lock);
    return userInfo;
}
void AuthInfo::replaceAccessToken (const juce::String& token, bool refreshUserDetails)
{
    {
        const juce::ScopedLock guard (lock);
        accessToken = token;
    }
    // The new token is already stored here, because the fetch may read it back through the token.
    if (refreshUserDetails)
        refreshUserInfo();
    notifyListeners();
}

juce::String AuthInfo::copyAccessToken() const
{
    const juce::ScopedLock guard (lock);
    return accessToken;
}
} // namespace remote_media
