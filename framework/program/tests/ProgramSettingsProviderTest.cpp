/*
 * Checks which settings the program declares and where their defaults come from. The provider is
 * built from a window record and a version, then added to a settings manager, through which the
 * entries are read by number. With nothing loaded, the manager answers with the defaults.
 */
#include "framework/program/ProgramSettingsProvider.h"
#include "framework/settings/SettingsManager.h"

#include <gtest/gtest.h>

using program::ProgramSettingsProvider;
using settings::PropertyValue;

TEST (ProgramSettingsProvider, DeclaresTheEightProgramKeys)
{
    program::WindowRecord window;
    ProgramSettingsProvider provider (window, program::Version (2, 0, 3, "Release"));
    settings::SettingsManager manager;
    manager.addProvider (provider);

    struct Case
    {
        int key;
        const char* name;
        const char* typeName;
        const char* defaultText;
    };
    // The numbers are written out instead of using the named keys, so a reordering shows up here.
    // The names matter too, because settings files store values under them.
    const Case cases[] = {
        { 0, "mainWindowKioskMode", "bool", "0" },
        { 1, "mainWindowMaximized", "bool", "0" },
        { 2, "mainWindowPosition", "IntPair", "100,100" },
        { 3, "mainWindowSize", "IntPair", "1280,720" },
        { 4, "forgottenUpdatesVersion", "StringArray", "" },
        { 5, "programVersion", "string", "2.0.3" },
        { 6, "launchCount", "int", "0" },
        { 7, "forgottenRatingRequest", "bool", "0" },
    };
    EXPECT_EQ (provider.getNumKeys(), 8);
    for (auto& c : cases)
    {
        auto* entry = manager.getEntry (c.key);
        ASSERT_NE (entry, nullptr) << c.name;
        EXPECT_EQ (entry->getName(), c.name);
        EXPECT_EQ (entry->getDefaultValue().getTypeName(), c.typeName) << c.name;
        EXPECT_EQ (entry->getDefaultValue().toText(), c.defaultText) << c.name;
        EXPECT_TRUE (entry->isInternal());
        EXPECT_TRUE (entry->isStored());
        ASSERT_NE (entry->getEditor(), nullptr);
    }
    // The keys run from 0 to 7 without a gap, so 8 is the first unknown one.
    EXPECT_FALSE (manager.hasKey (8));
}

TEST (ProgramSettingsProvider, WindowDefaultsFollowTheWindowRecord)
{
    program::WindowRecord window;
    // Each value differs from the record's own default and is set before the provider is built.
    // The 800x600 size is below the record's minimum, yet it is passed on unchanged.
    window.maximised = true;
    window.defaultX = 7;
    window.defaultY = 9;
    window.defaultWidth = 800;
    window.defaultHeight = 600;
    ProgramSettingsProvider provider (window, program::Version (1, 2, 3, "Beta1"));
    settings::SettingsManager manager;
    manager.addProvider (provider);

    EXPECT_TRUE (manager.getValue (1).getBool());
    EXPECT_EQ (manager.getIntPair (2)->first, 7);
    EXPECT_EQ (manager.getIntPair (2)->second, 9);
    EXPECT_EQ (manager.getIntPair (3)->toText(), "800,600");
    // The build name "Beta1" is left out: the default holds only the three numbers.
    EXPECT_EQ (manager.getValue (5).getString(), "1.2.3");
}
