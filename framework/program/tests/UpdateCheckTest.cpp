/*
 * Checks the update notifier without a network: how reply texts are decoded and read into results,
 * how results are shown and answered, which links may be opened, and when a check refuses to
 * start. Most tests build a result by hand and pass it to handleResult, which calls the recording
 * presenter before it returns, so the log can be compared at once without pumping messages. The
 * cases that follow one another in a loop get a new log and notifier each, so that no case sees
 * what an earlier one left.
 */
#include "UpdateCheckFixtures.h"

#include <gtest/gtest.h>

using program::UpdateNotifier;
using program::UpdatePresenter;
using program::UpdateResult;
using update_check_testing::ProgramSettings;
using update_check_testing::RecordingPresenter;

namespace
{
const juce::String host = "updates.example.com";

// The presenter keeps a reference to the log, and the notifier a pointer to the settings manager,
// so both have to outlive the returned notifier. Null settings stand for a program without a
// settings manager.
std::unique_ptr<UpdateNotifier> makeNotifier (ProgramSettings* settings, RecordingPresenter::Log& log,
                                              const juce::String& endpoint = host)
{
    return std::make_unique<UpdateNotifier> (settings != nullptr ? &settings->manager : nullptr, endpoint,
                                             std::make_unique<RecordingPresenter> (log));
}

// An offer as a parsed reply would give it. Without a link argument the link stays empty, which is
// enough for tests that do not answer with download.
UpdateResult offer (const juce::String& version, const juce::String& link = {})
{
    UpdateResult result;
    result.updateAvailable = true;
    result.applicationId = "ABC";
    result.version = version;
    result.description = "Faster loops";
    result.link = link;
    return result;
}
} // namespace

TEST (UpdateCheck, ReplyTextsAreDecoded)
{
    struct Case
    {
        const char* text;
        const char* decoded;
    };
    // In "%41+b" the escape 41 is hexadecimal for "A" and the plus sign becomes a space, which
    // gives "A b". The "%2B" case fixes the order of the steps: if escapes were decoded before
    // plus signs were replaced, the result would be a space instead of "+".
    const Case cases[] = {
        { "%41+b", "A b" },
        { "a+b%20c", "a b c" },
        { "%2B", "+" },           // a plus sign sent encoded stays a plus sign
        { "%C3%A9t%c3%a9", "\xc3\xa9t\xc3\xa9" }, // UTF-8 bytes in either case
        { "%FFx", "\xc3\xbfx" }, // not UTF-8: each byte is one character
        { "100%", "100%" },       // a percent sign at the end is kept, nothing past the text is read
        { "%4", "%4" },
        { "%zz1", "%zz1" },       // not hexadecimal: kept as it is
        { "", "" },
    };
    // The expected texts are UTF-8 byte strings, so they are converted explicitly before they are
    // compared as characters.
    for (auto& c : cases)
        EXPECT_EQ (program::decodeReplyText (c.text), juce::String::fromUTF8 (c.decoded)) << c.text;
}

