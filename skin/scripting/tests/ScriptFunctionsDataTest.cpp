/*
 * Tests the script functions that reach the program's data: skin settings, data sources, named
 * request handlers, control commands and handler registration. Each test runs a script
 * synchronously and then looks at the C++ side, or asks again through another script function. The
 * fixture joins a script manager, the layout manager, a control centre with fake controls and an
 * alias map, and these must be connected before the page loads. The layout manager and the data
 * source registry are singletons, so they are deleted before and after each test to keep settings
 * and sources from leaking into the next one.
 */
#include "skin/core/DataSource.h"
#include "skin/core/DataSourceRegistry.h"
#include "skin/core/InternalSettings.h"
#include "skin/core/LayoutManager.h"
#include "skin/scripting/ScriptStateRoad.h"
#include "skin/scripting/tests/EventRoadTestSupport.h"
#include "skin/scripting/tests/ScriptFunctionsTestSupport.h"

namespace script_functions_data_test
{
using namespace event_road_testing;
using script_functions_test::ScriptFunctionsFixture;
using sorvane::LayoutManager;

/** A loaded page whose script manager is driven by a layout manager (the skin settings) and
    whose controls are a control centre's, with the page's aliases. */
class ScriptDataFunctions : public ScriptFunctionsFixture
{
protected:
    // Deletes the singletons before the base class sets up, so that whatever is created from here
    // on starts without settings or sources of an earlier test.
    void SetUp() override
    {
        LayoutManager::deleteInstance();
        sorvane::DataSourceRegistry::deleteInstance();
        ScriptFunctionsFixture::SetUp();
        manager->setLayoutManager (&LayoutManager::getInstance(), nullptr);

        // Counts through the enum, which relies on the values from Trigger to String following
        // each other without a gap. Each type gets one control at its own address.
        for (int type = ControlValue::Trigger; type <= ControlValue::String; ++type)
            controls.addControl (addressOf (type), type);
        centre = startCentreWith (controls);
        // Scripts below write 'integer' and 'logic'; the translator turns these into the full
        // addresses of the fake controls.
        translator.aliases["integer"] = addressOf (ControlValue::Integer);
        translator.aliases["logic"] = addressOf (ControlValue::Logic);
        manager->setAliasTranslator (&translator);
        loadPage();
    }

    // Takes things down from the user to the used: the manager lets go of the translator, the base
    // class finishes, and only then do the singletons go. The centre is detached from the fake
    // controls before it is destroyed.
    void TearDown() override
    {
        manager->setAliasTranslator (nullptr);
        ScriptFunctionsFixture::TearDown();
        LayoutManager::deleteInstance();
        sorvane::DataSourceRegistry::deleteInstance();
        centre->setRootControllable (nullptr);
        centre.reset();
    }

    sorvane::InternalSettings& settings() { return LayoutManager::getInstance().getInternalSettings(); }

    // Answers null both for an unknown URI and for an entry of another type, so callers assert the
    // pointer before they use it.
    sorvane::DataSource* source (const juce::String& uri)
    {
        return dynamic_cast<sorvane::DataSource*> (sorvane::DataSourceRegistry::getInstance().findDataSource (uri));
    }

