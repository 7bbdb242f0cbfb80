#include "skin/core/DataSourceRegistrar.h"
#include "skin/core/DataSourceRegistry.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

namespace sorvane_registrar_test
{
using sorvane::DataSourceBase;
using sorvane::DataSourceListener;
using sorvane::DataSourceRegistrar;
using sorvane::DataSourceRegistry;

juce::StringArray itemsOf (const DataSourceBase& source)
{
    juce::StringArray names;
    for (int i = 0; i < source.getNumEntries(); ++i)
        names.add (source.getValue (i, juce::String ("default")));
    return names;
}

// Counts the calls and keeps the address of the replacement, so a test can tell both that a
// hand-over happened and which source it led to.
struct CountingListener : DataSourceListener
{
    void dataSourceChanged (DataSourceBase&) override { ++dataCalls; }
    void dataSourceSelectionChanged (DataSourceBase&) override { ++selectionCalls; }
    void dataSourceReplaced (DataSourceBase&, DataSourceBase& replacement) override { replacedBy = &replacement; }
    int dataCalls = 0, selectionCalls = 0;
    DataSourceBase* replacedBy = nullptr;
};

class DataSourceRegistrarTest : public ::testing::Test
{
protected:
    // Deleting here as well as in TearDown keeps out a registry that code run before this test may
    // have made.
    void SetUp() override { DataSourceRegistry::deleteInstance(); }
    void TearDown() override { DataSourceRegistry::deleteInstance(); }
};

TEST_F (DataSourceRegistrarTest, InstalledFamiliesAreRegisteredSortedWithTheFirstSelected)
{
    auto installed = juce::Font::findAllTypefaceNames();
    // The registrar drops empty and repeated names, so the reference list needs the same treatment
    // before the sizes can be compared. The false makes the comparison case-sensitive: "Mono" and
    // "mono" would both stay.
    installed.removeDuplicates (false);
    installed.removeEmptyStrings();

    DataSourceRegistrar registrar;
    auto* fonts = DataSourceRegistry::getInstance().findDataSource ("data://system/fonts");
    ASSERT_NE (fonts, nullptr);
    EXPECT_EQ (fonts, registrar.getFontsSource());
    EXPECT_FALSE (DataSourceRegistry::getInstance().isPlaceholder (*fonts));
    EXPECT_EQ (fonts->getNumEntries(), installed.size());
    EXPECT_EQ (registrar.getFontsSource()->getSelectionBehaviour(), 0);
    EXPECT_EQ (registrar.getFontsSource()->getAvailabilityBehaviour(), 0);
    EXPECT_FALSE (fonts->isPersistent());

    const auto names = itemsOf (*fonts);
    // Names that differ only in case compare as equal here, so neighbours may give 0 and the check
    // is "not greater" instead of "less".
    for (int i = 1; i < names.size(); ++i)
        EXPECT_LE (names[i - 1].compareIgnoreCase (names[i]), 0) << names[i - 1] << " before " << names[i];
    for (const auto& family : installed)
        EXPECT_TRUE (names.contains (family)) << family;
    // A machine without fonts gives an empty source, which has nothing to select.
    if (fonts->getNumEntries() > 0)
    {
        EXPECT_EQ (fonts->getSelection(), std::vector<int> { 0 });
    }
}

struct FamilyCase
{
    const char* name;
    juce::StringArray given;
    juce::StringArray expected;
};

class FontFamilyOrder : public DataSourceRegistrarTest, public ::testing::WithParamInterface<FamilyCase>
{
};

TEST_P (FontFamilyOrder, EachNameOnceSortedWithoutRegardToCase)
{
    DataSourceRegistrar registrar (GetParam().given);
    const auto* fonts = registrar.getFontsSource();
    ASSERT_NE (fonts, nullptr);
    EXPECT_EQ (itemsOf (*fonts), GetParam().expected);
    // An empty list leaves no selection, which reads as -1; otherwise the first name in sorted
    // order is selected, not the first one given.
    EXPECT_EQ (fonts->getFirstSelectedIndex(), GetParam().expected.isEmpty() ? -1 : 0);
}

INSTANTIATE_TEST_SUITE_P (
    Families, FontFamilyOrder,
    ::testing::Values (FamilyCase { "Empty", {}, {} },
                       FamilyCase { "One", { "Serif" }, { "Serif" } },
                       FamilyCase { "MixedCase", { "zeta", "Alpha", "beta", "Gamma" }, { "Alpha", "beta", "Gamma", "zeta" } },
                       FamilyCase { "Duplicates", { "Mono", "Sans", "Mono" }, { "Mono", "Sans" } },
                       FamilyCase { "EmptyNamesDropped", { "", "Sans", "" }, { "Sans" } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (DataSourceRegistrarTest, RegistrationAnnouncesDataAndSelection)
{
    CountingListener listener;
    {
        DataSourceRegistrar registrar (juce::StringArray { "b", "a" });
        registrar.getFontsSource()->addListener (listener, false);
        // The listener joined after the constructor had returned, so the announcement has to reach
        // it from here on; pumping lets pending messages arrive.
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.dataCalls == 1 && listener.selectionCalls == 1; }));
        registrar.getFontsSource()->removeListener (listener);
    }
}

TEST_F (DataSourceRegistrarTest, AWidgetThatAskedEarlierIsHandedOver)
{
    CountingListener widget;
    auto& placeholder = DataSourceRegistry::getInstance().getDataSource ("data://system/fonts");
    placeholder.addListener (widget, false);

    DataSourceRegistrar registrar (juce::StringArray { "Sans", "Mono" });
    // No messages are pumped before these checks: the hand-over must be complete when the
    // constructor returns.
    EXPECT_EQ (widget.replacedBy, registrar.getFontsSource());
    EXPECT_GE (widget.dataCalls, 1);
    EXPECT_EQ (widget.getDataSource(), registrar.getFontsSource());
    EXPECT_EQ (&DataSourceRegistry::getInstance().getDataSource ("data://system/fonts"), registrar.getFontsSource());
    registrar.getFontsSource()->removeListener (widget);
}

TEST_F (DataSourceRegistrarTest, GoingAwayUnregistersTheFontsSource)
{
    {
        DataSourceRegistrar registrar (juce::StringArray { "Sans" });
        ASSERT_NE (DataSourceRegistry::getInstance().findDataSource ("data://system/fonts"), nullptr);
    }
    EXPECT_EQ (DataSourceRegistry::getInstance().findDataSource ("data://system/fonts"), nullptr);
}

TEST_F (DataSourceRegistrarTest, GoingAwayAfterTheRegistryMakesNoNewRegistry)
{
    CountingListener listener;
    {
        DataSourceRegistrar registrar (juce::StringArray { "Sans" });
        registrar.getFontsSource()->addListener (listener, false);
        // The registrar is still alive here and is destroyed at the closing brace. Its destructor
        // must then cope with a missing registry, and must not reach it through getInstance, which
        // would create a new one.
        DataSourceRegistry::deleteInstance();
        ASSERT_EQ (DataSourceRegistry::getInstanceWithoutCreating(), nullptr);
    }
    EXPECT_EQ (DataSourceRegistry::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (listener.getDataSource(), nullptr); // the source told it that it went
}
} // namespace sorvane_registrar_test