TEST (UpdateCheck, RepliesAreReadIntoResults)
{
    struct Case
    {
        const char* name;
        const char* reply;
        // noReply separates a text that could not be read from a readable reply that says nothing
        // known: "<r><news>x</news></r>" leaves both flags false, while cut-off XML sets noReply.
        bool noReply, updateAvailable;
        const char* version;
        const char* description;
        const char* link;
        const char* message;
        const char* error;
    };
    // Whether an offered version is newer is the server's decision (it knows the
    // running version): same and older offers come through as offers.
    const Case cases[] = {
        { "newer", "<reply><update><version>2.1.0.3</version><description>New+loops%21</description>"
                   "<link>https%3A%2F%2Fupdates.example.com%2Fget%3Fv%3D2</link></update></reply>",
          false, true, "2.1.0.3", "New loops!", "https://updates.example.com/get?v=2", "", "" },
        { "same", "<r><update><version>2.0.3.3</version><description>d</description></update></r>",
          false, true, "2.0.3.3", "d", "", "", "" },
        { "older", "<r><update><version>1.9.0.3</version></update></r>", false, true, "1.9.0.3", "", "", "", "" },
        { "missing fields", "<r><update/></r>", false, true, "", "", "", "", "" },
        { "message and error", "<any><message>All+fine</message><error>Bad%20id</error></any>",
          false, false, "", "", "", "All fine", "Bad id" },
        { "nothing known", "<r><news>x</news></r>", false, false, "", "", "", "", "" },
        { "malformed", "<r><update><version>2.1", true, false, "", "", "", "", "" },
        { "not XML", "Service unavailable", true, false, "", "", "", "", "" },
        { "empty", "", true, false, "", "", "", "", "" },
        // Whoever answers in the server's place may send anything: a declared
        // entity must not turn into an offer.
        { "entity", "<!DOCTYPE r [<!ENTITY u \"<update><version>9.9.9.9</version></update>\">]><r>&u;</r>",
          true, false, "", "", "", "", "" },
        { "second root", "<r><news>x</news></r><r><update><version>9.9.9.9</version></update></r>",
          true, false, "", "", "", "", "" },
    };
    for (auto& c : cases)
    {
        // The name of the root element does not matter, as the cases use reply, r and any. The
        // update element alone makes an offer, so "<update/>" gives one with empty texts, and
        // message and error can come together.
        auto r = UpdateResult::fromReplyText (c.reply, "ABC");
        EXPECT_EQ (r.noReply, c.noReply) << c.name;
        EXPECT_EQ (r.updateAvailable, c.updateAvailable) << c.name;
        // The identifier comes from the caller's argument and not from the reply, and it is filled
        // in only for an offer.
        EXPECT_EQ (r.applicationId, c.updateAvailable ? "ABC" : "") << c.name;
        EXPECT_EQ (r.version, c.version) << c.name;
        EXPECT_EQ (r.description, c.description) << c.name;
        EXPECT_EQ (r.link, c.link) << c.name;
        EXPECT_EQ (r.message, c.message) << c.name;
        EXPECT_EQ (r.error, c.error) << c.name;
    }
}

TEST (UpdateCheck, ADeeplyNestedReplyCountsAsNoReply)
{
    // The tags are balanced, 400000 opened and 400000 closed, so the text is well-formed and only
    // its depth can be the reason to reject it. A reader that recursed once per level could run
    // out of stack, which would end the whole test program instead of failing one expectation.
    std::string nesting;
    for (int i = 0; i < 400000; ++i)
        nesting += "<r>";
    for (int i = 0; i < 400000; ++i)
        nesting += "</r>";

    const auto r = UpdateResult::fromReplyText (juce::String (nesting), "ABC");

    EXPECT_TRUE (r.noReply);
    EXPECT_FALSE (r.updateAvailable);
}

TEST (UpdateCheck, ResultsShowErrorOfferAndMessageInThatOrder)
{
    struct Case
    {
        const char* name;
        UpdateResult result;
        bool movingOrSizing;
        std::vector<juce::String> events;
    };
    // Carries all three kinds of news at once, so that the first case can check their order and
    // the second what is held back while the main window is being moved or sized.
    auto full = offer ("2.1.0.3");
    full.error = "Slow server";
    full.message = "Welcome";
    auto messageOnly = UpdateResult();
    messageOnly.message = "Welcome";
    auto noReply = UpdateResult();
    noReply.noReply = true;

    const Case cases[] = {
        { "error, offer, message", full, false,
          { "error: Slow server", "offer: 2.1.0  update available / Faster loops", "information: Welcome" } },
        { "window moved or sized: the error only", full, true, { "error: Slow server" } },
        { "message only", messageOnly, false, { "information: Welcome" } },
        { "beta offer in display form", offer ("2.1.0.1.2"), false, { "offer: 2.1.0 Beta2 update available / Faster loops" } },
        { "no reply", noReply, false, {} },
        { "fresh result", UpdateResult(), false, {} },
    };
    for (auto& c : cases)
    {
        ProgramSettings settings;
        RecordingPresenter::Log log;
        log.movingOrSizing = c.movingOrSizing;
        auto notifier = makeNotifier (&settings, log);
        notifier->handleResult (c.result);
        EXPECT_EQ (log.events, c.events) << c.name;
        // The log's default answer is later, so showing an offer must not by itself store the
        // version.
        EXPECT_TRUE (settings.forgotten().isEmpty()) << c.name;
    }
}

