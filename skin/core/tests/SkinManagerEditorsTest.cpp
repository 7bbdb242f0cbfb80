/*
 * Exercises the property rows that the skin manager builds for a skin's parameters and presets.
 * Each test loads the built-in skin, fills a panel, changes a row as a user would, then pumps the
 * message loop until the edit has come through. Results are read from the skin source's stored
 * values, the text on the page and the calls recorded by the script host. The last tests cover
 * rows that must change nothing, rows left after the manager is gone, and cases where no rows are
 * built.
 */
#include "skin/core/tests/SkinManagerTestSupport.h"

#include "skin/core/SkinParameterEditors.h"

namespace sorvane_skin_manager_test
{
using sorvane::ColourPropertyComponent;
using sorvane::ComponentButtonProperty;
using sorvane::ComponentCheckProperty;

/** Every property row of a panel, in the order they were added. */
std::vector<juce::PropertyComponent*> rowsOf (juce::Component& parent)
{
    std::vector<juce::PropertyComponent*> rows;
    for (auto* child : parent.getChildren())
    {
        // Rows can sit several levels down inside the panel, so anything that is not a row is
        // searched in turn. A row is not searched itself, which keeps its inner controls out of
        // the result.
        if (auto* row = dynamic_cast<juce::PropertyComponent*> (child))
            rows.push_back (row);
        else
            for (auto* inner : rowsOf (*child))
                rows.push_back (inner);
    }
    return rows;
}

// Gives the first row with this component ID, or null, so callers check the result before using
// it.
juce::PropertyComponent* rowNamed (juce::Component& panel, const juce::String& id)
{
    for (auto* row : rowsOf (panel))
        if (row->getComponentID() == id)
            return row;
    return nullptr;
}

class SkinManagerEditors : public SkinManagerFixture
{
protected:
    void SetUp() override
    {
        SkinManagerFixture::SetUp();
        skins().resetToBuiltInSkin();
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // against a skin that did not load.
        ASSERT_TRUE (skins().reloadCurrentSkin());
        panel.setSize (400, 600);
    }

    // Loading in SetUp may already have counted, so tests compare with a value taken just before
    // the edit, not with zero.
    int pagesLoaded() const { return countCalls ("pageComplete"); }

    // As a fixture member it is destroyed only after TearDown, so its rows are still there while
    // that runs.
    juce::PropertyPanel panel;
};

TEST_F (SkinManagerEditors, EachVisibleParameterGetsTheRowOfItsEditorType)
{
    ASSERT_TRUE (skins().buildParameterEditors (panel));
    EXPECT_EQ (panel.getSectionNames(), juce::StringArray ("Properties"));
    EXPECT_TRUE (panel.isSectionOpen (0));

    struct Expected
    {
        const char* id;
        const char* kind;
        const char* type; // "colour", "swatches", "check" or "button"
    };
    // Listed in the order the rows must appear, since the loop below pairs the two lists by index.
    const std::vector<Expected> expected {
        { "{{fg}}", "keyword", "colour" }, { "{{bg}}", "keyword", "colour" }, { "{{accent}}", "keyword", "swatches" },
        { "{{wide}}", "keyword", "check" }, { "setDark", "script", "check" },  { "light", "keyword", "button" },
    };
    const auto rows = rowsOf (panel);
    // Has to be fatal: the loop runs over rows and would read past the end of expected if there
    // were more of them.
    ASSERT_EQ (rows.size(), expected.size()); // the hidden one and the unknown editor type make none
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE (expected[i].id);
        EXPECT_EQ (rows[i]->getComponentID(), expected[i].id);
        EXPECT_EQ (rows[i]->getProperties()[SkinManager::parameterTypeProperty].toString(), expected[i].kind);
        const juce::String type (expected[i].type);
        auto* colour = dynamic_cast<ColourPropertyComponent*> (rows[i]);
        // Comparing both ways also catches a row of the wrong type: for "check" the colour cast
        // must be null.
        EXPECT_EQ (colour != nullptr, type == "colour" || type == "swatches");
        if (colour != nullptr)
        {
            EXPECT_EQ (colour->getEditor().usesSwatches(), type == "swatches");
        }
        EXPECT_EQ (dynamic_cast<ComponentCheckProperty*> (rows[i]) != nullptr, type == "check");
        EXPECT_EQ (dynamic_cast<ComponentButtonProperty*> (rows[i]) != nullptr, type == "button");
    }

