#pragma once

// Test helpers shared by the localisation tests: a listener that counts language
// changes, and a fixture that leaves no localisation behind for the next test.

#include "framework/localisation/Localisation.h"

#include <gtest/gtest.h>

namespace localisation_testing
{
/** Counts the language changes it is told of and keeps the last language. */
struct ChangeCounter : pelmora::LocalisationListener
{
    void languageChanged (pelmora::Localisation& localisation) override
    {
        ++calls;
        seen = localisation.getCurrentLanguage();
    }
    int calls = 0;
    pelmora::Language seen;
};

/** Each test starts and ends with no localisation singleton and no translations. */
class FreshLocalisationTest : public ::testing::Test
{
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        delete pelmora::Localisation::getInstanceWithoutCreating();
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }
};
} // namespace localisation_testing
