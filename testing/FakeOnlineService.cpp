/*
 * Answers a test's HTTP requests the way an OAuth 2 service would, out of a few maps held in
 * memory. The server's thread brings each request to handle, which picks an answer method by path
 * and passes the finished answer through withFault, where a scripted fault can take its place.
 * Codes, grants and uploads draw on one counter, so in a fresh service the authorisation gives
 * "code-1", its exchange "access-2" with "refresh-2", and a refresh "access-3". One non-recursive
 * mutex guards this state, so code that holds it must call only helpers that don't lock it, such
 * as makeGrantLocked.
 */
#include "testing/FakeOnlineService.h"

#include <juce_cryptography/juce_cryptography.h>

namespace quelbrane_testing
{
namespace
{
using Reply = LocalHttpServer::Reply;
using Request = LocalHttpServer::Request;

// These lists are matched exactly and with case, which is why "/me" and "/me/" both appear. A path
// belongs in one list only, since handle takes the first that contains it.
const juce::StringArray authorizePaths { "/connect", "/o/oauth2/auth", "/authorize", "/oauth/authorize", "/dialog/oauth" };
const juce::StringArray tokenPaths { "/oauth2/token", "/o/oauth2/token", "/token", "/oauth/token", "/oauth/access_token" };
const juce::StringArray userPaths { "/me.json", "/me", "/me/", "/youtube/v3/channels", "/user", "/user/me" };
const juce::StringArray uploadPaths { "/tracks.json", "/tracks", "/upload", "/upload/" };
const juce::String resumableStartPath { "/upload/youtube/v3/videos" };
const juce::String uploadSessionPrefix { "/upload/session/" };
const juce::StringArray revokePaths { "/o/oauth2/revoke", "/revoke", "/logout" };

// juce::URL parses whole addresses, so the bare target gets a host in front; the host plays no
// part in the result. Names are compared with case, and of a repeated name the last value stays.
juce::StringPairArray queryOf (const Request& request)
{
    juce::URL url ("http://127.0.0.1" + request.target);
    juce::StringPairArray query (false);
    for (int i = 0; i < url.getParameterNames().size(); ++i)
        query.set (url.getParameterNames()[i], url.getParameterValues()[i]);
    return query;
}

Reply json (int code, const juce::String& text)
{
    auto reply = Reply::status (code, text);
    reply.headers.add ("Content-Type: application/json");
    return reply;
}

// Gives the text as a JSON string literal, quotes and escapes included, so a client's "state"
// holding a quote or backslash can't break the answer around it.
juce::String quoted (const juce::String& text)
{
    return juce::JSON::toString (juce::var (text));
}
} // namespace

FakeOnlineService::FakeOnlineService()
{
    server.setHandler ([this] (const Request& request) { return handle (request); });
}

FakeOnlineService::~FakeOnlineService()
{
    // A request already being handled keeps its own copy of the handler and may still use this
    // object. That holds because `server` is the last member: it is destroyed first, and its
    // destructor joins the thread before the maps and the mutex go.
    server.setHandler ({});
}

// An empty id turns the client check off, whatever the secret is.
void FakeOnlineService::setClient (const juce::String& id, const juce::String& secret)
{
    std::lock_guard guard (lock);
    clientId = id;
    clientSecret = secret;
}

void FakeOnlineService::setUserAuthScheme (const juce::String& scheme)
{
    std::lock_guard guard (lock);
    userScheme = scheme;
}

void FakeOnlineService::setUserJson (const juce::String& text)
{
    std::lock_guard guard (lock);
    userJson = text;
}

void FakeOnlineService::setUploadAnswer (const juce::String& text)
{
    std::lock_guard guard (lock);
    uploadAnswer = text;
}

// Changes only the number that answers report. No token lapses with time here: a live access token
// stays live until it is revoked.
void FakeOnlineService::setExpiresIn (int seconds)
{
    std::lock_guard guard (lock);
    expiresIn = seconds;
}

void FakeOnlineService::setIssueRefreshTokens (bool issue)
{
    std::lock_guard guard (lock);
    issueRefreshTokens = issue;
}

void FakeOnlineService::setSlowDelayMs (int milliseconds)
{
    std::lock_guard guard (lock);
    slowDelayMs = milliseconds;
}

// Replaces what was scripted for the endpoint before, instead of queueing behind it. A count of 0
// scripts nothing, as withFault skips it.
void FakeOnlineService::fail (Endpoint endpoint, Fault fault, int count)
{
    std::lock_guard guard (lock);
    faults[endpoint] = { fault, count };
}

// Takes the lock itself, so callers must not hold it. An empty challenge makes a code that can be
// exchanged without a verifier.
juce::String FakeOnlineService::issueCode (const juce::String& codeChallenge)
{
    std::lock_guard guard (lock);
    auto code = "code-" + juce::String (++counter);
    codes[code] = Code { codeChallenge, false };
    return code;
}

FakeOnlineService::Grant FakeOnlineService::issueGrant()
{
    std::lock_guard guard (lock);
    return makeGrantLocked();
}

bool FakeOnlineService::isLive (const juce::String& accessToken) const
{
    std::lock_guard guard (lock);
    return liveByAccess.count (accessToken) > 0;
}

bool FakeOnlineService::wasRevoked (const juce::String& accessToken) const
{
    std::lock_guard guard (lock);
    return revoked.contains (accessToken);
}

std::vector<juce::StringPairArray> FakeOnlineService::getAuthorizationQueries() const
{
    std::lock_guard guard (lock);
    return authorizationQueries;
}

std::vector<juce::StringPairArray> FakeOnlineService::getTokenRequests() const
{
    std::lock_guard guard (lock);
    return tokenRequests;
}

std::vector<juce::MemoryBlock> FakeOnlineService::getUploads() const
{
    std::lock_guard guard (lock);
    return uploads;
}

// Reads only the server's own record, so this class's lock isn't needed.
std::vector<Request> FakeOnlineService::getRequestsTo (const juce::String& path)
{
    std::vector<Request> matching;
    for (auto& request : server.getRequests())
        if (request.pathOnly() == path)
            matching.push_back (request);
    return matching;
}

void FakeOnlineService::addRoute (const juce::String& path, std::function<Reply (const Request&)> route)
{
    std::lock_guard guard (lock);
    routes[path] = std::move (route);
}

// The 32 bytes of the digest make 44 Base64 characters, the last of them "=", so the challenge is
// 43 characters long.
juce::String FakeOnlineService::challengeOf (const juce::String& verifier)
{
    auto utf8 = verifier.toUTF8();
    // sizeInBytes counts the terminating null, which must stay out of the hash.
    juce::SHA256 digest (utf8.getAddress(), utf8.sizeInBytes() - 1);
    auto raw = digest.getRawData();
    return juce::Base64::toBase64 (raw.getData(), raw.getSize()).replace ("+", "-").replace ("/", "_").trimCharactersAtEnd ("=");
}

// A test's route comes first and can shadow a built-in path; its reply doesn't pass through
// withFault. For the built-in paths the answer method runs before withFault does, as its result is
// the argument, so the endpoint's work is done even when a fault replaces the answer.
Reply FakeOnlineService::handle (const Request& request)
{
    auto path = request.pathOnly();
    // The route is copied out and called after the lock is released, so it may itself call members
    // that lock, such as issueGrant.
    std::function<Reply (const Request&)> route;
    {
        std::lock_guard guard (lock);
        if (auto found = routes.find (path); found != routes.end())
            route = found->second;
    }
    if (route)
        return route (request);
    if (authorizePaths.contains (path))
        return withFault (Endpoint::authorize, answerAuthorize (request));
    if (tokenPaths.contains (path))
        return withFault (Endpoint::token, answerToken (request));
    if (userPaths.contains (path))
        return withFault (Endpoint::user, answerUser (request));
    // Without "uploadType=resumable" the same path takes the body as a plain upload.
    if (path == resumableStartPath)
        return withFault (Endpoint::upload, answerUpload (request, queryOf (request)["uploadType"] == "resumable"));
    if (uploadPaths.contains (path) || path.startsWith (uploadSessionPrefix))
        return withFault (Endpoint::upload, answerUpload (request, false));
    if (revokePaths.contains (path))
        return withFault (Endpoint::revoke, answerRevoke (request));
    return Reply::status (404, "not found");
}

// The query is recorded in a scope of its own because issueCode locks the mutex again; holding it
// across that call would deadlock.
Reply FakeOnlineService::answerAuthorize (const Request& request)
{
    auto query = queryOf (request);
    {
        std::lock_guard guard (lock);
        authorizationQueries.push_back (query);
    }
    auto code = issueCode (query["code_challenge"]);
    return json (200, "{\"code\": " + quoted (code) + ", \"state\": " + quoted (query["state"]) + "}");
}

// The form is recorded before any check, so refused requests show up in getTokenRequests too.
Reply FakeOnlineService::answerToken (const Request& request)
{
    auto form = request.form();
    std::lock_guard guard (lock);
    tokenRequests.push_back (form);

    // A refused client leaves the code unspent: the same code still works in a later request with
    // the right id. The secret is compared only when one is set.
    if (clientId.isNotEmpty() && (form["client_id"] != clientId || (clientSecret.isNotEmpty() && form["client_secret"] != clientSecret)))
        return json (401, R"({"error": "invalid_client"})");

    auto grantType = form["grant_type"];
    if (grantType == "authorization_code")
    {
        auto found = codes.find (form["code"]);
        if (found == codes.end() || found->second.used)
            return json (400, R"({"error": "invalid_grant", "error_description": "unknown or used code"})");
        // A code is spent by its first exchange, right or wrong, as real services do.
        found->second.used = true;
        if (found->second.challenge.isNotEmpty() && challengeOf (form["code_verifier"]) != found->second.challenge)
            return json (400, R"({"error": "invalid_grant", "error_description": "code_verifier does not match"})");
        return json (200, grantJson (makeGrantLocked()));
    }
    if (grantType == "refresh_token")
    {
        auto found = liveByRefresh.find (form["refresh_token"]);
        if (form["refresh_token"].isEmpty() || found == liveByRefresh.end())
            return json (400, R"({"error": "invalid_grant", "error_description": "unknown refresh token"})");
        // makeGrantLocked may register a refresh token of its own, which is taken out again so
        // that the client's token stays the valid one. With "refresh-2" sent, the new grant is
        // "access-3" and "refresh-3"; "refresh-3" is erased and "access-3" is tied to "refresh-2".
        // `found` stays valid throughout, since inserting into a std::map or erasing another key
        // leaves its iterators alone. The earlier "access-2" stays live.
        auto refreshed = makeGrantLocked();
        liveByRefresh.erase (refreshed.refreshToken);
        refreshed.refreshToken = found->first;
        // Stored again with the kept refresh token, so that revoking the new access token ends
        // that refresh token as well.
        liveByAccess[refreshed.accessToken] = refreshed;
        found->second = refreshed;
        // A refresh answer without "refresh_token": the client keeps the one it has.
        refreshed.refreshToken = {};
        return json (200, grantJson (refreshed));
    }
    return json (400, R"({"error": "unsupported_grant_type"})");
}

// The scheme is compared with case and must be followed by a space: with "Bearer", the header
// "Bearer access-2" yields "access-2", while "bearer access-2" gets 401.
Reply FakeOnlineService::answerUser (const Request& request)
{
    auto authorization = request.headers.getValue ("Authorization", {}).trim();
    std::lock_guard guard (lock);
    auto token = authorization.fromFirstOccurrenceOf (userScheme + " ", false, false);
    if (! authorization.startsWith (userScheme + " ") || liveByAccess.count (token) == 0)
        return json (401, R"({"error": "invalid_token"})");
    return json (200, userJson);
}

// The start of a resumable upload records nothing and only hands out a session address. The
// session's number isn't checked later, as handle accepts whatever follows the prefix. The request
// to the session draws a number of its own: a session numbered 4 can end in an upload with id 5.
Reply FakeOnlineService::answerUpload (const Request& request, bool resumableStart)
{
    std::lock_guard guard (lock);
    auto number = ++counter;
    if (resumableStart)
    {
        auto reply = json (200, {});
        reply.headers.add ("Location: " + server.getAddress() + uploadSessionPrefix + juce::String (number));
        return reply;
    }
    uploads.push_back (request.bodyBytes);
    if (uploadAnswer.isNotEmpty())
        return json (200, uploadAnswer);
    auto id = juce::String (number);
    return json (201, "{\"id\": " + id + ", \"permalink_url\": " + quoted (server.getAddress() + "/tracks/" + id) + "}");
}

// Looks for the token in the form, then the query, then the header, where the scheme isn't
// compared with userScheme. A token that isn't live is still recorded and answered with 200.
Reply FakeOnlineService::answerRevoke (const Request& request)
{
    auto token = request.form()["token"];
    if (token.isEmpty())
        token = queryOf (request)["token"];
    // A revocation may name its token only in its Authorization header ("<scheme> <token>").
    if (token.isEmpty())
        token = request.headers.getValue ("Authorization", {}).trim().fromFirstOccurrenceOf (" ", false, false).trim();
    std::lock_guard guard (lock);
    if (auto found = liveByAccess.find (token); found != liveByAccess.end())
    {
        // Goes before the access entry, because `found` is unusable once that is erased. A grant
        // without a refresh token has an empty key here, which matches nothing.
        liveByRefresh.erase (found->second.refreshToken);
        liveByAccess.erase (found);
    }
    revoked.add (token);
    return json (200, "{}");
}

// Uses up one scripted fault per request. With a count of 2, two requests fail and the second sets
// the script back to Fault::none; a negative count is never lowered, so it lasts until fail is
// called again.
Reply FakeOnlineService::withFault (Endpoint endpoint, Reply normal)
{
    Fault fault = Fault::none;
    int delay = 0;
    {
        std::lock_guard guard (lock);
        // An endpoint that was never scripted gets a fresh entry of Fault::none and 0, which means
        // no fault.
        auto& scripted = faults[endpoint];
        if (scripted.first != Fault::none && scripted.second != 0)
        {
            fault = scripted.first;
            if (scripted.second > 0 && --scripted.second == 0)
                scripted.first = Fault::none;
        }
        delay = slowDelayMs;
    }
    switch (fault)
    {
        case Fault::none:
            return normal;
        case Fault::slow:
            // The server waits on its only thread, so other clients' requests are held up for this
            // time as well.
            normal.delayMs = delay;
            return normal;
        case Fault::cut:
        {
            auto text = normal.body.isNotEmpty() ? normal.body : juce::String (R"({"access_token": "cut-short"})");
            juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
            auto reply = Reply::resource (bytes);
            reply.honourRange = false;
            reply.cutAfter = static_cast<int64_t> (bytes.getSize() / 2);
            return reply;
        }
        case Fault::clientError:
            return Reply::status (400, "Bad Request");
        case Fault::serverError:
            return Reply::status (500, "Internal Server Error");
        case Fault::malformedJson:
            return json (200, R"({"access_token": "half)");
        case Fault::errorMember:
            return json (400, R"({"error": "invalid_grant", "error_description": "scripted"})");
        case Fault::noAccessToken:
            return json (200, R"({"token_type": "Bearer", "expires_in": 3600})");
        case Fault::noAnswer:
            return Reply::closing();
    }
    return normal;
}

// The caller must hold the lock. The grant is live in both maps when this returns, and its two
// tokens carry the same number.
FakeOnlineService::Grant FakeOnlineService::makeGrantLocked()
{
    Grant grant;
    auto number = juce::String (++counter);
    grant.accessToken = "access-" + number;
    grant.refreshToken = issueRefreshTokens ? "refresh-" + number : juce::String();
    grant.tokenType = "Bearer";
    grant.expiresIn = expiresIn;
    liveByAccess[grant.accessToken] = grant;
    if (grant.refreshToken.isNotEmpty())
        liveByRefresh[grant.refreshToken] = grant;
    return grant;
}

// Leaves "refresh_token" out altogether when the grant has none, instead of sending it empty.
juce::String FakeOnlineService::grantJson (const Grant& grant) const
{
    auto text = "{\"access_token\": " + quoted (grant.accessToken) + ", \"token_type\": " + quoted (grant.tokenType)
              + ", \"expires_in\": " + juce::String (grant.expiresIn);
    if (grant.refreshToken.isNotEmpty())
        text << ", \"refresh_token\": " << quoted (grant.refreshToken);
    return text + "}";
}
} // namespace quelbrane_testing
