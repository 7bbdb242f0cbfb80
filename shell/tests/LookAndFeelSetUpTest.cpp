/*
 * Checks that the program's look-and-feel is installed, coloured by a skin and released again.
 * Installing makes it JUCE's default, registers it by name in a cache and fills a table that turns
 * colour names into ids. A skin read afterwards finds the look-and-feel under that name and looks
 * its colours up in the table, so the install has to come before the skin. Releasing undoes all
 * three parts, and the fixture does so before and after each test because they are shared by the
 * process. The last test looks at the colours and font in a running program.
 */
#include "shell/LookAndFeelSetUp.h"

#include "shell/tests/ProgramTestSupport.h"
#include "skin/core/ColourIdRegistry.h"
#include "skin/core/LookAndFeelCache.h"

#include <gtest/gtest.h>

namespace look_and_feel_set_up_test
{
using quelbrane_program::QbxLookAndFeel;

// The name "lookAndFeel" has to match the one under which the install registers the object, or the
// skin would colour nothing. The last colour is misspelt on purpose, without the final "Id", and
// comes after the correct entry, so a loose match would turn the thumb red.
const juce::String skinDocument (R"(<lookAndFeels><lookAndFeel name="lookAndFeel" id="main">
    <fonts><font platform="windows">DejaVu Serif</font></fonts>
    <colors>
      <TextButton::buttonColourId color="#203040"/>
      <Slider::thumbColourId color="#506070"/>
      <trelm::ValuesListBoxColourIds::rowText color="#8090a0"/>
      <kelt::ScrollBoxColourIds::outline color="#b0c0d0"/>
      <Slider::thumbColour color="#ff0000"/>
    </colors>
  </lookAndFeel></lookAndFeels>)");

// Compares addresses, so another object of the same class does not count as the default.
bool isTheProgramsDefault (const QbxLookAndFeel* lookAndFeel)
{
    return lookAndFeel != nullptr && &juce::LookAndFeel::getDefaultLookAndFeel() == lookAndFeel;
}

void expectColouredBySkin (QbxLookAndFeel& lookAndFeel)
{
    EXPECT_EQ (lookAndFeel.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff203040));
    EXPECT_EQ (lookAndFeel.findColour (juce::Slider::thumbColourId), juce::Colour (0xff506070));
    // The two numeric ids belong to the skin's rowText and outline entries, so these lines also
    // check that the table turned those names into the right numbers. A colour written with six
    // digits becomes opaque: #8090a0 is read as 0xff8090a0.
    EXPECT_EQ (lookAndFeel.findColour (0x20200301), juce::Colour (0xff8090a0));
    EXPECT_EQ (lookAndFeel.findColour (0x20100301), juce::Colour (0xffb0c0d0));
    const auto typeface = lookAndFeel.getTypefaceForFont (juce::Font (12.0f));
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "DejaVu Serif");
}

/** Starts and ends with nothing installed, whatever a test leaves behind. */
class LookAndFeelSetUp : public ::testing::Test
{
protected:
    // At this point the pointer is still null, so the release has to work without a look-and-feel
    // and clear only the cache and the table.
    LookAndFeelSetUp() { quelbrane_program::releaseLookAndFeel (installed); }
    // The body runs before the members are destroyed, so the cache, whose writer uses the console
    // list, is gone before that list is.
    ~LookAndFeelSetUp() override { quelbrane_program::releaseLookAndFeel (installed); }

    void readSkin()
    {
        auto& cache = sorvane::LookAndFeelCache::getInstance();
        // The writer is set before the skin is read, so messages from the reading itself are
        // collected. It captures the fixture, so it must not be called once the fixture is gone.
        cache.setConsoleWriter ([this] (const juce::String& text, int) { console.add (text); });
        cache.readLookAndFeel (skinDocument);
    }

    std::unique_ptr<QbxLookAndFeel> installed;
    juce::StringArray console;
};

