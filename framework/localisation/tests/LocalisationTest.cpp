/*
 * Checks the singleton's life cycle, language registration and switching, the language tables and
 * LocalisedValue. The fixture deletes the singleton and clears JUCE's mappings around its tests,
 * because both are global and would leak from one test into the next. Tests that count
 * notifications build their ChangeCounter before the switch they measure, since it registers
 * itself on construction.
 */
#include "framework/localisation/Localisation.h"
#include "framework/localisation/tests/LocalisationTestSupport.h"

#include <gtest/gtest.h>

using localisation_testing::ChangeCounter;
using namespace pelmora;

namespace
{
// JUCE's translation format: header lines first, then quoted pairs of key and translation. Callers
// pass sizeof minus one to leave out the terminating zero.
const char frenchTable[] = "language: French\ncountries: fr be\n\n\"Save\" = \"Enregistrer\"\n\"Volume\" = \"Volume FR\"\n";
const char germanTable[] = "language: German\n\n\"Save\" = \"Speichern\"\n";
// Differs from the first German table only in the text for "Save", so one lookup shows which of
// the two is installed.
const char secondGermanTable[] = "language: German\n\n\"Save\" = \"Sichern\"\n";

class LocalisationTest : public localisation_testing::FreshLocalisationTest {};
} // namespace

TEST_F (LocalisationTest, NothingRegisteredMeansNoLanguageAndUntranslatedTexts)
{
    auto* localisation = Localisation::getInstance();
    EXPECT_EQ (localisation->getNumLanguages(), 0);
    // With an empty list index 0 is already out of range, so it gives `none` just as -1 does.
    EXPECT_EQ (localisation->getLanguage (0), none);
    EXPECT_EQ (localisation->getLanguage (-1), none);
    EXPECT_EQ (localisation->getCurrentLanguage(), none);
    EXPECT_EQ (juce::translate ("Save"), "Save");
}

TEST_F (LocalisationTest, SettingARegisteredLanguageInstallsItsTableAndTellsListenersOnce)
{
    auto* localisation = Localisation::getInstance();
    // Registered without text, so English has an empty table and translate gives back the key
    // itself.
    EXPECT_EQ (localisation->addLanguage (english), 0);
    EXPECT_EQ (localisation->addLanguage (french, frenchTable, (int) sizeof (frenchTable) - 1), 1);
    EXPECT_EQ (localisation->getLanguage (1), french);
    EXPECT_EQ (localisation->getLanguage (2), none);

    ChangeCounter a, b;
    localisation->setLanguage (french);
    EXPECT_EQ (juce::translate ("Save"), "Enregistrer");
    EXPECT_EQ (a.calls, 1);
    EXPECT_EQ (b.calls, 1);
    EXPECT_EQ (a.seen, french);

    // Setting the current language again returns early, so the count stays at 1.
    localisation->setLanguage (french);
    EXPECT_EQ (a.calls, 1);

    localisation->setLanguage (english);
    EXPECT_EQ (juce::translate ("Save"), "Save");
    EXPECT_EQ (a.calls, 2);
}

TEST_F (LocalisationTest, UnregisteredLanguageBecomesCurrentWithoutTranslations)
{
    auto* localisation = Localisation::getInstance();
    localisation->addLanguage (french, frenchTable, (int) sizeof (frenchTable) - 1);
    localisation->setLanguage (french);
    // Built after the switch to French, so the one call it counts comes from the switch to
    // Japanese.
    ChangeCounter listener;
    localisation->setLanguage (japanese);
    EXPECT_EQ (localisation->getCurrentLanguage(), japanese);
    // The null mappings installed for an unregistered language also remove the French table;
    // otherwise this would still give "Enregistrer".
    EXPECT_EQ (juce::translate ("Save"), "Save");
    EXPECT_EQ (listener.calls, 1);
}

TEST_F (LocalisationTest, SecondRegistrationOfALanguageWins)
{
    auto* localisation = Localisation::getInstance();
    localisation->addLanguage (german, germanTable, (int) sizeof (germanTable) - 1);
    localisation->addLanguage (german, secondGermanTable, (int) sizeof (secondGermanTable) - 1);
    // Both registrations keep their index, while the lookup by language points to the second
    // resource.
    EXPECT_EQ (localisation->getNumLanguages(), 2);
    EXPECT_EQ (localisation->getLanguage (0), german);
    EXPECT_EQ (localisation->getLanguage (1), german);
    localisation->setLanguage (german);
    EXPECT_EQ (juce::translate ("Save"), "Sichern");
}

