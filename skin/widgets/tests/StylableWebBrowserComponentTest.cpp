/*
 * Checks which addresses the browser widget loads itself, which it passes to a link launcher and
 * which it drops. A table drives the static decision function, then a widget gets the same kinds
 * of address through its load and popup callbacks. The last tests build widgets from XML elements
 * that name no page and require that no web view exists. The launcher is shared by the whole
 * class, so a test that replaces it must put the earlier one back.
 */
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComponentFactory.h"
#include "skin/core/LayoutComponentStyle.h"
#include "skin/widgets/StylableWebBrowserComponent.h"
#include "skin/widgets/WidgetPlugins.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace stylable_web_browser_component_test
{
using sorvane::StylableWebBrowserComponent;
using Navigation = StylableWebBrowserComponent::Navigation;

/** Records the links handed to the system browser instead of opening them. */
class FakeLauncher
{
public:
    // The setter returns the launcher it replaces, which is kept for the destructor. The lambda
    // captures `this`, so it must not stay installed once this object is gone.
    FakeLauncher()
        : previous (StylableWebBrowserComponent::setLinkLauncher ([this] (const juce::URL& link) { launched.push_back (link.toString (true)); }))
    {
    }

    ~FakeLauncher() { StylableWebBrowserComponent::setLinkLauncher (std::move (previous)); }

    // Declared before `previous`, so it is already constructed when that member's initialiser
    // installs the lambda that writes here.
    std::vector<juce::String> launched;

private:
    StylableWebBrowserComponent::LinkLauncher previous;
};

struct NavigationCase
{
    const char* name;
    const char* configured;
    const char* requested;
    Navigation expected;
};

std::ostream& operator<< (std::ostream& out, const NavigationCase& c) { return out << c.name; }

class WebNavigation : public ::testing::TestWithParam<NavigationCase>
{
};

TEST_P (WebNavigation, OnlyTheConfiguredPageLoadsHereAndOnlyWebLinksLeave)
{
    const auto& c = GetParam();

    EXPECT_EQ (StylableWebBrowserComponent::decideNavigation (c.configured, c.requested), c.expected);
}

// The host ignores case and an empty path equals "/", but "/News" and "/news" are different pages.
// A file address is refused as a link yet loads when it is the configured page, so that match
// outranks the scheme. Two empty strings are equal and still refused.
INSTANTIATE_TEST_SUITE_P (
    Cases, WebNavigation,
    ::testing::Values (
        NavigationCase { "ConfiguredPage", "https://example.org/news", "https://example.org/news", Navigation::loadHere },
        NavigationCase { "ConfiguredHostAsTheBrowserWritesIt", "https://Example.org", "https://example.org/", Navigation::loadHere },
        NavigationCase { "PathCaseMatters", "https://example.org/News", "https://example.org/news", Navigation::openOutside },
        NavigationCase { "OtherPage", "https://example.org/news", "https://example.org/news/2", Navigation::openOutside },
        NavigationCase { "PlainHttpLink", "https://example.org/", "http://example.com/a?b=c", Navigation::openOutside },
        NavigationCase { "UpperCaseScheme", "https://example.org/", "HTTPS://example.com/", Navigation::openOutside },
        NavigationCase { "LocalFile", "https://example.org/", "file:///etc/passwd", Navigation::refuse },
        NavigationCase { "CustomHandler", "https://example.org/", "steam://run/1", Navigation::refuse },
        NavigationCase { "Script", "https://example.org/", "javascript:alert(1)", Navigation::refuse },
        NavigationCase { "DataPage", "https://example.org/", "data:text/html,hi", Navigation::refuse },
        NavigationCase { "NothingConfigured", "", "", Navigation::refuse },
        NavigationCase { "ConfiguredLocalPageLoads", "file:///opt/help/index.html", "file:///opt/help/index.html", Navigation::loadHere }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (StylableWebBrowserComponent, OtherLinksGoToTheLauncherAndTheConfiguredPageStays)
{
    FakeLauncher launcher;
    StylableWebBrowserComponent browser;

    // False stops the load inside the widget, whether the link was launched or dropped; the
    // launcher's list tells the two apart.
    EXPECT_FALSE (browser.pageAboutToLoad ("https://example.com/elsewhere"));
    EXPECT_FALSE (browser.pageAboutToLoad ("file:///home/me/.ssh/id_rsa"));
    // A popup request returns nothing, so its outcome shows only in the launcher. The mailto
    // address is neither http nor https and must leave no entry.
    browser.newWindowAttemptingToLoad ("http://example.com/popup");
    browser.newWindowAttemptingToLoad ("mailto:someone@example.com");

    EXPECT_EQ (launcher.launched, (std::vector<juce::String> { "https://example.com/elsewhere", "http://example.com/popup" }));
}

TEST (StylableWebBrowserComponent, WithoutAPageNoWebViewIsMade)
{
    // Neither parameter names a page: one has an address under another name, the other has the
    // right name but no value.
    juce::XmlElement element ("webbrowser");
    auto* other = element.createNewChildElement ("param");
    other->setAttribute ("name", "address");
    other->setAttribute ("value", "https://example.org/");
    auto* noValue = element.createNewChildElement ("param");
    noValue->setAttribute ("name", "url");

    StylableWebBrowserComponent browser;
    browser.initialiseFromElement ({}, {}, nullptr, nullptr, &element);

    EXPECT_EQ (browser.getWebView(), nullptr);
    EXPECT_EQ (browser.getURL(), "");
    EXPECT_TRUE (browser.interceptsMouseClicks());
    EXPECT_EQ (browser.getTypeName(), "webbrowser");
}

TEST (StylableWebBrowserComponent, FactoryPrototypeAndElementWithoutPageStartNoBrowser)
{
    sorvane::installWidgetPlugins();
    sorvane::LayoutComponentFactory factory;
    // The installer belongs to the class, not to this factory. Emptying it once the factory is
    // constructed keeps it from carrying over into factories made by other tests.
    sorvane::LayoutComponentFactory::setPluginInstaller ({});
    sorvane::LayoutComponentStyle style;
    const juce::XmlElement element ("webbrowser");

    const std::unique_ptr<sorvane::LayoutComponent> wrapper (
        factory.createComponent ("webbrowser", "web", {}, style, nullptr, nullptr, &element, false));

    ASSERT_NE (wrapper, nullptr);
    const auto* browser = dynamic_cast<StylableWebBrowserComponent*> (wrapper->getContent());
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getWebView(), nullptr);
    // The widget sits inside the wrapper, so the wrapper itself has to accept clicks as well.
    bool clicks = false, childClicks = false;
    wrapper->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_TRUE (clicks);
}
} // namespace stylable_web_browser_component_test
