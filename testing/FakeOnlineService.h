#pragma once

#include "testing/LocalHttpServer.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace quelbrane_testing
{
/** A scripted OAuth 2 service on 127.0.0.1 for the online services' tests: one local
    server answers the authorisation, token, user, upload and revoke endpoints of every
    service (each service's paths are routed to the same endpoint), so a test points all
    of a service's host settings at `getAddress()`.

    - Authorisation ("/connect", "/o/oauth2/auth", "/authorize", "/oauth/authorize",
      "/dialog/oauth"): records the query and
      answers JSON {"code", "state"}: the code the relay page would show.
    - Token ("/oauth2/token", "/o/oauth2/token", "/token", "/oauth/token",
      "/oauth/access_token"): "authorization_code" (the
      code is used once; when it was issued with a "code_challenge", "code_verifier" must
      hash to it: base64url of SHA-256) and "refresh_token" grants; answers JSON with
      access_token, token_type, expires_in and refresh_token.
    - User ("/me.json", "/me", "/me/", "/youtube/v3/channels", "/user", "/user/me"): needs
      "Authorization: <scheme> <token>" with a live token; answers the user JSON.
    - Upload ("/tracks.json", "/tracks", "/upload", "/upload/"): records the body's bytes, answers
      JSON {"id", "permalink_url"}. "/upload/youtube/v3/videos?uploadType=resumable"
      answers a "Location" of an upload session whose PUT is recorded the same way.
    - Revoke ("/o/oauth2/revoke", "/revoke", "/logout"): the "token" of the form body (or
      query, or the token of the Authorization header) is no longer live.
    Every request is recorded. Faults are scripted per endpoint: the next `count`
    requests to it answer with the fault, then it answers normally again. A fault replaces
    only the answer: the endpoint has done its work (a code is spent, a grant given, an
    upload recorded), as when a real answer is lost on the way.
    The handler runs on the server's thread; every member is safe from any thread. */
class FakeOnlineService
{
public:
    enum class Endpoint
    {
        authorize,
        token,
        user,
        upload,
        revoke
    };

    enum class Fault
    {
        none,
        slow,          // the normal answer after `setSlowDelayMs`
        cut,           // the normal answer announced whole, the connection closed halfway
        clientError,   // 400 with a body that is not JSON
        serverError,   // 500 with a body that is not JSON
        malformedJson, // 200 with a body that is not JSON
        errorMember,   // 400 with {"error": "invalid_grant", ...}
        noAccessToken, // 200 with JSON lacking "access_token" (token endpoint), or lacking "id"
        noAnswer       // the connection closes without a status
    };

    struct Grant
    {
        juce::String accessToken, refreshToken, tokenType;
        int expiresIn = 0;
    };

    FakeOnlineService();
    ~FakeOnlineService();

    juce::String getAddress() const { return server.getAddress(); }
    LocalHttpServer& getServer() noexcept { return server; }

    /** When set, the token endpoint answers 401 {"error": "invalid_client"} to another
        client id, or to another secret when `secret` is not empty. */
    void setClient (const juce::String& clientId, const juce::String& secret);
    /** The scheme the user endpoint expects before the token: "Bearer" (default) or "OAuth". */
    void setUserAuthScheme (const juce::String& scheme);
    /** The user endpoint's answer (JSON text). */
    void setUserJson (const juce::String& json);
    /** The upload endpoint's answer; empty: {"id": n, "permalink_url": ...}. */
    void setUploadAnswer (const juce::String& json);
    /** The "expires_in" of the tokens given from now on (default 3600). */
    void setExpiresIn (int seconds);
    /** Whether grants carry a refresh token (default true). */
    void setIssueRefreshTokens (bool issue);
    void setSlowDelayMs (int milliseconds);

    /** Scripts the next `count` requests to `endpoint` (count < 0: every one until
        scripted again with `Fault::none`). */
    void fail (Endpoint endpoint, Fault fault, int count = 1);

    /** A code as if the user had consented on the authorisation page. */
    juce::String issueCode (const juce::String& codeChallenge = {});
    /** A live grant given without a login (tests that start logged in). */
    Grant issueGrant();
    bool isLive (const juce::String& accessToken) const;
    bool wasRevoked (const juce::String& accessToken) const;

    /** The queries the authorisation page got, each in the order sent. */
    std::vector<juce::StringPairArray> getAuthorizationQueries() const;
    /** The form fields of every token request, in order. */
    std::vector<juce::StringPairArray> getTokenRequests() const;
    /** The bodies the upload endpoint got, byte for byte. */
    std::vector<juce::MemoryBlock> getUploads() const;
    std::vector<LocalHttpServer::Request> getRequests() { return server.getRequests(); }
    /** Every request whose path (without its query) is `path`. */
    std::vector<LocalHttpServer::Request> getRequestsTo (const juce::String& path);

    /** Extra routes of a test, ahead of the built-in ones (exact path without query). */
    void addRoute (const juce::String& path, std::function<LocalHttpServer::Reply (const LocalHttpServer::Request&)> route);

    /** base64url (no padding) of SHA-256 of `verifier`: the S256 challenge. */
    static juce::String challengeOf (const juce::String& verifier);

private:
    struct Code
    {
        juce::String challenge;
        bool used = false;
    };

    LocalHttpServer::Reply handle (const LocalHttpServer::Request& request);
    LocalHttpServer::Reply answerAuthorize (const LocalHttpServer::Request& request);
    LocalHttpServer::Reply answerToken (const LocalHttpServer::Request& request);
    LocalHttpServer::Reply answerUser (const LocalHttpServer::Request& request);
    LocalHttpServer::Reply answerUpload (const LocalHttpServer::Request& request, bool resumableStart);
    LocalHttpServer::Reply answerRevoke (const LocalHttpServer::Request& request);
    LocalHttpServer::Reply withFault (Endpoint endpoint, LocalHttpServer::Reply normal);
    Grant makeGrantLocked();
    juce::String grantJson (const Grant& grant) const;

    mutable std::mutex lock;
    std::map<Endpoint, std::pair<Fault, int>> faults;
    std::map<juce::String, Code> codes;
    std::map<juce::String, Grant> liveByAccess;
    std::map<juce::String, Grant> liveByRefresh;
    juce::StringArray revoked;
    std::vector<juce::StringPairArray> authorizationQueries, tokenRequests;
    std::vector<juce::MemoryBlock> uploads;
    std::map<juce::String, std::function<LocalHttpServer::Reply (const LocalHttpServer::Request&)>> routes;
    juce::String clientId, clientSecret;
    juce::String userScheme { "Bearer" };
    juce::String userJson { R"({"id": "1234", "username": "fake user", "avatar_url": "", "followers_count": 3})" };
    juce::String uploadAnswer;
    int expiresIn = 3600;
    bool issueRefreshTokens = true;
    int slowDelayMs = 300;
    int counter = 0;
    LocalHttpServer server;
};
} // namespace quelbrane_testing