TEST_F (LocalisationTest, ListenerOutlivingTheSingletonDoesNotRecreateIt)
{
    auto listener = std::make_unique<ChangeCounter>();
    ASSERT_NE (Localisation::getInstanceWithoutCreating(), nullptr);
    // Deleting the singleton clears the global pointer, so the listener's destructor finds null
    // and skips its removal. Had it used getInstance, it would have created a new object.
    delete Localisation::getInstanceWithoutCreating();
    listener.reset();
    EXPECT_EQ (Localisation::getInstanceWithoutCreating(), nullptr);

    // Construction, unlike destruction, creates the singleton when there is none. This listener is
    // gone before TearDown deletes that object.
    ChangeCounter late;
    EXPECT_NE (Localisation::getInstanceWithoutCreating(), nullptr);
}

TEST (Language, CodesAndNamesFromTheTable)
{
    struct Case
    {
        int value;
        const char* code;
        const char* englishName;
        const char* nativeName;
    };
    // Some literals are split because a hex escape takes in every hex digit after it: without the
    // gap, the "a" of "ais" would join \xa7. Values 14 and 15 share the code "cn", so a code alone
    // does not identify a language. The last two rows lie just outside the range 0 to 17 and give
    // empty texts.
    const Case cases[] = {
        { 0, "en", "English", "English" },
        { 1, "fr", "French", "Fran\xc3\xa7" "ais" },
        { 6, "ru", "Russian", "\xd0\xa0\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9" },
        { 11, "gr", "Greek", "\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac " },
        { 13, "cz", "Czech", "\xc4\x8d" "e\xc5\xa1tina" },
        { 14, "cn", "Chinese Simplified", "\xe7\xae\x80\xe4\xbd\x93\xe4\xb8\xad\xe6\x96\x87" },
        { 15, "cn", "Chinese Traditional", "\xe7\xb9\x81\xe9\xab\x94\xe4\xb8\xad\xe6\x96\x87" },
        { 17, "jp", "Japanese", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e" },
        { -1, "", "", "" },
        { 18, "", "", "" },
    };
    for (auto& c : cases)
    {
        const Language language (c.value);
        EXPECT_EQ (language.getCode(), c.code) << c.value;
        EXPECT_EQ (language.getEnglishName(), c.englishName) << c.value;
        EXPECT_EQ (language.getNativeName(), juce::String (juce::CharPointer_UTF8 (c.nativeName))) << c.value;
    }
}

TEST (Language, WindowsLanguageIds)
{
    // The second argument decides between the two Chinese variants: 1 gives traditional and 2
    // gives simplified.
    EXPECT_EQ (languageFromWindowsLanguageId (0x04, 1), chineseTraditional);
    EXPECT_EQ (languageFromWindowsLanguageId (0x04, 2), chineseSimplified);
    EXPECT_EQ (languageFromWindowsLanguageId (0x09, 1), english);
    EXPECT_EQ (languageFromWindowsLanguageId (0x11, 1), japanese);
    EXPECT_EQ (languageFromWindowsLanguageId (0x15, 1), unknownWindowsLanguage);
    EXPECT_EQ (getInstallerLanguage ("Company", "Product", "2"), unknownWindowsLanguage);
}

TEST (Language, NamedResourcesGiveTheListsOnly)
{
    int size = -1;
    const char* codes = getNamedResource ("LanguageCodes", size);
    ASSERT_NE (codes, nullptr);
    EXPECT_EQ (juce::String::fromUTF8 (codes, size).upToFirstOccurrenceOf ("\n", false, false), "en");
    // One code per line, 18 in total, matching the language values 0 to 17.
    EXPECT_EQ (juce::StringArray::fromLines (juce::String::fromUTF8 (codes, size)).size(), 18);
    EXPECT_EQ (getNamedResource ("Nothing", size), nullptr);
    // An unknown name resets the size to 0 instead of leaving the length of the previous list in
    // it.
    EXPECT_EQ (size, 0);
}

TEST_F (LocalisationTest, LocalisedValueFallsBackToItsFirstEntryWithoutALanguage)
{
    LocalisedValue<juce::String> value ("fallback");
    value.set (english, "english text");
    value.set (german, "deutscher Text");
    // Value 40 is outside the table, so set ignores it and does not write past the array.
    value.set (Language (40), "ignored");
    // No language is current, so get reads entry 0, which is the English one and no longer holds
    // the constructor's value.
    EXPECT_EQ (value.get(), "english text");

    Localisation::getInstance()->setLanguage (german);
    EXPECT_EQ (value.get(), "deutscher Text");
    Localisation::getInstance()->setLanguage (korean);
    // Korean is in the table but was never set, so its entry still holds the value given to the
    // constructor.
    EXPECT_EQ (value.get(), "fallback");

    LocalisedValue<juce::URL> url (juce::URL ("https://example.org/help"));
    Localisation::getInstance()->setLanguage (none);
    EXPECT_EQ (url.get().toString (false), "https://example.org/help");
}
