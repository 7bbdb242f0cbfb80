/*
 * Checks how settings become rows of a label and an editor on a page, and how buttons and search
 * work on them. PropertyPage owns and lays out its rows, SearchablePropertyPage shows only those
 * that match the search box, and SettingsManager fills both from the entries its providers
 * declare. Two fixtures carry the later tests: one is a page with three searchable rows, the other
 * a manager with entries of several groups and keys. Layout and value changes are mostly checked
 * at once, while typed searches and clicks wait for the message loop.
 */
#include "framework/settings/PropertyEditors.h"
#include "framework/settings/PropertyPage.h"
#include "framework/settings/SettingButton.h"
#include "framework/settings/tests/SettingsTestProviders.h"

#include "testing/MessagePump.h"

#include <gtest/gtest.h>

using namespace settings;

namespace
{
/** A component of a given size standing for an editor. */
juce::Component* sized (int width, int height, const juce::String& name = {})
{
    // Returned without an owner: addProperty hands it to the page, which deletes it.
    auto* c = new juce::Component (name);
    c->setSize (width, height);
    return c;
}

// Gets no size of its own. Being a combo-box listener is what makes the page stretch it over the
// whole slot.
struct ComboEditor : juce::Component, juce::ComboBox::Listener
{
    void comboBoxChanged (juce::ComboBox*) override {}
};
} // namespace

TEST (SettingsLabel, ShowsTheTextWithAColonInBold)
{
    SettingsLabel label ("Buffer size");
    // The name stays free of the colon, and the page tests below identify rows by it.
    EXPECT_EQ (label.getName(), "Buffer size");
    EXPECT_EQ (label.getText(), "Buffer size:");
    EXPECT_TRUE (label.getFont().isBold());
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 14.0f);
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centredLeft);
}

TEST (PropertyPage, ThreeRowsOfTwentyAskFor139)
{
    PropertyPage page;
    for (int i = 0; i < 3; ++i)
        page.addProperty ("Row " + juce::String (i), {}, sized (10, 10), 20);
    EXPECT_EQ (page.getRowCount(), 3);
    // A row declared 20 high takes a step of 43 pixels, so a top margin of 10 and three steps give
    // 139. In the next test a fourth row starts at just that height.
    EXPECT_EQ (page.getPreferredHeight(), 139);
}

TEST (PropertyPage, RowsAreLaidOutUnderEachOther)
{
    PropertyPage page;
    // The size is set before the rows are added, so each addProperty has to lay the page out again
    // by itself.
    page.setSize (560, 600);
    auto* combo = new ComboEditor();
    page.addProperty ("Device", "The sound card", combo, 20);
    page.addProperty ("Enabled", {}, sized (30, 30), 20);
    page.addProperty ("---", {}, sized (30, 30), 20);
    page.addProperty ("Path", {}, new juce::Component(), 20);

    struct Row
    {
        juce::Rectangle<int> label, editor;
    };
    // Margins of 10 leave 540 of the 560 pixels, 270 for each half. The editor slot lies 6 below
    // the row's top and is 20 high, so a 30 by 30 editor shrinks to 20 by 20 and ends at 550,
    // giving x = 530. The "---" row has a label of no width, and its editor is centred at 10 +
    // (540 - 20) / 2 = 270.
    const Row expected[] = {
        { { 10, 10, 270, 40 }, { 280, 16, 270, 20 } },  // a combo-box listener takes the whole slot
        { { 10, 53, 270, 40 }, { 530, 59, 20, 20 } },   // scaled into the slot, right-aligned
        { { 10, 96, 0, 40 }, { 270, 102, 20, 20 } },    // separator: centred over the whole width
        { { 10, 139, 270, 40 }, { 280, 145, 270, 20 } } // no size of its own: the whole slot
    };
    for (int row = 0; row < 4; ++row)
    {
        EXPECT_EQ (page.getLabel (row)->getBounds(), expected[row].label) << row;
        EXPECT_EQ (page.getEditor (row)->getBounds(), expected[row].editor) << row;
        EXPECT_TRUE (page.getEditor (row)->isVisible());
        EXPECT_EQ (page.getEditor (row)->getParentComponent(), &page);
    }
    EXPECT_EQ (page.getLabel (0)->getTooltip(), "The sound card");
    EXPECT_EQ (page.getLabel (1)->getTooltip(), "");
}