    auto* accent = dynamic_cast<ColourPropertyComponent*> (rows[2]);
    const juce::Array<juce::Colour> swatches { juce::Colour (0xffff0000), juce::Colour (0xff00ff00), juce::Colour (0xff0000ff) };
    EXPECT_EQ (accent->getEditor().getSwatches(), swatches);
    EXPECT_EQ (dynamic_cast<ColourPropertyComponent*> (rows[1])->getColour(), juce::Colour (0xff222529));
}

TEST_F (SkinManagerEditors, ColourRowsWriteAsManyDigitsAsTheirDefaultHas)
{
    ASSERT_TRUE (skins().buildParameterEditors (panel));
    // One colour, 0x80102030, is set on both rows. The six-digit {{fg}} drops the alpha and stores
    // 102030, while the eight-digit {{bg}} keeps it and stores 80102030.
    const std::vector<std::pair<const char*, const char*>> cases { { "{{fg}}", "102030" }, { "{{bg}}", "80102030" } };
    for (const auto& [id, written] : cases)
    {
        SCOPED_TRACE (id);
        // Taken anew on each pass, because the first edit has already caused a reload by the time
        // of the second.
        const auto before = pagesLoaded();
        auto* row = dynamic_cast<ColourPropertyComponent*> (rowNamed (panel, id));
        ASSERT_NE (row, nullptr);
        row->setColour (juce::Colour (0x80102030));
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return pagesLoaded() > before; }));
        EXPECT_EQ (skins().getSkinSource()->getKeyword (id), written);
    }
    EXPECT_EQ (shownText(), "80102030"); // reloaded with the values kept
}

TEST_F (SkinManagerEditors, APresetButtonAppliesThePresetAndReloads)
{
    ASSERT_TRUE (skins().buildPresetEditors (panel));
    EXPECT_EQ (panel.getSectionNames(), juce::StringArray ("Presets"));
    const auto rows = rowsOf (panel);
    ASSERT_EQ (rows.size(), 1u); // the preset with another editor type has no button
    auto* button = dynamic_cast<ComponentButtonProperty*> (rows[0]);
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getComponentID(), "light");
    EXPECT_EQ (button->getButtonText(), "Light");

    const auto before = pagesLoaded();
    button->buttonClicked();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return pagesLoaded() > before; }));
    // The stored keyword shows that the preset was applied; the page text below shows that the
    // reload used it.
    EXPECT_EQ (skins().getSkinSource()->getKeyword ("{{bg}}"), "ffeeeeee");
    EXPECT_EQ (shownText(), "ffeeeeee");
}

TEST_F (SkinManagerEditors, AKeywordCheckBoxWritesTrueOrFalseAndReloads)
{
    ASSERT_TRUE (skins().buildParameterEditors (panel));
    auto* check = dynamic_cast<ComponentCheckProperty*> (rowNamed (panel, "{{wide}}"));
    ASSERT_NE (check, nullptr);
    // Starts unticked, so setting it to true is a real change.
    EXPECT_FALSE (check->getState());
    const auto before = pagesLoaded();
    check->setState (true);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return pagesLoaded() > before; }));
    EXPECT_EQ (skins().getSkinSource()->getKeyword ("{{wide}}"), "true");
}

TEST_F (SkinManagerEditors, AScriptCheckBoxCallsTheScriptAndDoesNotReload)
{
    ASSERT_TRUE (skins().buildParameterEditors (panel));
    auto* check = dynamic_cast<ComponentCheckProperty*> (rowNamed (panel, "setDark"));
    ASSERT_NE (check, nullptr);
    const auto before = pagesLoaded();

    for (const bool state : { true, false })
    {
        // Must match the text the script host records: "sync ", the source name, a colon and the
        // code, as in "sync skinParameter: setDark(true)".
        const auto call = juce::String ("sync skinParameter: setDark(") + (state ? "true" : "false") + ")";
        const auto heard = countCalls (call);
        check->setState (state);
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return countCalls (call) > heard; }));
        // The state is also kept as the parameter's value, besides being passed to the script.
        EXPECT_EQ (skins().getSkinSource()->getParameterValue ("setDark"), state ? "true" : "false");
    }
    // Delivers whatever is still queued; without this the count could match merely because a
    // reload had not arrived yet.
    quelbrane_testing::flushPostedMessages();
    EXPECT_EQ (pagesLoaded(), before);
}