TEST (UpdateCheck, AnswersDownloadForgetAndLater)
{
    struct Case
    {
        // The value 7 belongs to none of the presenter's answers and has to act like later: no
        // link is opened and no version is stored.
        int answer;
        std::vector<juce::String> events;
        juce::StringArray forgotten;
    };
    const Case cases[] = {
        { UpdatePresenter::download,
          { "offer: 2.1.0 Beta2 update available / Faster loops", "open: https://updates.example.com/get" },
          {} },
        { UpdatePresenter::forget, { "offer: 2.1.0 Beta2 update available / Faster loops" }, { "ABC2.1.0.1.2" } },
        { UpdatePresenter::later, { "offer: 2.1.0 Beta2 update available / Faster loops" }, {} },
        { 7, { "offer: 2.1.0 Beta2 update available / Faster loops" }, {} },
    };
    for (auto& c : cases)
    {
        // New settings for each case, since a version stored by the forget case would keep the
        // same offer from being shown in the cases after it.
        ProgramSettings settings;
        RecordingPresenter::Log log;
        log.answer = c.answer;
        auto notifier = makeNotifier (&settings, log);
        // The offer has a link in each case, so a missing "open" event comes from the answer and
        // not from an empty link.
        notifier->handleResult (offer ("2.1.0.1.2", "https://updates.example.com/get"));
        EXPECT_EQ (log.events, c.events) << c.answer;
        EXPECT_EQ (settings.forgotten(), c.forgotten) << c.answer;
    }
}

TEST (UpdateCheck, AForgottenVersionIsNotOfferedAgainButANewerOneIs)
{
    ProgramSettings settings;
    RecordingPresenter::Log log;
    log.answer = UpdatePresenter::forget;
    auto notifier = makeNotifier (&settings, log);

    notifier->handleResult (offer ("2.1.0.1.2"));
    ASSERT_EQ (settings.forgotten(), juce::StringArray ("ABC2.1.0.1.2"));
    // The identifier is part of the stored entry, so the same version under another identifier, or
    // the same one in other letter case, is not forgotten.
    EXPECT_TRUE (notifier->isForgotten ("ABC", "2.1.0.1.2"));
    EXPECT_FALSE (notifier->isForgotten ("abc", "2.1.0.1.2")); // the test is case-sensitive
    EXPECT_FALSE (notifier->isForgotten ("XYZ", "2.1.0.1.2"));

    // Cleared so that the next comparison sees only what the repeated offer causes.
    log.events.clear();
    auto again = offer ("2.1.0.1.2");
    // The message shows that forgetting a version holds back the offer only, and that the rest of
    // the same result is still shown.
    again.message = "Still here";
    notifier->handleResult (again);
    EXPECT_EQ (log.events, std::vector<juce::String> { "information: Still here" });

    log.events.clear();
    // Takes effect on the notifier already made, because its presenter reads the answer from this
    // log at each offer.
    log.answer = UpdatePresenter::later;
    notifier->handleResult (offer ("2.1.0.1.3"));
    EXPECT_EQ (log.events, std::vector<juce::String> { "offer: 2.1.0 Beta3 update available / Faster loops" });
    // Answering later leaves the list as it was: the older entry stays and 2.1.0.1.3 is not added.
    EXPECT_EQ (settings.forgotten(), juce::StringArray ("ABC2.1.0.1.2"));
}

