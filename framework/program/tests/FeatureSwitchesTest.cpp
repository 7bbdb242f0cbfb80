/*
 * Checks a record of named on/off switches that can be read either as fields or by name. The
 * lookup by name has to follow the fields of the very object it is called on, through later
 * writes, copies and assignments. The tests also pin the default of each listed switch, the
 * variants for the standalone and plugin builds, and the one record shared by the process.
 */
#include "framework/program/FeatureSwitches.h"

#include <gtest/gtest.h>

using program::FeatureSwitches;

TEST (FeatureSwitches, DefaultsFollowTheTableByName)
{
    const FeatureSwitches switches;
    const std::pair<const char*, bool> table[] = {
        { "PluginSupport", false }, { "ToolDock", true }, { "ContextualInfos", false }, { "MixableRanges", false },
        { "Sampler", true }, { "Smartlist", true }, { "PrepareRepository", true }, { "AutoplayRoot", true },
        { "Recording", true }, { "MusicNodeChilds", true }, { "LightSettings", false }, { "BigCollectionHeader", false },
        { "VerdigoRequirements", false }, { "PersistentAutoplay", false }, { "SamplersSupport", false },
        { "PermitHiddenDeckProcessing", false }, { "Autoplay", true }, { "MixPeaks", false },
        { "SoundCloudStreaming", true }, { "DravikRequirements", false }, { "QuelbraneSpec", false },
        { "Stelloview", false }, { "AudioPluginSpec", false }, { "Drumming", false }, { "SpeedFactor", false },
        { "VideoScreenSharing", true }, { "QuelbraneAudioFx", true },
    };
    for (auto [name, expected] : table)
        EXPECT_EQ (switches.isEnabled (name), expected) << name;
}

TEST (FeatureSwitches, NameLookupReadsTheCurrentField)
{
    FeatureSwitches switches;
    // Both writes flip a default, so a lookup that answered from the default table would fail
    // here.
    switches.Stelloview = true;
    switches.ToolDock = false;
    EXPECT_TRUE (switches.isEnabled ("Stelloview"));
    EXPECT_FALSE (switches.isEnabled ("ToolDock"));
}

TEST (FeatureSwitches, UnknownEmptyOrDifferentlyCasedNamesAreOff)
{
    // The standalone variant is used because `Drumming` is on there. With the plain defaults it is
    // off, and a lookup that ignored case or trailing spaces would go unnoticed.
    const auto switches = FeatureSwitches::standalone();
    for (auto* name : { "", "drumming", "DRUMMING", "Drumming ", "NoSuchSwitch" })
        EXPECT_FALSE (switches.isEnabled (name)) << name;
}

TEST (FeatureSwitches, CopyAnswersFromItsOwnFields)
{
    FeatureSwitches original;
    original.Drumming = true;
    FeatureSwitches copy (original);
    EXPECT_TRUE (copy.isEnabled ("Drumming"));

    // The two objects are now made to differ in both directions. If the copy's lookup still
    // pointed into the original's fields, at least one of the four checks would fail.
    copy.Drumming = false;
    copy.MixPeaks = true;
    EXPECT_TRUE (original.isEnabled ("Drumming"));
    EXPECT_FALSE (original.isEnabled ("MixPeaks"));
    EXPECT_FALSE (copy.isEnabled ("Drumming"));
    EXPECT_TRUE (copy.isEnabled ("MixPeaks"));

    FeatureSwitches assigned;
    assigned = copy;
    // Assignment is a separate path from copy construction. The source changes afterwards, so
    // `assigned` must answer from its own field.
    copy.MixPeaks = false;
    EXPECT_TRUE (assigned.isEnabled ("MixPeaks"));
}

TEST (FeatureSwitches, BuildVariantsTurnOnTheirSwitches)
{
    const auto standalone = FeatureSwitches::standalone();
    EXPECT_TRUE (standalone.isEnabled ("Drumming"));
    EXPECT_TRUE (standalone.isEnabled ("QuelbraneSpec"));
    EXPECT_FALSE (standalone.isEnabled ("AudioPluginSpec"));

    const auto plugin = FeatureSwitches::plugin();
    EXPECT_TRUE (plugin.isEnabled ("Drumming"));
    EXPECT_TRUE (plugin.isEnabled ("AudioPluginSpec"));
}

TEST (FeatureSwitches, ProcessRecordIsTheStandaloneBuild)
{
    // These two switches together identify the variant: the defaults have `Drumming` off, and the
    // plugin build has `AudioPluginSpec` on.
    const auto& switches = FeatureSwitches::getInstance();
    EXPECT_TRUE (switches.isEnabled ("Drumming"));
    EXPECT_FALSE (switches.isEnabled ("AudioPluginSpec"));
    EXPECT_EQ (&switches, &FeatureSwitches::getInstance());
}