TEST (PropertyPage, LayoutRectangleCentresTheRowsAndIsDroppedByANewRow)
{
    PropertyPage page;
    page.addProperty ("A", {}, new ComboEditor(), 20);
    // The rectangle is 540 wide and centred at half the width: 800 / 2 - 270 = 130. It replaces
    // the usual margins, so the first label starts at y = 0.
    page.setLayout ("50%c 0 540 590");
    EXPECT_TRUE (page.hasLayout());
    page.setSize (800, 700);
    EXPECT_EQ (page.getLabel (0)->getBounds(), juce::Rectangle<int> (130, 0, 270, 40));
    EXPECT_EQ (page.getEditor (0)->getBounds(), juce::Rectangle<int> (400, 6, 270, 20));

    page.addProperty ("B", {}, new ComboEditor(), 20);
    // Adding a row drops the rectangle, so a layout has to be set after the last row. The default
    // margins return, and each half is (800 - 20) / 2 = 390 wide.
    EXPECT_FALSE (page.hasLayout());
    EXPECT_EQ (page.getLabel (0)->getBounds(), juce::Rectangle<int> (10, 10, 390, 40));
    page.setLayout ("50%c 0 540 590");
    page.setLayout ({});
    EXPECT_FALSE (page.hasLayout());
}

TEST (PropertyPage, EmptyPageLaysNothingOut)
{
    PropertyPage page;
    page.setSize (0, 0);
    page.addProperty ("A", {}, sized (30, 30), 20);
    // On a page without area the label stays empty, and the editor keeps its own size instead of
    // being scaled to nothing.
    EXPECT_EQ (page.getLabel (0)->getBounds(), juce::Rectangle<int>());
    EXPECT_EQ (page.getEditor (0)->getBounds(), juce::Rectangle<int> (0, 0, 30, 30));
}

TEST (PropertyPage, DeletesItsChildren)
{
    // SafePointers turn null when their component is deleted, so they can be checked after the
    // page is gone.
    juce::Component::SafePointer<juce::Component> editor (sized (5, 5));
    juce::Component::SafePointer<juce::Component> label;
    {
        PropertyPage page;
        page.addProperty ("A", {}, editor, 20);
        label = page.getLabel (0);
    }
    EXPECT_EQ (editor.getComponent(), nullptr);
    EXPECT_EQ (label.getComponent(), nullptr);
}

//==============================================================================
namespace
{
/** A searchable page of three rows: label text, tooltip, editor name. */
struct SearchFixture
{
    SearchFixture()
    {
        page.setSize (520, 400);
        // The texts overlap on purpose: "audio" occurs in the label of one row and in the tooltip
        // of another. The middle row is 30 high so that the stacking test can tell row height from
        // label height.
        page.addProperty ("Audio Device", "Choose the sound card", sized (10, 10, "audioDevice"), 20);
        page.addProperty ("Midi Input", "Controllers plugged in", sized (10, 10), 30);
        page.addProperty ("Sample Rate", "Audio sample rate", sized (10, 10, "rate"), 20);
    }

    /** Types into the search box; the box tells the page asynchronously. */
    void search (const juce::String& text)
    {
        page.getSearchBox().setText (text, juce::sendNotification);
        // Waiting for the page's own search text makes sure that the filter has seen the change
        // before rows are inspected.
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return page.getSearchText() == text; })) << text;
    }

    std::vector<int> shownRows()
    {
        std::vector<int> rows;
        for (int row = 0; row < page.getRowCount(); ++row)
        {
            // A label and its editor have to be shown or hidden together.
            EXPECT_EQ (page.getLabel (row)->isVisible(), page.getEditor (row)->isVisible());
            if (page.getEditor (row)->isVisible())
                rows.push_back (row);
        }
        return rows;
    }

    SearchablePropertyPage page;
};
} // namespace

TEST (SearchablePropertyPage, ShowsOnlyRowsWhereEveryWordAppearsInOneText)
{
    struct Case
    {
        const char* search;
        std::vector<int> rows;
    };
    // A row matches when one of its texts, the label, the tooltip or the editor's name, contains
    // all the words. Case and trailing blanks do not matter, parts of words count, and an empty
    // search shows no rows at all.
    const Case cases[] = {
        { "", {} },
        { "audio", { 0, 2 } },          // label of row 0, tooltip of row 2
        { "AUDIO device", { 0 } },      // both in the label, any case
        { "audio rate", { 2 } },        // both in the tooltip
        { "sample card", {} },          // the two words are in different texts
        { "\"sound card\"", { 0 } },    // a quoted run is one word
        { "\"card sound\"", {} },
        { "midi   ", { 1 } },
        { "devi", { 0 } },              // the editor's name counts too
        { "plugged controllers", { 1 } },
        { "zzz", {} },
    };
    // One page serves all the cases, so each search also has to hide what the one before it
    // showed: "AUDIO device" must remove row 2 again.
    SearchFixture f;
    for (auto& c : cases)
    {
        f.search (c.search);
        EXPECT_EQ (f.shownRows(), c.rows) << c.search;
    }
}

