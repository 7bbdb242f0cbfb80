/*
 * Runs the engine's settings provider through a real settings manager and checks the generic pages
 * that come out for different feature switches. A table names a build, a page and a section
 * together with the captions expected there, and one parameterised test compares them in order. A
 * separate test follows the privacy toggle from its unticked start to the stored value. Each test
 * makes its own manager and provider, so no stored value passes from one to the next.
 */
#include "framework/settings/PropertyEditors.h"
#include "framework/settings/PropertyPage.h"
#include "framework/settings/SettingsManager.h"
#include "shell/QuelbraneSettingsProvider.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
// Sets just these three switches on top of the standalone set; the rest keep their standalone
// values. The arguments are told apart by position alone, so buildWith (false, true, false) is the
// video edition.
program::FeatureSwitches buildWith (bool plugin, bool video, bool screenSharing)
{
    auto switches = program::FeatureSwitches::standalone();
    switches.AudioPluginSpec = plugin;
    switches.Stelloview = video;
    switches.VideoScreenSharing = screenSharing;
    return switches;
}

/** The rows a generic settings page of one build shows for a page and section. */
struct PageCase
{
    const char* build;
    program::FeatureSwitches switches;
    const char* page;
    const char* section;
    juce::StringArray captions;
};

// GoogleTest finds this by the argument's type and uses it to describe a failing case, which would
// otherwise be dumped as bytes.
void PrintTo (const PageCase& pageCase, std::ostream* out)
{
    *out << pageCase.build << ", " << pageCase.page << "/" << pageCase.section;
}

// The case table below copies this list during static initialisation, so the list has to stay
// above it: globals in one source file are initialised from top to bottom.
const juce::StringArray generalRows { "Language",
                                      "Security Mode",
                                      "Always Ask Before Quitting",
                                      "Exclusive Column Mode",
                                      "One Shot Retrigger Mode",
                                      "MIDI Velocity Enabled",
                                      "Master Clock Num Beats",
                                      "Drum Pad Recording Mode",
                                      "ADSR edit snap",
                                      "Autopilot Pattern",
                                      "Autopilot Advance Speed",
                                      "Autopilot Max Number of Playing Pads",
                                      "Display Ableton Link button",
                                      "Metronome Sound",
                                      "Focus Pad On Play" };

// The new row takes index 8, where "ADSR edit snap" was, and pushes that one to 9. If the caption
// were renamed in the list, indexOf would give -1 and the row would be appended at the end.
juce::StringArray withSyncWithHost()
{
    auto rows = generalRows;
    rows.insert (rows.indexOf ("ADSR edit snap"), "Sync with Host");
    return rows;
}

// An empty caption list expects a page without rows, not a missing page. The heading in dashes
// counts as a row like the others, and its trailing space is part of the comparison.
const PageCase pageCases[] = {
    { "standalone", buildWith (false, false, false), "General", "", generalRows },
    { "plug-in", buildWith (true, false, false), "General", "", withSyncWithHost() },
    { "standalone", buildWith (false, false, false), "Display", "", { "Show Tooltips" } },
    { "standalone", buildWith (false, false, false), "Privacy", "", { "Send anonymous data" } },
    { "standalone", buildWith (false, false, false), "Video", "General", { "Video output ratio mode", "Generator resolution" } },
    { "screen sharing", buildWith (false, false, true), "Video", "General",
      { "Video output ratio mode", "Generator resolution", "Spout output" } },
    { "standalone", buildWith (false, false, false), "Video", "Picture control", {} },
    { "video edition", buildWith (false, true, false), "Video", "Picture control",
      { "---Video Perspective--- ", "Video output hue", "Video output contrast", "Video output brightness",
        "Video output saturation" } },
};

class EngineSettingsPage : public ::testing::TestWithParam<PageCase>
{
};
} // namespace

TEST_P (EngineSettingsPage, ShowsTheRowsOfItsBuildInKeyOrder)
{
    settings::SettingsManager settings;
    quelbrane_engine::QuelbraneSettingsProvider provider (0, GetParam().switches, juce::File ("/home/musician/Music/Quelbrane"));
    settings.addProvider (provider);

    // The caller owns the page. Being declared after the manager, it is destroyed while the
    // manager still exists.
    std::unique_ptr<settings::PropertyPage> page (settings.createGroupPage (GetParam().page, nullptr, GetParam().section));
    // Collects the labels' component names; the text on screen has a colon added, as the privacy
    // test below shows.
    juce::StringArray captions;
    for (int row = 0; row < page->getRowCount(); ++row)
        captions.add (page->getLabel (row)->getName());
    EXPECT_EQ (captions, GetParam().captions);
}

INSTANTIATE_TEST_SUITE_P (QuelbraneSettingsProvider, EngineSettingsPage, ::testing::ValuesIn (pageCases));

TEST (QuelbraneSettingsProvider, ThePrivacyRowAsksBeforeAnythingIsSent)
{
    settings::SettingsManager settings;
    quelbrane_engine::QuelbraneSettingsProvider provider (0, buildWith (false, false, false), juce::File ("/home/musician"));
    settings.addProvider (provider);

    std::unique_ptr<settings::PropertyPage> page (settings.createGroupPage ("Privacy", nullptr, {}));
    ASSERT_EQ (page->getRowCount(), 1);
    EXPECT_EQ (page->getLabel (0)->getText(), "Send anonymous data:");
    EXPECT_EQ (page->getLabel (0)->getTooltip(), "Help improve app by sending anonymous usage data.");
    EXPECT_EQ (page->getRowHeight (0), 20);
    auto* toggle = dynamic_cast<settings::BoolPropertyEditorComponent*> (page->getEditor (0));
    ASSERT_NE (toggle, nullptr);
    EXPECT_FALSE (toggle->getButton().getToggleState());

    // Ticking it is what lets the usage data go.
    toggle->getButton().triggerClick();
    // triggerClick delivers the click asynchronously, so messages have to be pumped until the
    // value turns true; reading it at once would still find the old one.
    EXPECT_TRUE (quelbrane_testing::pumpUntil (
        [&] { return settings.getValue (quelbrane_engine::engine_settings::sendAnonymousData).getBool(); }));
}