    // Must stay declared before controls, which takes it in its initialiser; members are built in
    // the order of their declaration.
    Journal journal;
    FakeControls controls { journal };
    std::unique_ptr<control::ControlCenter> centre;
    MapTranslator translator;
};

TEST_F (ScriptDataFunctions, SkinSettingsStoreBooleansNumbersAndTextsOnly)
{
    runSync ("setSettingValue ('n', 3); setSettingValue ('b', true); setSettingValue ('t', 'text');"
             "setSettingValue ('empty', ''); setSettingValue ('', 'x'); setSettingValue ('o', {}); setSettingValue ('u')");
    EXPECT_EQ (settings().getValue ("n"), juce::var (3.0).toString()) << "every number is kept as a double";
    EXPECT_EQ (settings().getValue ("b"), juce::var (true).toString());
    EXPECT_EQ (settings().getValue ("t"), "text");
    // The second argument is what getValue answers for a key that is not there. It shows that the
    // empty text, the object and the missing value were not stored at all, rather than stored as
    // empty.
    for (auto* absent : { "empty", "o", "u" })
        EXPECT_EQ (settings().getValue (absent, "absent"), "absent") << absent;

    EXPECT_EQ (runSync ("getSettingValue ('t')"), "text");
    EXPECT_EQ (runSync ("getSettingValue ('missing')"), "");
    EXPECT_EQ (runSync ("getSettingValue ('missing', 5)"), "5");
}

// Follows one source through its life. Entry a lands at index 0, the number 5 is passed over
// because it is no object, and b lands at index 1. There c replaces b, and replacing index 9 does
// nothing, so two entries remain.
TEST_F (ScriptDataFunctions, DataSourcesAreMadeFilledAndSelectedByScripts)
{
    runSync ("var list = createDatasource ('data://bench'); list.addEntry ({ name: 'a', n: 1 }); list.addEntry (5);"
             "list.addEntry ({ name: 'b' }); list.replaceEntry (1, { name: 'c', default: 'shown' }); list.replaceEntry (9, { x: 1 });");
    auto* list = source ("data://bench");
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->getNumEntries(), 2);
    EXPECT_EQ (list->getValue (0, "name"), "a");
    EXPECT_EQ (list->getValue (0, "n"), "1");
    EXPECT_EQ (list->getValue (1, "name"), "c");
    // No property is named in this call: the answer comes from the entry's property called
    // default. An index past the end gives an empty text.
    EXPECT_EQ (runSync ("getDataSourceStringAt ('data://bench', 1)"), "shown");
    EXPECT_EQ (runSync ("getDataSourceStringAt ('data://bench', 7)"), "");

    // -1 stands for no selection, both before the first one and after the entry is deselected by
    // passing false.
    EXPECT_EQ (runSync ("getFirstSelectedIndexFromDataSource ('data://bench')"), "-1");
    runSync ("setDataSourceSelectedIndex ('data://bench', 1)");
    EXPECT_EQ (runSync ("getFirstSelectedIndexFromDataSource ('data://bench')"), "1");
    runSync ("setDataSourceSelectedIndex ('data://bench', 1, false)");
    EXPECT_EQ (runSync ("getFirstSelectedIndexFromDataSource ('data://bench')"), "-1");

    runSync ("setDataSourceStringAt ('data://bench', 0, 'name', 'renamed'); setDataSourceStringAt ('data://bench', 0, '', 'x')");
    EXPECT_EQ (list->getValue (0, "name"), "renamed");

    EXPECT_EQ (runSync ("getDataSourceStringAt ('data://never', 0)"), "");
    EXPECT_NE (sorvane::DataSourceRegistry::getInstance().findDataSource ("data://never"), nullptr)
        << "asking for a source leaves an empty one under its URI";
}

// Script code can run while an entry is being read, through a getter or a proxy trap. What it
// throws must stay inside the call, and the rest of the entry must be kept.
TEST_F (ScriptDataFunctions, EntriesWithThrowingPropertiesAndIndexesOutsideChangeNothingElse)
{
    const auto outcome = runSync (
        "var list = createDatasource ('data://odd'); var failed = 'none';"
        "try { list.addEntry ({ name: 'kept', get bad () { throw 'boom'; } });"
        "      list.addEntry (new Proxy ({}, { ownKeys: function () { throw 'trap'; } }));"
        "      setDataSourceStringAt ('data://odd', 5, 'name', 'x'); setDataSourceStringAt ('data://odd', -1, 'name', 'x'); }"
        "catch (e) { failed = String (e); } failed");
    EXPECT_EQ (outcome, "none") << "no exception reaches the script";
    auto* list = source ("data://odd");
    ASSERT_NE (list, nullptr);
    // The two entries are 'kept' and the one made for the proxy whose keys could not be listed;
    // writing at index 5 or -1 has added none.
    ASSERT_EQ (list->getNumEntries(), 2);
    EXPECT_EQ (list->getValue (0, "name"), "kept");
    EXPECT_EQ (list->getValue (0, "bad"), "") << "the property that threw is left out";
}