TEST (SearchablePropertyPage, MatchingRowsAreStackedUnderTheSearchBox)
{
    SearchFixture f;
    EXPECT_EQ (f.page.getSearchBox().getBounds(), juce::Rectangle<int> (10, 10, 500, 20));
    EXPECT_EQ (f.page.getSearchBox().getTextToShowWhenEmpty(), "Search");
    EXPECT_TRUE (f.shownRows().empty());

    // "o" occurs in each row, in the second only through its tooltip.
    f.search ("o");
    ASSERT_EQ (f.shownRows(), (std::vector<int> { 0, 1, 2 }));
    // Each row is at most 20 pixels high, but the next starts a whole row height lower.
    const int tops[] = { 40, 60, 90 };
    for (int row = 0; row < 3; ++row)
    {
        EXPECT_EQ (f.page.getLabel (row)->getBounds(), juce::Rectangle<int> (10, tops[row], 250, 20)) << row;
        EXPECT_EQ (f.page.getEditor (row)->getBounds(), juce::Rectangle<int> (250, tops[row], 250, 20)) << row;
    }
    EXPECT_EQ (f.page.getTokens(), juce::StringArray ("o"));
}

//==============================================================================
namespace
{
using settings_testing::TableProvider;

// Declares entries out of key order, in two groups and one extra section, so that sorting and
// filtering show in the results. Entries declared with only a name and a value count as internal.
// The provider is a member before the manager, so it outlives the manager that was given a
// reference to it.
struct PagesFixture
{
    PagesFixture()
    {
        auto add = [this] (int key, const char* name, const char* group, const char* section, int height)
        {
            provider.add (key, [=] (SettingsRegistrar& r)
                          { r.declare (name, PropertyValue (1), juce::String (name) + " label", group,
                                       new DefaultPropertyEditor(), height, section); });
        };
        add (30, "Buffer", "Audio", "", 20);
        add (10, "Rate", "Audio", "", 40);
        add (20, "Latency", "Audio", "Advanced", 20);
        add (40, "Brightness", "Video", "", 20);
        provider.add (5, [] (SettingsRegistrar& r) { r.declare ("hidden", PropertyValue (2)); });
        provider.add (6, [] (SettingsRegistrar& r) { r.declare ("secret", PropertyValue (3)); });
        // An entry that has a group but no editor. The tests expect it on none of the pages they
        // build, although "Audio" is one of the groups asked for.
        provider.add (7, [] (SettingsRegistrar& r)
                      { r.declare ("noEditor", PropertyValue (1), "none", "Audio", nullptr, 20, ""); });
        manager.addProvider (provider);
    }

    // Reads names and not texts, so expectations need no colon.
    static juce::StringArray labelNames (const PropertyPage& page)
    {
        juce::StringArray names;
        for (int row = 0; row < page.getRowCount(); ++row)
            names.add (page.getLabel (row)->getName());
        return names;
    }

    TableProvider provider;
    SettingsManager manager;
};
} // namespace

TEST (SettingsManagerPages, InternalPageHoldsTheInternalEntries)
{
    PagesFixture f;
    std::unique_ptr<PropertyPage> page (f.manager.createInternalPage());
    EXPECT_EQ (PagesFixture::labelNames (*page), juce::StringArray ({ "hidden", "secret" }));
    // No height was declared for these entries; their rows get 20.
    EXPECT_EQ (page->getRowHeight (0), 20);
    EXPECT_FALSE (page->hasLayout());
}

TEST (SettingsManagerPages, SearchablePageHoldsEveryOtherEntryInKeyOrder)
{
    PagesFixture f;
    std::unique_ptr<SearchablePropertyPage> page (f.manager.createSearchablePage());
    // The order is that of the keys 10, 20, 30 and 40, across groups and sections. Internal
    // entries are left out.
    EXPECT_EQ (PagesFixture::labelNames (*page), juce::StringArray ({ "Rate", "Latency", "Buffer", "Brightness" }));
    EXPECT_EQ (page->getLabel (0)->getTooltip(), "Rate label");
    // "Rate" was declared 40 high, but its row on the searchable page is 20. The group page below
    // keeps the 40.
    EXPECT_EQ (page->getRowHeight (0), 20);
}

