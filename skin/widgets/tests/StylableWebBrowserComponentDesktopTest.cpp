#include "skin/widgets/StylableWebBrowserComponent.h"
#include "testing/LocalHttpServer.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <vector>

namespace stylable_web_browser_component_desktop_test
{
using quelbrane_testing::LocalHttpServer;
using quelbrane_testing::pumpUntil;
using sorvane::StylableWebBrowserComponent;

// WebKit starts a process of its own and loads over loopback: far slower than a widget.
constexpr int loadTimeoutMs = 30000;

/** A web browser widget on screen, showing the test server's "/start" page, with the links
    it sends out recorded instead of opened. */
class WebBrowserPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousLauncher = StylableWebBrowserComponent::setLinkLauncher ([this] (const juce::URL& link)
                                                                         { launched.push_back (link.toString (true)); });
        // A new web view shows a blank page of its own first.
        browser->onPageFinishedLoading = [this] (const juce::String& url)
        {
            if (url != "about:blank")
                loaded.push_back (url);
        };
        browser->setSize (320, 240);
        browser->addToDesktop (0);
        browser->setVisible (true);
    }

    void TearDown() override
    {
        // The web process goes before the window it shows in.
        browser.reset();
        StylableWebBrowserComponent::setLinkLauncher (std::move (previousLauncher));
    }

    void show()
    {
        juce::XmlElement element ("webbrowser");
        auto* param = element.createNewChildElement ("param");
        param->setAttribute ("name", "url");
        param->setAttribute ("value", start);
        browser->initialiseFromElement ({}, {}, nullptr, nullptr, &element);
    }

    static LocalHttpServer::Reply page (const juce::String& body)
    {
        return LocalHttpServer::Reply::status (200, "<!DOCTYPE html><html><body>" + body + "</body></html>");
    }

    LocalHttpServer server;
    const juce::String start = server.getAddress() + "/start";
    std::unique_ptr<StylableWebBrowserComponent> browser = std::make_unique<StylableWebBrowserComponent>();
    std::vector<juce::String> launched, loaded;
    StylableWebBrowserComponent::LinkLauncher previousLauncher;
};

TEST_F (WebBrowserPage, ClickedLinkOpensInTheSystemBrowserAndThePageStays)
{
    server.queueReplies ({ page ("<a id='out' href='/elsewhere'>out</a>"
                                "<script>window.onload = function () { document.getElementById ('out').click(); };</script>") });

    show();

    ASSERT_NE (browser->getWebView(), nullptr);
    // The page's load may be reported after its onload handler clicked.
    ASSERT_TRUE (pumpUntil ([&] { return ! launched.empty() && ! loaded.empty(); }, loadTimeoutMs));
    EXPECT_EQ (launched, std::vector<juce::String> { server.getAddress() + "/elsewhere" });
    EXPECT_EQ (loaded, std::vector<juce::String> { start });
    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].path, "/start");
}

TEST_F (WebBrowserPage, ScriptThatLoadsTheConfiguredPageLoadsItInPlace)
{
    server.queueReplies ({ page ("<script>window.location.href = '" + start + "';</script>"), page ("second") });

    show();

    ASSERT_TRUE (pumpUntil ([&] { return server.getRequests().size() >= 2 && loaded.size() >= 2; }, loadTimeoutMs));
    EXPECT_TRUE (launched.empty());
    EXPECT_EQ (browser->getURL(), start);
}

TEST_F (WebBrowserPage, LocalFileLinkIsNeitherLoadedNorLaunched)
{
    server.queueReplies ({ page ("<a id='file' href='file:///etc/hostname'>file</a><a id='web' href='https://example.invalid/'>web</a>"
                                "<script>window.onload = function () {"
                                " document.getElementById ('file').click();"
                                " setTimeout (function () { document.getElementById ('web').click(); }, 200); };</script>") });

    show();

    // The web link comes after the file link: once it is out, the file link was decided.
    ASSERT_TRUE (pumpUntil ([&] { return ! launched.empty() && ! loaded.empty(); }, loadTimeoutMs));
    EXPECT_EQ (launched, std::vector<juce::String> { "https://example.invalid/" });
    EXPECT_EQ (loaded, std::vector<juce::String> { start });
}
} // namespace stylable_web_browser_component_desktop_test