TEST (UpdateCheck, WithoutSettingsNothingIsForgotten)
{
    RecordingPresenter::Log log;
    log.answer = UpdatePresenter::forget;
    auto notifier = makeNotifier (nullptr, log);
    notifier->handleResult (offer ("2.1.0.1.2"));
    // The same offer a second time: with no settings to keep the answer in, it is shown again,
    // which makes two events.
    notifier->handleResult (offer ("2.1.0.1.2"));
    EXPECT_EQ (log.events.size(), 2u);
    EXPECT_FALSE (notifier->isForgotten ("ABC", "2.1.0.1.2"));
}

TEST (UpdateCheck, OnlyHttpsLinksOnTheEndpointHostAreOpened)
{
    struct Case
    {
        const char* link;
        bool opened;
    };
    const Case cases[] = {
        { "https://updates.example.com/get/2.1.0", true },
        { "HTTPS://Updates.Example.com/get", true },
        { "https://updates.example.com", true },
        { "https://updates.example.com?v=2", true },
        { "http://updates.example.com/get", false },
        { "https://other.example.com/get", false },
        { "https://updates.example.com.evil.net/get", false },
        { "https://updates.example.com@evil.net/get", false },
        { "https://evil.net/updates.example.com", false },
        { "https://updates.example.com:8443/get", false },
        { "https://updates.example.com\\@evil.net/", false },
        { "https://updates.example.com/a b", false },
        { "https://updates.example.com/$(reboot)", false },
        { "https://updates.example.com/`reboot`", false },
        { "https://updates.example.com/\"; reboot; \"", false },
        { "https://updates.example.com/get?v=2&os=linux", true },
        { "javascript:alert(1)", false },
        { "file:///etc/passwd", false },
        { "//updates.example.com/get", false },
        { "", false },
    };
    for (auto& c : cases)
    {
        EXPECT_EQ (UpdateNotifier::isAllowedLink (c.link, host), c.opened) << c.link;

        RecordingPresenter::Log log;
        auto notifier = makeNotifier (nullptr, log);
        // The same rule is checked on the path that opens a link: a refused link returns false and
        // never reaches the presenter, so the log stays empty.
        EXPECT_EQ (notifier->openLink (c.link), c.opened) << c.link;
        EXPECT_EQ (log.events.size(), c.opened ? 1u : 0u) << c.link;
    }
    // An empty endpoint matches no link.
    EXPECT_FALSE (UpdateNotifier::isAllowedLink ("https://updates.example.com/get", ""));
    // An endpoint that names a port accepts a link with that same port.
    EXPECT_TRUE (UpdateNotifier::isAllowedLink ("https://127.0.0.1:8443/get", "127.0.0.1:8443"));
}

TEST (UpdateCheck, NothingStartsWithoutHostIdentifierOrVersion)
{
    struct Case
    {
        const char* host;
        const char* id;
        const char* version;
    };
    // The endpoint must be a bare host: blank text, a path or a user part stops the start, as does
    // an empty identifier or version.
    const Case cases[] = {
        { "", "ABC", "2.0.3.3" },
        { "  ", "ABC", "2.0.3.3" },
        { "updates.example.com/path", "ABC", "2.0.3.3" },
        { "user@updates.example.com", "ABC", "2.0.3.3" },
        { "updates.example.com", "", "2.0.3.3" },
        { "updates.example.com", "ABC", "" },
    };
    for (auto& c : cases)
    {
        RecordingPresenter::Log log;
        auto notifier = makeNotifier (nullptr, log, c.host);
        EXPECT_FALSE (notifier->start (c.id, c.version)) << c.host << " " << c.id << " " << c.version;
        EXPECT_FALSE (notifier->isThreadRunning());
        // Stopping a notifier that never started succeeds at once, even with no time to wait.
        EXPECT_TRUE (notifier->stop (0));
        EXPECT_TRUE (log.events.empty());
    }
}

TEST (UpdateCheck, RequestsGoToRequestPhpOverHttps)
{
    RecordingPresenter::Log log;
    auto notifier = makeNotifier (nullptr, log);
    // The scheme and the path are added to the bare host here, so the endpoint setting holds
    // neither.
    EXPECT_EQ (notifier->getRequestAddress(), "https://updates.example.com/request.php");
}