TEST (SettingsManagerPages, GroupPageTakesOneGroupAndSectionTranslated)
{
    PagesFixture f;
    // setCurrentMappings takes ownership of the object. "Buffer" has no translation here and so
    // keeps its own text.
    juce::LocalisedStrings::setCurrentMappings (
        new juce::LocalisedStrings ("language: Test\n\"Rate\" = \"Taux\"\n\"Rate label\" = \"Taux label\"\n", false));
    std::unique_ptr<PropertyPage> page (f.manager.createGroupPage ("Audio", nullptr, ""));
    // Removed at once, so that later tests are not translated. The page keeps the texts it was
    // built with.
    juce::LocalisedStrings::setCurrentMappings (nullptr);

    EXPECT_EQ (PagesFixture::labelNames (*page), juce::StringArray ({ "Taux", "Buffer" }));
    EXPECT_EQ (page->getLabel (0)->getTooltip(), "Taux label");
    EXPECT_EQ (page->getRowHeight (0), 40);
    EXPECT_TRUE (page->hasLayout());

    // Given an existing page, the call adds rows to it and returns the same pointer, so `page`
    // remains the only owner. "Latency" comes after "Buffer" despite its lower key, as the order
    // holds only within one call.
    auto* same = f.manager.createGroupPage ("Audio", page.get(), "Advanced");
    EXPECT_EQ (same, page.get());
    EXPECT_EQ (PagesFixture::labelNames (*page), juce::StringArray ({ "Taux", "Buffer", "Latency" }));
    // Adding a row drops the layout, so the manager has to set it again after the new rows.
    EXPECT_TRUE (page->hasLayout());
}

TEST (SettingsManagerPages, RowEditorsEditTheCurrentValues)
{
    PagesFixture f;
    std::unique_ptr<PropertyPage> page (f.manager.createGroupPage ("Video", nullptr, ""));
    auto* field = dynamic_cast<StringPropertyEditorComponent*> (page->getEditor (0));
    ASSERT_NE (field, nullptr);
    // The row was built from the value as it was then, yet its field follows a later write through
    // the manager without pumping.
    f.manager.setValue (40, PropertyValue (9));
    EXPECT_EQ (field->getTextEditor().getText(), "9");
}

//==============================================================================
TEST (SettingButton, IsOnExactlyWhileItsKeyHoldsItsValue)
{
    // The declared value of key 10 is 1, so it is set to 3 before a button for 3 is built. The
    // button must start in the right state without waiting for a change.
    PagesFixture f;
    f.manager.setValue (10, PropertyValue (3));
    std::unique_ptr<SettingButton> button (f.manager.createSettingButton (10, 3, "High"));
    EXPECT_EQ (button->getName(), "High");
    EXPECT_EQ (button->getButtonText(), "High");
    EXPECT_EQ (button->getTooltip(), "High");
    EXPECT_TRUE (button->getToggleState());

    f.manager.setValue (10, PropertyValue (2));
    EXPECT_FALSE (button->getToggleState());
    // This write passes true, and the test pumps messages until the button follows. The other
    // writes are checked straight away.
    f.manager.setValue (10, PropertyValue (3), true);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return button->getToggleState(); }));
    // Another key that takes the same number must not affect the button.
    f.manager.setValue (40, PropertyValue (3));
    EXPECT_TRUE (button->getToggleState());
}

TEST (SettingButton, ClickSetsItsValueAtOnce)
{
    PagesFixture f;
    std::unique_ptr<SettingButton> low (f.manager.createSettingButton (10, 0, "Low"));
    std::unique_ptr<SettingButton> high (f.manager.createSettingButton (10, 255, "High"));
    // The setting starts at 1, which is neither 0 nor 255, so both buttons are off at first.
    EXPECT_FALSE (low->getToggleState());

    high->triggerClick();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return f.manager.getValue (10).getInt() == 255; }));
    // Both states come from the setting itself, so clicking one button switches the other off.
    EXPECT_TRUE (high->getToggleState());
    EXPECT_FALSE (low->getToggleState());

    low->triggerClick();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return f.manager.getValue (10).getInt() == 0; }));
    EXPECT_TRUE (low->getToggleState());
    EXPECT_FALSE (high->getToggleState());
}

TEST (SettingButton, ButtonThatDoesNotApplyLeavesTheSetting)
{
    // Overriding appliesOnClick keeps the click and its onClick callback but stops the button from
    // writing its value.
    struct ViewOnly : SettingButton
    {
        using SettingButton::SettingButton;
        bool appliesOnClick() const override { return false; }
    };
    PagesFixture f;
    ViewOnly button (f.manager, 10, 7, "Seven");
    bool clicked = false;
    button.onClick = [&] { clicked = true; };
    button.triggerClick();
    // Waiting for the callback shows that the click has been handled; otherwise the unchanged
    // value would prove nothing.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return clicked; }));
    EXPECT_EQ (f.manager.getValue (10).getInt(), 1);
}

TEST (SettingButton, TextFollowsTheInterfaceLanguage)
{
    PagesFixture f;
    std::unique_ptr<SettingButton> button (f.manager.createSettingButton (10, 1, "High"));
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings ("language: Test\n\"High\" = \"Haut\"\n", false));
    // Called directly in place of a real language change. The new text is looked up while the test
    // mapping is installed and stays after the mapping is removed.
    button->languageChanged (*pelmora::Localisation::getInstance());
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    EXPECT_EQ (button->getButtonText(), "Haut");
    // The name keeps the untranslated text, so it still identifies the button in any language.
    EXPECT_EQ (button->getName(), "High");
}
