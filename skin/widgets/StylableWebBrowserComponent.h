#pragma once

#include "skin/core/ComponentAdditionalBehaviour.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace juce
{
class WebBrowserComponent;
}

namespace sorvane
{
/** The skin's "webbrowser": shows the web page given by its "url" parameter and keeps it
    there. Any other page the embedded page tries to open (a clicked link, a new window) is
    not loaded here but handed to the link launcher, the system's web browser by default,
    and only when it is an http or https address; every other scheme is refused. A script
    or redirect that loads the configured page itself loads in place. The page stays loaded
    while the widget is hidden.

    The web view (`juce::WebBrowserComponent`, WebKit in a child process on Linux) is made
    only once the widget has a page to show, so a page without a "url" parameter, and the
    factory's prototype, start no browser process.

        StylableWebBrowserComponent browser;
        browser.initialiseFromElement (style, {}, skin, nullptr, &element);  // param url="https://..."

    Message thread only (the web view calls back on it too). */
class StylableWebBrowserComponent : public juce::Component,
                                    public ComponentAdditionalBehaviour
{
public:
    /** Opens a link outside the program. */
    using LinkLauncher = std::function<void (const juce::URL&)>;

    enum class Navigation { loadHere, openOutside, refuse };

    StylableWebBrowserComponent();
    ~StylableWebBrowserComponent() override;

    juce::String getTypeName() const override { return "webbrowser"; }
    bool interceptsMouseClicks() const override { return true; }
    void applyStyle (const LayoutComponentStyle&, SkinSource*, bool) override {}
    void initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText, SkinSource* skin,
                                ScriptHost* actions, const juce::XmlElement* element) override;

    /** Makes this the configured page and loads it. */
    void goToURL (const juce::String& newUrl);
    const juce::String& getURL() const noexcept { return url; }

    /** Whether the page about to load stays here; any other is launched or refused. */
    bool pageAboutToLoad (const juce::String& newUrl);
    void newWindowAttemptingToLoad (const juce::String& newUrl);

    /** What becomes of a page the embedded page asks for. */
    static Navigation decideNavigation (const juce::String& configuredUrl, const juce::String& newUrl);
    /** The same address, with an empty path read as "/" and the scheme and host in any case,
        as the browser reports the addresses it loads. */
    static bool isSameAddress (const juce::String& a, const juce::String& b);

    /** Replaces the process-wide launcher (an empty one restores the system browser);
        answers the one it replaced. */
    static LinkLauncher setLinkLauncher (LinkLauncher launcher);

    /** Called with each page that finished loading in place. */
    std::function<void (const juce::String&)> onPageFinishedLoading;

    juce::WebBrowserComponent* getWebView() const noexcept;

    void resized() override;
    void visibilityChanged() override {}

private:
    class WebView;

    std::unique_ptr<WebView> webView;
    juce::String url;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StylableWebBrowserComponent)
};
} // namespace sorvane