TEST_F (LookAndFeelSetUp, InstallMakesTheDefaultRegistersItAndFillsTheTable)
{
    installed = quelbrane_program::installLookAndFeel();

    ASSERT_NE (installed, nullptr);
    EXPECT_TRUE (isTheProgramsDefault (installed.get()));
    ASSERT_NE (sorvane::LookAndFeelCache::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (sorvane::LookAndFeelCache::getInstance().getAssignedName (*installed), "lookAndFeel");
    auto* table = sorvane::ColorIdTable::getInstanceWithoutCreating();
    ASSERT_NE (table, nullptr);
    // One name is looked up from each group, a JUCE class and two other namespaces, so a group
    // missing from the table would be noticed.
    EXPECT_EQ (table->find ("Slider::thumbColourId"), std::optional<int> (0x1001300));
    EXPECT_EQ (table->find ("trelm::TableEditorColourIds::rowBackground"), std::optional<int> (0x20200100));
    EXPECT_EQ (table->find ("kelt::TransientInfoColourIds::text"), std::optional<int> (0x20100402));
}

TEST_F (LookAndFeelSetUp, ASkinLoadedAfterwardsColoursTheInstalledLookAndFeel)
{
    installed = quelbrane_program::installLookAndFeel();
    readSkin();

    expectColouredBySkin (*installed);
    // The misspelt entry asked for 0xffff0000, so the earlier value shows that the entry was
    // skipped. It also has to be skipped silently, which the console check covers.
    EXPECT_EQ (installed->findColour (juce::Slider::thumbColourId), juce::Colour (0xff506070))
        << "the misspelt name after it changed nothing";
    EXPECT_TRUE (console.isEmpty()) << console.joinIntoString ("\n");
}

TEST_F (LookAndFeelSetUp, ReleaseLeavesNoDefaultNoCacheAndNoTable)
{
    installed = quelbrane_program::installLookAndFeel();
    readSkin();
    quelbrane_program::releaseLookAndFeel (installed);

    // The release takes the pointer by reference and resets it, so the caller is not left holding
    // an object that is no longer installed.
    EXPECT_EQ (installed, nullptr);
    // JUCE's getDefaultLookAndFeel returns a reference and so cannot report that there is none.
    // The test asks instead whether the default is still of the program's class.
    EXPECT_EQ (dynamic_cast<QbxLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    EXPECT_EQ (sorvane::LookAndFeelCache::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (sorvane::ColorIdTable::getInstanceWithoutCreating(), nullptr);
}

TEST_F (LookAndFeelSetUp, ASecondInstallAfterReleaseWorksAsTheFirst)
{
    installed = quelbrane_program::installLookAndFeel();
    // The release clears the cache and the table, so the second install has to register and fill
    // everything anew before the skin can work.
    quelbrane_program::releaseLookAndFeel (installed);

    installed = quelbrane_program::installLookAndFeel();
    readSkin();

    EXPECT_TRUE (isTheProgramsDefault (installed.get()));
    expectColouredBySkin (*installed);
}

TEST_F (LookAndFeelSetUp, ReleaseWithoutALookAndFeelStillClearsTheRest)
{
    // These calls are made only to create the two shared objects, so that the release has
    // something to clear although no look-and-feel was installed.
    sorvane::LookAndFeelCache::getInstance();
    sorvane::ColorIdTable::getInstance();

    quelbrane_program::releaseLookAndFeel (installed);

    EXPECT_EQ (sorvane::LookAndFeelCache::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (sorvane::ColorIdTable::getInstanceWithoutCreating(), nullptr);
}

TEST_F (LookAndFeelSetUp, WindowsOpenAtReleaseFallBackToJucesOwnLookAndFeel)
{
    installed = quelbrane_program::installLookAndFeel();
    // The button has no parent and no look-and-feel of its own, so it uses the default. It stays
    // alive across the release and must not go on using the destroyed object.
    juce::TextButton button;
    EXPECT_EQ (&button.getLookAndFeel(), installed.get());

    quelbrane_program::releaseLookAndFeel (installed);
    EXPECT_EQ (dynamic_cast<QbxLookAndFeel*> (&button.getLookAndFeel()), nullptr);
}

// The name is only for the failure message, and the colour is written as alpha, red, green and
// blue, so 0xff at the front means opaque.
struct SkinColourCase
{
    const char* name;
    int colourId;
    juce::uint32 colour;
};

// The running program: its editor has put the built-in skin on the window, and what that
// skin's page names as its look-and-feel colours the program's own, the default of every
// menu, alert, field, tooltip and scroll bar, and gives them the page's font.
TEST (ProgramLookAndFeel, TheBuiltInSkinColoursMenusAlertsAndScrollBarsLikeItsPage)
{
    // Several widgets share a colour on purpose: the highlight, the alert outline, the focused
    // field and the scroll bar thumb are all 0xfff2a93b. When the built-in skin changes such a
    // colour, each of these rows has to change with it.
    const SkinColourCase cases[] = {
        { "menu ground", juce::PopupMenu::backgroundColourId, 0xff171d28 },
        { "highlighted menu item", juce::PopupMenu::highlightedBackgroundColourId, 0xfff2a93b },
        { "highlighted menu text", juce::PopupMenu::highlightedTextColourId, 0xff10141c },
        { "alert ground", juce::AlertWindow::backgroundColourId, 0xff171d28 },
        { "alert outline", juce::AlertWindow::outlineColourId, 0xfff2a93b },
        { "alert button", juce::TextButton::buttonColourId, 0xff222a38 },
        { "text field", juce::TextEditor::backgroundColourId, 0xff10141c },
        { "focused text field", juce::TextEditor::focusedOutlineColourId, 0xfff2a93b },
        { "tooltip", juce::TooltipWindow::backgroundColourId, 0xff222a38 },
        { "window ground", juce::ResizableWindow::backgroundColourId, 0xff10141c },
        { "scroll bar thumb", juce::ScrollBar::thumbColourId, 0xfff2a93b },
    };

    quelbrane_testing::TempFolder temp;
    shell_testing::TestedProgram program (temp.folder);
    program_testing::InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    auto* window = application.getWindow();
    ASSERT_NE (window, nullptr);
    ASSERT_NE (window->getContentComponent(), nullptr);

    auto* lookAndFeel = dynamic_cast<QbxLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE (lookAndFeel, nullptr);
    // The window must use the default itself, since a look-and-feel of its own would keep the
    // colours checked here from reaching it.
    EXPECT_EQ (&window->getLookAndFeel(), lookAndFeel);
    // This scroll bar is never added to the window, so it can get its colour only from the default
    // look-and-feel.
    juce::ScrollBar scrollBar (true);
    for (const auto& c : cases)
        EXPECT_EQ (lookAndFeel->findColour (c.colourId), juce::Colour (c.colour)) << c.name;
    EXPECT_EQ (scrollBar.findColour (juce::ScrollBar::thumbColourId), juce::Colour (0xfff2a93b)) << "a new widget's own colour";
    const auto typeface = lookAndFeel->getTypefaceForFont (juce::Font (14.0f));
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "DejaVu Sans") << "menus and alerts write in the page's font";

    EXPECT_EQ (application.stop(), 0);
}
} // namespace look_and_feel_set_up_test
