/*
 * Drives the widgets against a real singleton and checks the texts and ids they show before and
 * after a language switch. The base fixture resets the global state around each test, so a test
 * registers the languages it needs before it builds its widgets. The selector is tested from both
 * sides, by a pick in the box and by a direct setLanguage.
 */
#include "framework/localisation/LocalisedWidgets.h"
#include "framework/localisation/tests/LocalisationTestSupport.h"

#include "testing/MessagePump.h"

#include <gtest/gtest.h>

using localisation_testing::ChangeCounter;
using namespace pelmora;

namespace
{
// Has no entry for "Free: ", which the size label test uses to see an untranslated prefix.
const char frenchWidgetTexts[] = "language: French\n\n\"Volume\" = \"Volume (fr)\"\n\"Size: \" = \"Taille : \"\n\"Play\" = \"Jouer\"\n";

class LocalisedWidgetsTest : public localisation_testing::FreshLocalisationTest
{
protected:
    // Must run before a LanguageSelector is built, because the selector fills its list once, in
    // its constructor. English comes first and so takes item index 0, French index 1.
    static void registerEnglishAndFrench()
    {
        auto* localisation = Localisation::getInstance();
        localisation->addLanguage (english);
        localisation->addLanguage (french, frenchWidgetTexts, (int) sizeof (frenchWidgetTexts) - 1);
    }
};
} // namespace

TEST_F (LocalisedWidgetsTest, SelectorWithoutLanguagesIsEmpty)
{
    LanguageSelector selector (*Localisation::getInstance());
    EXPECT_EQ (selector.getName(), "LanguageSelector");
    EXPECT_EQ (selector.getNumItems(), 0);
    EXPECT_EQ (selector.getSelectedId(), 0);
}

TEST_F (LocalisedWidgetsTest, SelectorListsNativeNamesAndSelectsTheCurrentLanguage)
{
    registerEnglishAndFrench();
    auto* localisation = Localisation::getInstance();
    localisation->setLanguage (french);

    std::unique_ptr<LanguageSelector> selector (LanguageSelector::create (*localisation));
    ASSERT_EQ (selector->getNumItems(), 2);
    EXPECT_EQ (selector->getItemText (0), "English");
    EXPECT_EQ (selector->getItemId (0), 1);
    EXPECT_EQ (selector->getItemText (1), juce::String (juce::CharPointer_UTF8 ("Fran\xc3\xa7" "ais")));
    EXPECT_EQ (selector->getItemId (1), 2);
    EXPECT_EQ (selector->getSelectedId(), 2);

    ChangeCounter a, b;
    // Acts like a user's pick. The synchronous notice reaches comboBoxChanged, which sets English,
    // and languageChanged then selects id 1 again without another change. A count of 1 shows that
    // the circle ends there.
    selector->setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (localisation->getCurrentLanguage(), english);
    EXPECT_EQ (a.calls, 1);
    EXPECT_EQ (b.calls, 1);

    // The opposite direction: the language changes first and the box follows to id 2.
    localisation->setLanguage (french);
    EXPECT_EQ (selector->getSelectedId(), 2);
    EXPECT_EQ (a.calls, 2);
}

TEST_F (LocalisedWidgetsTest, LabelAndButtonsTranslateAgainOnLanguageChange)
{
    registerEnglishAndFrench();
    LocalisedLabel label ("Volume");
    LocalisedTextButton button ("Play");
    LocalisedToggleButton toggle ("Play");
    EXPECT_EQ (label.getText(), "Volume");
    EXPECT_EQ (label.getName(), "Volume");
    EXPECT_EQ (button.getButtonText(), "Play");

    Localisation::getInstance()->setLanguage (french);
    EXPECT_EQ (label.getText(), "Volume (fr)");
    EXPECT_EQ (button.getButtonText(), "Jouer");
    EXPECT_EQ (toggle.getButtonText(), "Jouer");
    // The name has to stay "Play", as it is the key for the next translation.
    EXPECT_EQ (toggle.getName(), "Play");

    // triggerClick posts a message instead of clicking at once, so the toggle state changes only
    // after the message loop has run.
    toggle.triggerClick();
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return toggle.getToggleState(); }));
}

TEST_F (LocalisedWidgetsTest, SizeLabelJoinsTranslatedPrefixAndSize)
{
    registerEnglishAndFrench();
    LocalisedDescriptionOfSizeInBytesLabel label ("size", 0, "Size: ");
    // A size of 0 adds no text, which leaves the bare prefix.
    EXPECT_EQ (label.getText(), "Size: ");

    label.setSize (2048);
    EXPECT_EQ (label.getText(), "Size: " + juce::String ("2.0 KB"));

    Localisation::getInstance()->setLanguage (french);
    EXPECT_EQ (label.getText(), "Taille : " + juce::String ("2.0 KB"));

    // The new prefix has no French entry, so it appears as given although French is current.
    label.setPrefix ("Free: ");
    EXPECT_EQ (label.getText(), "Free: " + juce::String ("2.0 KB"));
}

TEST_F (LocalisedWidgetsTest, ReplacingItemsKeepsTheSelectedIndex)
{
    LocalisedComboBox box ("box");
    box.addItem ("a", 10);
    box.addItem ("b", 20);
    box.addItem ("c", 30);
    // Index 2 carries id 30 here. After the replacement the same index has id 3, which shows that
    // the index is kept and not the id.
    box.setSelectedItemIndex (2, juce::dontSendNotification);

    replaceItems (box, juce::StringArray ("one", "two", "three", "four", "five"));
    EXPECT_EQ (box.getNumItems(), 5);
    EXPECT_EQ (box.getSelectedItemIndex(), 2);
    EXPECT_EQ (box.getSelectedId(), 3);

    LocalisedComboBox empty ("empty");
    empty.addItem ("x", 7);
    // Nothing was selected in this box, so the first new item, id 1, is chosen.
    replaceItems (empty, juce::StringArray ("first", "second"));
    EXPECT_EQ (empty.getSelectedId(), 1);
}
