/*
 * Embeds one configured page and sorts the addresses that page asks for into loading in place,
 * handing to the link launcher, or refusing. goToURL stores the address and then starts the load;
 * the nested WebView passes the browser's callbacks back to the widget, where pageAboutToLoad
 * compares them with the stored address. Requests for a new window take their own path and never
 * load here. The launcher is one object for the whole process, so replacing it affects every
 * widget.
 */
#include "skin/widgets/StylableWebBrowserComponent.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace sorvane
{
namespace
{
// The function-local static starts empty on first use; returning a reference lets setLinkLauncher
// replace it in place.
StylableWebBrowserComponent::LinkLauncher& currentLauncher()
{
    static StylableWebBrowserComponent::LinkLauncher launcher;
    return launcher;
}

void launch (const juce::URL& link)
{
    if (auto& launcher = currentLauncher())
        launcher (link);
    else
        link.launchInDefaultBrowser();
}

bool isWebAddress (const juce::String& address)
{
    return address.startsWithIgnoreCase ("http://") || address.startsWithIgnoreCase ("https://");
}

/** Scheme and host in lower case, and "/" for an empty path. */
juce::String normalised (const juce::String& address)
{
    const auto schemeEnd = address.indexOf ("://");
    // Without a scheme before "://" there is no host to fold, so the address is compared as it
    // stands.
    if (schemeEnd <= 0)
        return address;
    const auto authorityStart = schemeEnd + 3;
    auto authorityEnd = address.indexOfAnyOf ("/?#", authorityStart);
    if (authorityEnd < 0)
        authorityEnd = address.length();

    auto result = address.substring (0, authorityEnd).toLowerCase();
    const auto rest = address.substring (authorityEnd);
    if (! rest.startsWithChar ('/'))
        result << "/";
    return result + rest;
}
} // namespace

/** The web view inside the widget: hands its navigation decisions to the widget. */
class StylableWebBrowserComponent::WebView : public juce::WebBrowserComponent
{
public:
    explicit WebView (StylableWebBrowserComponent& ownerToUse)
        : juce::WebBrowserComponent (Options().withKeepPageLoadedWhenBrowserIsHidden()), owner (ownerToUse)
    {
    }

    bool pageAboutToLoad (const juce::String& newURL) override { return owner.pageAboutToLoad (newURL); }
    void newWindowAttemptingToLoad (const juce::String& newURL) override { owner.newWindowAttemptingToLoad (newURL); }

    void pageFinishedLoading (const juce::String& loadedUrl) override
    {
        if (owner.onPageFinishedLoading)
            owner.onPageFinishedLoading (loadedUrl);
    }

    // JUCE would load an error page of its own, which is not the configured page either.
    bool pageLoadHadNetworkError (const juce::String&) override { return false; }

private:
    StylableWebBrowserComponent& owner;
};

//==============================================================================
StylableWebBrowserComponent::StylableWebBrowserComponent() = default;

// Defined here because the unique_ptr needs the complete WebView type to delete it.
StylableWebBrowserComponent::~StylableWebBrowserComponent() = default;

void StylableWebBrowserComponent::initialiseFromElement (const LayoutComponentStyle&, const juce::String&, SkinSource*,
                                                         ScriptHost*, const juce::XmlElement* element)
{
    if (element == nullptr)
        return;

    // There is no early exit: with several "url" parameters each is loaded in turn and the last
    // one stays configured.
    for (const auto* param : element->getChildWithTagNameIterator ("param"))
        if (param->hasAttribute ("name") && param->hasAttribute ("value") && param->getStringAttribute ("name") == "url")
            goToURL (param->getStringAttribute ("value"));
}

void StylableWebBrowserComponent::goToURL (const juce::String& newUrl)
{
    // Stored before the load starts, since pageAboutToLoad would otherwise compare the new page
    // with the old address and send it outside.
    url = newUrl;
    if (webView == nullptr)
    {
        webView = std::make_unique<WebView> (*this);
        addAndMakeVisible (*webView);
        // resized may already have run while there was no view, so the bounds are set here too.
        webView->setBounds (getLocalBounds());
    }
    webView->goToURL (url);
}

juce::WebBrowserComponent* StylableWebBrowserComponent::getWebView() const noexcept
{
    return webView.get();
}

void StylableWebBrowserComponent::resized()
{
    if (webView != nullptr)
        webView->setBounds (getLocalBounds());
}

//==============================================================================
StylableWebBrowserComponent::Navigation StylableWebBrowserComponent::decideNavigation (const juce::String& configuredUrl,
                                                                                       const juce::String& newUrl)
{
    // Tested before the scheme, so the configured page loads whatever its scheme; an empty
    // configured address matches nothing.
    if (configuredUrl.isNotEmpty() && isSameAddress (configuredUrl, newUrl))
        return Navigation::loadHere;
    // A skin's page is outside input: it must not open local files or custom handlers.
    return isWebAddress (newUrl) ? Navigation::openOutside : Navigation::refuse;
}

bool StylableWebBrowserComponent::isSameAddress (const juce::String& a, const juce::String& b)
{
    return a == b || normalised (a) == normalised (b);
}

bool StylableWebBrowserComponent::pageAboutToLoad (const juce::String& newUrl)
{
    const auto decision = decideNavigation (url, newUrl);
    if (decision == Navigation::openOutside)
        launch (juce::URL (newUrl));
    // False cancels the load in the view, both for a launched page and for a refused one.
    return decision == Navigation::loadHere;
}

void StylableWebBrowserComponent::newWindowAttemptingToLoad (const juce::String& newUrl)
{
    // The configured address gets no exception here: asked for in a new window, it is launched
    // outside too.
    if (isWebAddress (newUrl))
        launch (juce::URL (newUrl));
}

StylableWebBrowserComponent::LinkLauncher StylableWebBrowserComponent::setLinkLauncher (LinkLauncher launcher)
{
    auto previous = std::move (currentLauncher());
    currentLauncher() = std::move (launcher);
    return previous;
}
} // namespace sorvane
