/*
 * Tests the layout manager singleton: its table of named components, the fonts source it puts in
 * the data source registry, its settings and its component indexes. Both singletons are
 * process-wide, so the fixture cases delete them before and after running, and what a case sees
 * depends on the order in which it creates and deletes the two. The index cases fill the manager's
 * index set by hand and query it through the manager's lookups. A parameterised suite then fills
 * one index at a time in a standalone set, to check that isEmpty() and clear() take it into
 * account.
 */
#include "skin/core/LayoutManager.h"

#include "skin/core/DataSourceRegistrar.h"
#include "skin/core/DataSourceRegistry.h"
#include "skin/core/InternalSettings.h"

#include <gtest/gtest.h>

#include <utility>

namespace sorvane_layout_test
{
using sorvane::DataSourceRegistrar;
using sorvane::DataSourceRegistry;
using sorvane::LayoutComponentIndexes;
using sorvane::LayoutManager;

TEST (LayoutManagerNamedComponents, RegisteredComponentsAreFoundByIdUntilTheyGo)
{
    // A manager left by an earlier test in the same process would make the null check below fail.
    LayoutManager::deleteInstance();
    EXPECT_EQ (LayoutManager::getInstanceWithoutCreating(), nullptr);
    auto& layout = LayoutManager::getInstance();
    EXPECT_EQ (layout.getRootComponent(), nullptr);

    juce::Component kept;
    auto deleted = std::make_unique<juce::Component>();
    layout.registerNamedComponent (&kept, "focusedloopPadTimeline");
    layout.registerNamedComponent (deleted.get(), "focuseddrumPadTimeline");
    // Registering null is tolerated, and looking the name up gives null, the same answer as for a
    // name with no component.
    layout.registerNamedComponent (nullptr, "nothing");
    EXPECT_EQ (layout.getNamedComponent ("focusedloopPadTimeline"), &kept);
    EXPECT_EQ (layout.getNamedComponent ("focuseddrumPadTimeline"), deleted.get());
    EXPECT_EQ (layout.getNamedComponent ("nothing"), nullptr);

    // The component dies without being unregistered. The lookup must then answer null and not a
    // dangling pointer.
    deleted.reset();
    EXPECT_EQ (layout.getNamedComponent ("focuseddrumPadTimeline"), nullptr);

    // Unregistering goes by component, not by name. It also takes `kept` out before the local
    // variable ends.
    layout.unregisterNamedComponent (&kept);
    EXPECT_EQ (layout.getNamedComponent ("focusedloopPadTimeline"), nullptr);
    LayoutManager::deleteInstance();
}

/** Each case starts and ends without a layout manager or a registry. */
class LayoutManagerLifetime : public ::testing::Test
{
protected:
    void SetUp() override { deleteBoth(); }
    void TearDown() override { deleteBoth(); }

    // Deletes the manager before the registry, so its teardown can still withdraw the fonts source
    // from a living registry.
    static void deleteBoth()
    {
        LayoutManager::deleteInstance();
        DataSourceRegistry::deleteInstance();
    }