// The second createDatasource must hand out an object that works on the source already registered,
// so both entries are found under the one URI.
TEST_F (ScriptDataFunctions, ASecondSourceOnOneUriWorksOnTheRegisteredOne)
{
    runSync ("var first = createDatasource ('data://twice'); first.addEntry ({ name: 'a' });"
             "var second = createDatasource ('data://twice'); second.addEntry ({ name: 'b' });");
    auto* list = source ("data://twice");
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->getNumEntries(), 2) << "no orphan source took the second entry";
    EXPECT_EQ (list->getValue (1, "name"), "b");
}

TEST_F (ScriptDataFunctions, RequestsAreAnsweredByTheProgramsNamedHandlers)
{
    // The apostrophe in the argument shows that it reaches the handler unchanged, with no quoting
    // added or lost on the way.
    ASSERT_TRUE (LayoutManager::getInstance().registerNativeHandler ("canDrop", [] (const juce::String& argument)
                                                                     { return argument == "pad'7"; }));
    EXPECT_EQ (runSync ("getAnswerFromRequest ('canDrop', \"pad'7\")"), "true");
    EXPECT_EQ (runSync ("getAnswerFromRequest ('canDrop', 'pad8')"), "false");
    // A name without a handler answers false, which a script cannot tell from a handler that said
    // no.
    EXPECT_EQ (runSync ("getAnswerFromRequest ('nobodyAnswers', 'x')"), "false");
    LayoutManager::getInstance().unregisterNativeHandler ("canDrop");
}

TEST_F (ScriptDataFunctions, ControlsGetTheActionsTheirFunctionsName)
{
    runSync ("dispatchIntegerControl ('integer', -2.7); dispatchLogicControl ('logic', '0')");
    using A = control::ControlAction;
    // Both commands must have arrived by the time the synchronous run returns, as nothing is
    // pumped in between.
    ASSERT_EQ (controls.handled.size(), 2u);
    // -2.7 is cut towards zero, giving -2 where rounding would give -3. The address is the full
    // one, although the script used the alias.
    EXPECT_EQ (controls.handled[0].toString(), ControlCommand (addressOf (ControlValue::Integer), A (A::SetInteger, ControlValue::integer (-2))).toString());
    EXPECT_EQ (controls.handled[1].toString(), ControlCommand (addressOf (ControlValue::Logic), A (A::SetLogic, ControlValue::logic (true))).toString())
        << "a non-empty text is true";
}

TEST_F (ScriptDataFunctions, HandlersAreHandedToTheScriptManager)
{
    EXPECT_EQ (runSync ("registerCommandHandler ('integer', 'onInteger')"), "true");
    EXPECT_EQ (runSync ("registerKeyPressHandler ('ctrl + S', 'onKey')"), "true");
    EXPECT_EQ (runSync ("registerSettingHandler ('Skin Zoom', 'onZoom')"), "true");
    const auto sizes = manager->getStateRoad().getRegistrySizes();
    // A command handler may be registered or still pending at this moment, so the two counts are
    // added and must make one.
    EXPECT_EQ (sizes.commandHandlers + sizes.pendingCommandHandlers, 1);
    EXPECT_EQ (sizes.keyPressHandlers, 1);
    EXPECT_EQ (sizes.settingHandlers, 1);

    // Key and function name are the same as at registration; the count must then be back at zero.
    EXPECT_EQ (runSync ("unregisterKeyPressHandler ('ctrl + S', 'onKey')"), "true");
    EXPECT_EQ (manager->getStateRoad().getRegistrySizes().keyPressHandlers, 0);
}
} // namespace script_functions_data_test
