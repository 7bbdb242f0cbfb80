#pragma once

#include "framework/localisation/Localisation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <string_view>

namespace program
{
class FeatureSwitches;
}

namespace settings
{
class SettingsManager;
}

namespace quelbrane_engine
{
/** A row of page buttons (icon above text, 70 pixels square, left to right) over the
    component of the selected page, as `juce::PreferencesPanel` lays them out, with what
    that panel does not give: a page component, once made, stays with the panel and is
    shown again when its page comes back; the buttons are reachable by page name; and
    `currentPageChanged` runs after every change of the current page, whether a click or
    `setCurrentPage` made it.

    Message thread only. */
class PagePanel : public juce::Component
{
public:
    static constexpr int buttonSize = 70;

    PagePanel();
    ~PagePanel() override;

    /** Adds the page's button, named `pageName` and showing `text` under `icon` in all of
        its states; the buttons form one radio group, toggle on click and take no keyboard
        focus. The first page added becomes the current one. */
    juce::DrawableButton& addSettingsPage (const juce::String& pageName, const juce::String& text, const juce::Drawable& icon);

    /** Shows that page; nothing when it is already the current one. Its component is made
        by `createComponentForPage` the first time only (a null answer is asked again next
        time, and the page then shows nothing). */
    void setCurrentPage (const juce::String& pageName);
    const juce::String& getCurrentPageName() const noexcept { return currentPageName; }

    /** The button of that page; null when there is none. */
    juce::DrawableButton* getPageButton (const juce::String& pageName) const;
    int getNumPages() const noexcept { return buttons.size(); }
    /** The page names in button order. */
    juce::StringArray getPageNames() const;
    /** The page component shown now; null when the page has none. */
    juce::Component* getCurrentPageComponent() const;

    void resized() override;
    void paint (juce::Graphics& g) override;

protected:
    /** The new component of the named page, owned by the panel from then on; null for none. */
    virtual juce::Component* createComponentForPage (const juce::String& pageName) = 0;
    /** Called after each change of the current page. */
    virtual void currentPageChanged (const juce::String& pageName) { juce::ignoreUnused (pageName); }

private:
    juce::String currentPageName;
    juce::OwnedArray<juce::DrawableButton> buttons;
    std::map<juce::String, std::unique_ptr<juce::Component>> pages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PagePanel)
};

/** The preferences' page panel: one page per settings group of the program, from a fixed
    table ("General", "Audio", "Autopilot", "Recording", "Keyboard", "Midi", "Video", in that
    order), each shown when the settings manager has that group and the group says it is
    shown in the preferences, and "Video" always in the video edition. Page buttons carry
    the group's icon and its name in the interface language; a page's component is the one
    its group makes. Every page shown is reported to the usage tracker as the screen view
    "Preferences://" followed by the page name.

    It opens on "General". The settings manager outlives the panel.

        auto* panel = new quelbrane_engine::SettingsPanel (*programSettings(), switches);

    Message thread only. */
class SettingsPanel : public PagePanel,
                      public pelmora::LocalisationListener
{
public:
    /** One page of the table: its settings group's name and the compiled-in icon. */
    struct Page
    {
        std::string_view name;
        std::string_view iconResource;
    };

    static const Page pageTable[7];

    /** `switches` say whether this is the video edition. */
    SettingsPanel (settings::SettingsManager& settingsManager, const program::FeatureSwitches& switches);
    ~SettingsPanel() override;

    /** Whether the table has a page of that name. */
    static bool isTablePage (const juce::String& pageName);

protected:
    juce::Component* createComponentForPage (const juce::String& pageName) override;
    void currentPageChanged (const juce::String& pageName) override;
    void languageChanged (pelmora::Localisation& localisation) override;

private:
    void addPage (const Page& page);
    void retitle (const juce::String& pageName);

    settings::SettingsManager& settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPanel)
};
} // namespace quelbrane_engine
