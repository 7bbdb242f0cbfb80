/*
 * Shows a row of icon buttons above one page at a time, and fills that row with the preference
 * groups that apply. PagePanel makes a page when it is first selected and then keeps it, hiding it
 * when another takes its place. SettingsPanel chooses the buttons from a fixed table, obtains each
 * page from the settings manager and reports page changes to the tracker. Clicks and direct calls
 * both go through setCurrentPage(). The untranslated page name is the key throughout; only the
 * button text is translated.
 */
#include "shell/SettingsPanel.h"

#include "framework/program/FeatureSwitches.h"
#include "framework/services/Tracker.h"
#include "framework/settings/SettingsManager.h"
#include "resources/Resources.h"

namespace quelbrane_engine
{
//==============================================================================
PagePanel::PagePanel() = default;

PagePanel::~PagePanel() = default;

juce::DrawableButton& PagePanel::addSettingsPage (const juce::String& pageName, const juce::String& text, const juce::Drawable& icon)
{
    // The page name becomes the component name, by which the buttons are later found; the visible
    // text can change with the language.
    auto* button = buttons.add (new juce::DrawableButton (pageName, juce::DrawableButton::ImageAboveTextLabel));
    button->setButtonText (text);
    // One icon serves all eight button states. JUCE keeps copies of the drawables, so the caller's
    // icon may be destroyed after this call.
    button->setImages (&icon, &icon, &icon, &icon, &icon, &icon, &icon, &icon);
    button->setRadioGroupId (1);
    button->setClickingTogglesState (true);
    button->setWantsKeyboardFocus (false);
    // In a radio group, the button being switched off can get a click callback too, so only the
    // one that is now on selects its page.
    button->onClick = [this, button] {
        if (button->getToggleState())
            setCurrentPage (button->getName());
    };
    addAndMakeVisible (button);
    resized();

    // The first button added brings its page up at once, so a panel with buttons has a current
    // page.
    if (buttons.size() == 1)
        setCurrentPage (pageName);
    return *button;
}

// Switches pages in a fixed order: hide the old one, make or reuse the new one, light its button,
// then tell currentPageChanged(). The buttons are set without notification, or their click
// handlers would call back into this method.
void PagePanel::setCurrentPage (const juce::String& pageName)
{
    if (pageName == currentPageName)
        return;

    // Must run before currentPageName changes, because the shown component is looked up by that
    // name.
    if (auto* shown = getCurrentPageComponent())
        shown->setVisible (false);
    currentPageName = pageName;

    // Indexing adds an empty entry for a new name. If no component can be made the entry stays
    // null, and creation is tried again the next time the page is selected.
    auto& page = pages[pageName];
    if (page == nullptr)
        page.reset (createComponentForPage (pageName));
    if (page != nullptr)
    {
        addAndMakeVisible (page.get());
        // Keeps the page behind the buttons. The layout call follows because resized() places only
        // the current page, so a page shown again may have missed a change of size.
        page->toBack();
        resized();
    }

    // The row shows which page is up; none is lit for a page without a button.
    for (auto* button : buttons)
        button->setToggleState (button->getName() == pageName, juce::dontSendNotification);
    currentPageChanged (pageName);
}

juce::DrawableButton* PagePanel::getPageButton (const juce::String& pageName) const
{
    for (auto* button : buttons)
        if (button->getName() == pageName)
            return button;
    return nullptr;
}

juce::StringArray PagePanel::getPageNames() const
{
    juce::StringArray names;
    for (auto* button : buttons)
        names.add (button->getName());
    return names;
}

juce::Component* PagePanel::getCurrentPageComponent() const
{
    // Uses find() because indexing would insert an entry, which a const method cannot do.
    const auto found = pages.find (currentPageName);
    return found != pages.end() ? found->second.get() : nullptr;
}

void PagePanel::resized()
{
    for (int i = 0; i < buttons.size(); ++i)
        buttons.getUnchecked (i)->setBounds (i * buttonSize, 0, buttonSize, buttonSize);

    if (auto* page = getCurrentPageComponent())
        page->setBounds (getLocalBounds().withTop (buttonSize + 5));
}

void PagePanel::paint (juce::Graphics& g)
{
    // The line lies in the 5 pixel gap between the buttons and the page, with 2 pixels free on
    // each side.
    g.setColour (juce::Colours::grey);
    g.fillRect (0, buttonSize + 2, getWidth(), 1);
}

//==============================================================================
const SettingsPanel::Page SettingsPanel::pageTable[7] = {
    { "General", "preferences/general.svg" },     { "Audio", "preferences/audio.svg" },
    { "Autopilot", "preferences/autopilot.svg" }, { "Recording", "preferences/recording.svg" },
    { "Keyboard", "preferences/keyboard.svg" },   { "Midi", "preferences/midi.svg" },
    { "Video", "preferences/video.svg" },
};

SettingsPanel::SettingsPanel (settings::SettingsManager& settingsManager, const program::FeatureSwitches& switches)
    : settings (settingsManager)
{
    for (const auto& page : pageTable)
    {
        // The table's order is the button order. The name is passed with its length, so it need
        // not be null-terminated. "Video" gets a button through its switch even without a group;
        // other names need a group that exists and is shown.
        const juce::String name (page.name.data(), page.name.size());
        if ((name == "Video" && switches.Stelloview) || (settings.hasGroup (name) && settings.isGroupShown (name)))
            addPage (page);
    }
    // When "General" has a button it was added first and is already current, so this returns at
    // once. Otherwise it brings up the "General" page with no button lit.
    setCurrentPage ("General");
}

SettingsPanel::~SettingsPanel() = default;

bool SettingsPanel::isTablePage (const juce::String& pageName)
{
    for (const auto& page : pageTable)
        if (pageName == juce::String (page.name.data(), page.name.size()))
            return true;
    return false;
}

void SettingsPanel::addPage (const Page& page)
{
    const juce::String name (page.name.data(), page.name.size());
    const auto icon = resources::get (page.iconResource);
    // A missing or unreadable icon leaves the button with its text alone.
    auto drawable = icon.exists() ? juce::Drawable::createFromImageData (icon.data, icon.size) : nullptr;
    // addSettingsPage() takes a reference, so an empty drawable has to stand in for a null
    // pointer.
    if (drawable == nullptr)
        drawable = std::make_unique<juce::DrawableComposite>();

    auto& button = addSettingsPage (name, juce::translate (name), *drawable);
    button.setColour (juce::DrawableButton::backgroundColourId, juce::Colour (0xff515151));
    button.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    // JUCE draws the text of a button that is on in a colour of its own.
    button.setColour (juce::DrawableButton::textColourId, juce::Colour (0xffd3d3d3));
    button.setColour (juce::DrawableButton::textColourOnId, juce::Colour (0xffd3d3d3));
}

juce::Component* SettingsPanel::createComponentForPage (const juce::String& pageName)
{
    // Null for a name outside the table is allowed: setCurrentPage() then shows no component.
    return isTablePage (pageName) ? settings.createGroupComponent (pageName) : nullptr;
}

void SettingsPanel::currentPageChanged (const juce::String& pageName)
{
    // There may be no tracker. The page name is sent untranslated, so a page is reported alike in
    // every language.
    if (auto* tracker = google_analytics::getTracker())
        tracker->sendScreenview ("Preferences://" + pageName, {}, {});
}

void SettingsPanel::languageChanged (pelmora::Localisation&)
{
    // Every button the panel has: the table's shown groups, and "Video" of the video
    // edition even without a group of that name.
    for (const auto& name : getPageNames())
        retitle (name);
}

void SettingsPanel::retitle (const juce::String& pageName)
{
    // Translates from the page name, not from the present text, so repeated language changes start
    // from the same key each time.
    if (auto* button = getPageButton (pageName))
        button->setButtonText (juce::translate (pageName));
}
} // namespace quelbrane_engine