    // Looks without creating, since getInstance() would make the very registry whose absence some
    // cases check. Null means either no registry or no fonts entry. A placeholder is also
    // answered, so a non-null result alone does not prove that the real source is there.
    static sorvane::DataSourceBase* registeredFonts()
    {
        auto* registry = DataSourceRegistry::getInstanceWithoutCreating();
        return registry != nullptr ? registry->findDataSource (DataSourceRegistrar::fontsUri) : nullptr;
    }
};

TEST_F (LayoutManagerLifetime, FontsSourceIsRegisteredWhileTheManagerLivesAndWithdrawnWhenItGoes)
{
    auto& layout = LayoutManager::getInstance();
    ASSERT_NE (DataSourceRegistry::getInstanceWithoutCreating(), nullptr) << "the manager makes the registry it registers with";

    auto* fonts = registeredFonts();
    // Has to be an ASSERT, because the lines below dereference `fonts`.
    ASSERT_NE (fonts, nullptr);
    EXPECT_EQ (fonts, layout.getRegistrar().getFontsSource());
    EXPECT_FALSE (DataSourceRegistry::getInstance().isPlaceholder (*fonts));
    // The expected count depends on the fonts of the machine, so it is worked out here. Passing
    // false makes the duplicate removal case-sensitive: "Mono" and "mono" would count as two
    // families.
    EXPECT_EQ (fonts->getNumEntries(), [] {
        auto families = juce::Font::findAllTypefaceNames();
        families.removeDuplicates (false);
        families.removeEmptyStrings();
        return families.size();
    }());

    LayoutManager::deleteInstance();
    ASSERT_NE (DataSourceRegistry::getInstanceWithoutCreating(), nullptr) << "the registry goes with the session, not the manager";
    EXPECT_EQ (registeredFonts(), nullptr);
}

TEST_F (LayoutManagerLifetime, WidgetThatAskedForFontsEarlyIsHandedTheManagersSource)
{
    // Asking for a source nobody has registered makes a placeholder entry. This has to come before
    // the manager exists, or the real source would be found instead.
    auto& early = DataSourceRegistry::getInstance().getDataSource (DataSourceRegistrar::fontsUri);
    ASSERT_TRUE (DataSourceRegistry::getInstance().isPlaceholder (early));

    auto& layout = LayoutManager::getInstance();
    EXPECT_EQ (registeredFonts(), layout.getRegistrar().getFontsSource());
}

TEST_F (LayoutManagerLifetime, RegistryDeletedFirstIsNotMadeAgainByTheManagersTeardown)
{
    // Creating the manager is enough here, since that alone registers the fonts source.
    LayoutManager::getInstance();
    DataSourceRegistry::deleteInstance();

    LayoutManager::deleteInstance();
    // Would fail if the manager's destructor reached the registry through the creating
    // getInstance().
    EXPECT_EQ (DataSourceRegistry::getInstanceWithoutCreating(), nullptr);
}

TEST_F (LayoutManagerLifetime, TeardownLeavesANewRegistrysFontsEntryAlone)
{
    LayoutManager::getInstance();
    DataSourceRegistry::deleteInstance();

    // A later session's registry, where a widget waits for the fonts under a placeholder:
    // the old manager's source was never registered there and must not take that entry.
    auto& waiting = DataSourceRegistry::getInstance().getDataSource (DataSourceRegistrar::fontsUri);
    // Both sources go by the same fontsUri, so a teardown that removed the entry by URI alone
    // would take the waiting widget's placeholder with it.
    LayoutManager::deleteInstance();
    EXPECT_EQ (registeredFonts(), &waiting);
}

TEST_F (LayoutManagerLifetime, SettingsAreTheManagersOwnAndStartAfreshWithTheNextManager)
{
    auto& first = LayoutManager::getInstance();
    auto& settings = first.getInternalSettings();
    // Settings that are not valid still take and return values, as the next lines show.
    EXPECT_FALSE (settings.isValid());
    settings.setValue ("lastBrowserTab", "packs");
    EXPECT_TRUE (settings.addUserSkin ("/home/user/Skins/Blue"));
    EXPECT_EQ (first.getInternalSettings().getValue ("lastBrowserTab"), "packs");
    // as_const selects the const overload, which must answer the same object and not a copy.
    EXPECT_EQ (&std::as_const (first).getInternalSettings(), &settings);

    LayoutManager::deleteInstance();
    // `first` and `settings` dangle from here on. The new manager may land at the old address, so
    // the checks compare contents, not pointers.
    auto& second = LayoutManager::getInstance();
    EXPECT_EQ (second.getInternalSettings().getValue ("lastBrowserTab", "none"), "none");
    EXPECT_TRUE (second.getInternalSettings().getUserSkins().isEmpty());
}

TEST_F (LayoutManagerLifetime, IndexesAnswerTheLookupsAndStartEmptyWithTheNextManager)
{
    auto& layout = LayoutManager::getInstance();
    EXPECT_TRUE (layout.getComponentIndexes().isEmpty());

    // `unnamed` and `other` have an empty JUCE component name, while `named` has "Title". The
    // indexes hold plain pointers to these locals, and the manager is deleted below before they go
    // out of scope.
    juce::Component unnamed, named ("Title"), other;
    auto& indexes = layout.getComponentIndexes();
    sorvane::addToTextIndex (&unnamed, juce::String ("padTitle"), indexes.byName);
    sorvane::addToTextIndex (&named, juce::String ("padTitle"), indexes.byName);
    sorvane::addToTextIndex (&other, juce::String ("{{row}}Title"), indexes.byName);
    sorvane::addToTextIndex (&named, juce::String ("LayoutComponent_7"), indexes.byIdentifier);
    sorvane::addAddressText (&other, "@ctl.FocusedPad.1", indexes.inputAddresses.canonical, indexes.inputAddresses.alias);
    sorvane::addAddressText (&named, "fam(FocusedPad)[0x1].Focus", indexes.click.canonical, indexes.click.alias);
    indexes.persistentComponents.push_back (&named);

    EXPECT_EQ (layout.getComponent ("padTitle", false), &unnamed);
    // With true the lookup passes over `unnamed`, which was added first, and answers the component
    // that has a name of its own.
    EXPECT_EQ (layout.getComponent ("padTitle", true), &named);
    // The entry was added under exactly this text, yet a text that still holds a {{row}}
    // placeholder is not answered.
    EXPECT_EQ (layout.getComponent ("{{row}}Title", false), nullptr);
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    EXPECT_EQ (layout.getComponentsById ("padTitle"), (juce::Array<juce::Component*> { &unnamed, &named }));
    // The names cross over: getComponentsByName() reads byIdentifier, while getComponentsById()
    // above reads byName.
    EXPECT_EQ (layout.getComponentsByName ("LayoutComponent_7"), juce::Array<juce::Component*> { &named });
    EXPECT_EQ (layout.getComponentsForAddress ("@ctl.FocusedPad.1"), juce::Array<juce::Component*> { &other });
    // This address was added to the click index alone, and getComponentsForAddress() consults the
    // input addresses.
    EXPECT_TRUE (layout.getComponentsForAddress ("fam(FocusedPad)[0x1].Focus").isEmpty());
    EXPECT_FALSE (layout.getComponentIndexes().isEmpty());

    LayoutManager::deleteInstance();
    auto& next = LayoutManager::getInstance();
    EXPECT_TRUE (next.getComponentIndexes().isEmpty());
    EXPECT_EQ (next.getComponent ("padTitle", false), nullptr);
}

/** Each index of the set, reached through one member pointer of the set. */
struct IndexCase
{
    // Spelled like the member, for example "click.alias"; the suite's name generator turns it into
    // a test name.
    const char* name;
    // A function and not a pointer to member, because C++ has no member pointer that reaches into
    // a nested member such as click.alias.
    sorvane::ComponentTextIndex* (*select) (LayoutComponentIndexes&);
};

class LayoutComponentIndexesClearing : public ::testing::TestWithParam<IndexCase>
{
};

TEST_P (LayoutComponentIndexesClearing, AnyFilledIndexMakesTheSetNonEmptyAndClearingEmptiesIt)
{
    LayoutComponentIndexes indexes;
    juce::Component member;
    GetParam().select (indexes)->append (&member, "text");
    EXPECT_FALSE (indexes.isEmpty());

    indexes.clear();
    EXPECT_TRUE (indexes.isEmpty());
    EXPECT_TRUE (GetParam().select (indexes)->isEmpty());
}

// #member supplies the printed name and the lambda the access, so the two cannot drift apart. The
// lambda captures nothing, which lets it convert to the plain function pointer.
#define SORVANE_INDEX_CASE(member) \
    IndexCase { #member, [] (LayoutComponentIndexes& s) { return &s.member; } }

// The list is kept by hand: an index added to the set needs a line here to be covered. byType and
// persistentComponents have their own test below.
INSTANTIATE_TEST_SUITE_P (
    EveryIndex, LayoutComponentIndexesClearing,
    ::testing::Values (SORVANE_INDEX_CASE (byName), SORVANE_INDEX_CASE (byIdentifier),
                       SORVANE_INDEX_CASE (inputAddresses.canonical), SORVANE_INDEX_CASE (inputAddresses.alias),
                       SORVANE_INDEX_CASE (click.canonical), SORVANE_INDEX_CASE (click.alias),
                       SORVANE_INDEX_CASE (doubleClick.canonical), SORVANE_INDEX_CASE (doubleClick.alias),
                       SORVANE_INDEX_CASE (valueChanged.canonical), SORVANE_INDEX_CASE (valueChanged.alias),
                       SORVANE_INDEX_CASE (leftButtonDown.canonical), SORVANE_INDEX_CASE (leftButtonDown.alias),
                       SORVANE_INDEX_CASE (leftButtonUp.canonical), SORVANE_INDEX_CASE (leftButtonUp.alias),
                       SORVANE_INDEX_CASE (rightButtonDown.canonical), SORVANE_INDEX_CASE (rightButtonDown.alias),
                       SORVANE_INDEX_CASE (rightButtonUp.canonical), SORVANE_INDEX_CASE (rightButtonUp.alias),
                       SORVANE_INDEX_CASE (drag.canonical), SORVANE_INDEX_CASE (drag.alias)),
    [] (const ::testing::TestParamInfo<IndexCase>& info) {
        // GoogleTest allows letters, digits and underscores in a test name, so "click.alias"
        // becomes "click_alias".
        return juce::String (info.param.name).replaceCharacter ('.', '_').toStdString();
    });
#undef SORVANE_INDEX_CASE

TEST (LayoutComponentIndexesContents, TypeIndexAndPersistentListCountToo)
{
    LayoutComponentIndexes indexes;
    juce::Component member;
    indexes.persistentComponents.push_back (&member);
    EXPECT_FALSE (indexes.isEmpty());
    indexes.clear();
    EXPECT_TRUE (indexes.isEmpty());

    // The entry holds a null component, so emptiness must go by the entries present and not by
    // live components.
    indexes.byType.append (nullptr, "toggleButton");
    EXPECT_FALSE (indexes.isEmpty());
    indexes.clear();
    EXPECT_TRUE (indexes.isEmpty());
}
} // namespace sorvane_layout_test
