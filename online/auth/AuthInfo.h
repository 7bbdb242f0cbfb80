#pragma once

#include "online/auth/ServiceInfos.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <vector>

namespace remote_media
{
/** A service's OAuth 2 token: holds the access token (and, for tokens that expire, the
    refresh data), opens the authorisation page, exchanges the code, refreshes, logs out,
    saves and restores itself as text, and keeps the logged-in user's details, fetched on
    its own thread ("AuthInfo"). Listeners are always told on the message thread.
    Owned by its service. The texts and the user details are replaced on other threads
    (the token's thread, an upload's pool thread) while the message thread reads them:
    every member keeps them under its lock and the getters return copies. */
class AuthInfo : public juce::Thread, public juce::AsyncUpdater
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The token or its user details changed; `token` may be null. */
        virtual void authInfoChanged (AuthInfo* token) = 0;
    };

    explicit AuthInfo (const ServiceInfos& infos);
    ~AuthInfo() override;

    /** The token's thread: does its pending jobs (fetching the user details and telling
        the listeners; a member's refresh), then sleeps until woken or stopped. */
    void run() override;

    virtual juce::String getUserName() const;
    virtual juce::String getUserId() const;
    virtual juce::String getAvatarURL() const;
    virtual juce::String getUserProperty (const juce::String& name) const;

    virtual bool logout() = 0;
    virtual juce::String saveState() const = 0;
    virtual void restoreState (const juce::String& text) = 0;
    virtual void openAuthorizationPage() = 0;
    virtual void exchangeCode (const juce::String& code) = 0;
    /** The access token; with `refreshAllowed` an out-of-date token may be refreshed first. */
    virtual juce::String getToken (bool refreshAllowed) = 0;
    virtual void setToken (const juce::String& token, bool refreshUserDetails) = 0;
    virtual bool needsLogin() const = 0;

    /** Appends the listener and tells it at once. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);
    /** On the message thread now; from any other thread through the asynchronous update. */
    void notifyListeners();
    /** Drops the user details and fetches them again: on the token's thread when called on
        the message thread, at once otherwise. */
    void refreshUserInfo();

    const ServiceInfos& getInfos() const noexcept { return infos; }

protected:
    /** What every member's `setToken` does: the access token replaced under the lock, the
        user details fetched again when asked, the listeners told. */
    void replaceAccessToken (const juce::String& token, bool refreshUserDetails);
    /** A copy of the access token. */
    juce::String copyAccessToken() const;

    void handleAsyncUpdate() override;
    /** Fetches the user details on the calling thread and tells the listeners. */
    void fetchUserInfoNow();
    /** A copy of the user details (null when there are none). */
    std::shared_ptr<const UserInfo> getUserInfo() const;
    /** The token's thread's jobs; a member adds its own (a refresh) before the base's. */
    virtual void doThreadWork();
    /** Starts the token's thread when it does not run, and wakes it for the pending jobs:
        a job asked while it runs is not lost. */
    void wakeThread();
    /** Stops the token's thread, waiting at most `threadStopTimeoutMs` (longer than one
        request's time-out). Every member calls it first in its destructor. */
    void stopTokenThread();

    static constexpr int threadStopTimeoutMs = 12000;

    mutable juce::CriticalSection lock; // the members' texts and the user details
    juce::String accessToken;           // under `lock`

private:
    std::vector<Listener*> listeners;
    std::shared_ptr<const UserInfo> userInfo; // replaced whole under `lock`, read as a copy
    std::atomic<bool> userInfoWanted { false };
    const ServiceInfos& infos;
};
} // namespace remote_media