TEST_F (SkinManagerEditors, AButtonParameterAppliesThePresetOfItsNameAndReloads)
{
    ASSERT_TRUE (skins().buildParameterEditors (panel));
    // The parameter and the preset share the ID "light", which is how the button finds what to
    // apply.
    auto* button = dynamic_cast<ComponentButtonProperty*> (rowNamed (panel, "light"));
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getButtonText(), "Light");
    const auto before = pagesLoaded();
    button->buttonClicked();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return pagesLoaded() > before; }));
    EXPECT_EQ (shownText(), "ffeeeeee");
}

TEST_F (SkinManagerEditors, RowsOfAKindWithoutAnEditWriteNothingAndDoNotReload)
{
    // A colour row edits keywords only; a check box keywords and script values.
    ColourPropertyComponent scriptColour ("Colour", true, "ff000000", "ff000000");
    ComponentCheckProperty otherCheck ("Check", false, {});
    const std::vector<std::pair<juce::PropertyComponent*, const char*>> rows {
        { &scriptColour, "script" }, { &otherCheck, "menu" }
    };
    for (auto& [row, kind] : rows)
    {
        // Both rows carry the ID of a real keyword, so it is their kind alone that must stop the
        // write.
        row->setComponentID ("{{bg}}");
        row->getProperties().set (SkinManager::parameterTypeProperty, kind);
        // These rows are made by hand, not by the manager, so they are connected to it here. The
        // list holds them as property components, hence the cast across to the broadcaster base.
        dynamic_cast<juce::ChangeBroadcaster*> (row)->addChangeListener (&skins());
    }
    const auto before = pagesLoaded();
    const auto callsBefore = host.calls.size();
    scriptColour.setColour (juce::Colour (0xff123456));
    otherCheck.setState (true);
    quelbrane_testing::flushPostedMessages();
    // Still the skin's own value, neither 123456 from the colour row nor "true" from the check
    // box.
    EXPECT_EQ (skins().getSkinSource()->getKeyword ("{{bg}}"), "ff222529");
    EXPECT_FALSE (skins().getSkinSource()->getParameterValues().scripts.containsKey ("{{bg}}"));
    EXPECT_EQ (pagesLoaded(), before);
    EXPECT_EQ (host.calls.size(), callsBefore);
    // Undoes the connection while both the local rows and the manager still exist.
    for (auto& entry : rows)
        dynamic_cast<juce::ChangeBroadcaster*> (entry.first)->removeChangeListener (&skins());
}

TEST_F (SkinManagerEditors, RowsOutlivingTheManagerTellItNothing)
{
    ASSERT_TRUE (skins().buildParameterEditors (panel));
    auto* colour = dynamic_cast<ColourPropertyComponent*> (rowNamed (panel, "{{bg}}"));
    auto* check = dynamic_cast<ComponentCheckProperty*> (rowNamed (panel, "setDark"));
    ASSERT_NE (colour, nullptr);
    ASSERT_NE (check, nullptr);
    colour->setColour (juce::Colour (0xff010101)); // on its way when the manager goes
    SkinManager::deleteInstance();
    // A second case: this change starts after the manager is gone, while the colour change was
    // already queued.
    check->setState (true);
    // Counted after the deletion, so only calls made while the queue is delivered can fail the
    // test.
    const auto callsBefore = host.calls.size();
    quelbrane_testing::flushPostedMessages();
    EXPECT_EQ (host.calls.size(), callsBefore);
    // Asks without creating, and so proves that no late message brought the manager back.
    EXPECT_EQ (SkinManager::getInstanceWithoutCreating(), nullptr);
}

TEST_F (SkinManagerEditors, NoSkinInUseBuildsNothing)
{
    layout().clearPage (true, true, true, true);
    // False means there is no skin to build from, and the panel is left as it was.
    EXPECT_FALSE (skins().buildParameterEditors (panel));
    EXPECT_FALSE (skins().buildPresetEditors (panel));
    EXPECT_TRUE (panel.isEmpty());
}

TEST_F (SkinManagerEditors, ASkinWithoutEditableParametersAddsNoSection)
{
    ASSERT_TRUE (skins().selectSkin (1));
    // True although nothing is added: having a skin with no rows to offer is not a failure, unlike
    // having no skin.
    EXPECT_TRUE (skins().buildPresetEditors (panel));
    EXPECT_TRUE (panel.isEmpty());
}
} // namespace sorvane_skin_manager_test
