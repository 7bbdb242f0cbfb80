#include "skin/core/DataSourceRegistry.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace sorvane_registry_test
{
using sorvane::DataSource;
using sorvane::DataSourceBase;
using sorvane::DataSourceListener;
using sorvane::DataSourceRegistry;

struct RegistryListener : DataSourceListener
{
    void dataChanged (DataSourceBase& source) override { events.add ("data " + juce::String (source.getNumItems())); }
    void sourceReplaced (DataSourceBase& oldSource, DataSourceBase& replacement) override
    {
        events.add ("replaced " + juce::String (oldSource.getNumItems()) + " " + juce::String (replacement.getNumItems()));
        current = &replacement;
    }
    void sourceGoingAway (DataSourceBase& source) override
    {
        events.add ("gone " + source.getUri());
        if (current == &source)
            current = nullptr;
    }

    juce::StringArray events;
    DataSourceBase* current = nullptr;
};

class DataSourceRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { DataSourceRegistry::deleteInstance(); }
    void TearDown() override { DataSourceRegistry::deleteInstance(); }
};

TEST_F (DataSourceRegistryTest, NothingExistsBeforeFirstUse)
{
    EXPECT_EQ (DataSourceRegistry::getInstanceWithoutCreating(), nullptr);
    auto& registry = DataSourceRegistry::getInstance();
    EXPECT_EQ (DataSourceRegistry::getInstanceWithoutCreating(), &registry);
    EXPECT_EQ (registry.findDataSource ("data://none"), nullptr);
}

TEST_F (DataSourceRegistryTest, UnknownUriGivesOneEmptyPlaceholder)
{
    auto& registry = DataSourceRegistry::getInstance();
    auto& placeholder = registry.getDataSource ("data://later");
    EXPECT_EQ (&registry.getDataSource ("data://later"), &placeholder);
    EXPECT_EQ (registry.findDataSource ("data://later"), &placeholder);
    EXPECT_TRUE (registry.isPlaceholder (placeholder));
    EXPECT_EQ (placeholder.getNumItems(), 0);
    EXPECT_EQ (placeholder.getSelectionBehaviour(), 0);
    EXPECT_EQ (placeholder.getAvailabilityBehaviour(), 0);
}

TEST_F (DataSourceRegistryTest, RegisteringReplacesThePlaceholderAndMovesItsListeners)
{
    auto& registry = DataSourceRegistry::getInstance();
    RegistryListener a, b;
    auto& placeholder = registry.getDataSource ("data://names");
    placeholder.addListener (a, false);
    placeholder.addListener (b, false);
    a.current = b.current = &placeholder;

    DataSource real ("data://names", 1, 1);
    real.addItem ({});
    real.addItem ({});
    EXPECT_TRUE (registry.registerDataSource (real));

    for (auto* listener : { &a, &b })
    {
        EXPECT_EQ (listener->events, juce::StringArray ({ "replaced 0 2", "data 2" }));
        EXPECT_EQ (listener->current, &real);
        EXPECT_EQ (listener->getDataSource(), &real);
        EXPECT_TRUE (real.hasListener (*listener));
    }
    EXPECT_EQ (registry.findDataSource ("data://names"), &real);
    EXPECT_FALSE (registry.isPlaceholder (real));

    registry.unregisterSource (real);
    EXPECT_EQ (registry.findDataSource ("data://names"), nullptr);
    real.removeListener (a);
    real.removeListener (b);
}

TEST_F (DataSourceRegistryTest, AReplacedPlaceholderStaysValidUntilTheRegistryGoes)
{
    auto& registry = DataSourceRegistry::getInstance();
    auto& placeholder = registry.getDataSource ("data://kept");
    // Another thread looks the URI up and reads what it got while the real source arrives.
    std::atomic<bool> registered { false };
    std::thread reader ([&] {
        for (int i = 0; i < 2000 && ! registered.load(); ++i)
        {
            auto& found = registry.getDataSource ("data://kept");
            EXPECT_EQ (found.getUri(), "data://kept");
            EXPECT_GE (found.getNumItems(), 0);
        }
    });
    DataSource real ("data://kept", 0, 0);
    real.addItem ({});
    EXPECT_TRUE (registry.registerDataSource (real));
    registered = true;
    reader.join();

    EXPECT_EQ (registry.findDataSource ("data://kept"), &real);
    EXPECT_TRUE (registry.isPlaceholder (placeholder)) << "kept, not deleted";
    EXPECT_EQ (placeholder.getUri(), "data://kept");
    EXPECT_EQ (placeholder.getNumItems(), 0);
    EXPECT_TRUE (placeholder.getListeners().empty());
    registry.unregisterSource (real);
}

TEST_F (DataSourceRegistryTest, WithoutReplacingThePlaceholderStaysAndRegistrationIsRefused)
{
    auto& registry = DataSourceRegistry::getInstance();
    RegistryListener listener;
    auto& placeholder = registry.getDataSource ("data://kept");
    placeholder.addListener (listener, false);
    DataSource real ("data://kept", 0, 0);
    EXPECT_FALSE (registry.registerDataSource (real, false));
    EXPECT_EQ (registry.findDataSource ("data://kept"), &placeholder);
    EXPECT_TRUE (listener.events.isEmpty());
    placeholder.removeListener (listener);
}

TEST_F (DataSourceRegistryTest, PersistentSelectionComesBackWithTheNextSource)
{
    auto& registry = DataSourceRegistry::getInstance();
    struct Case
    {
        bool oldPersistent, newPersistent;
        int expected;
    };
    int n = 0;
    for (const auto& c : { Case { true, true, 2 }, Case { false, true, -1 }, Case { true, false, -1 } })
    {
        const juce::String uri ("data://persistent" + juce::String (n++));
        {
            DataSource first (uri, 0, 0);
            for (int i = 0; i < 4; ++i)
                first.addItem ({});
            first.setPersistent (c.oldPersistent);
            registry.registerDataSource (first);
            first.setItemSelected (2, true, false);
            registry.unregisterSource (first);
        }
        DataSource second (uri, 0, 0);
        for (int i = 0; i < 4; ++i)
            second.addItem ({});
        second.setPersistent (c.newPersistent);
        registry.registerDataSource (second);
        EXPECT_EQ (second.getFirstSelectedIndex(), c.expected) << uri;
        registry.unregisterSource (second);
    }
}

TEST_F (DataSourceRegistryTest, DeletingTheRegistryTellsPlaceholderListeners)
{
    RegistryListener listener;
    auto& placeholder = DataSourceRegistry::getInstance().getDataSource ("data://short");
    placeholder.addListener (listener, false);
    listener.current = &placeholder;
    DataSourceRegistry::deleteInstance();
    EXPECT_EQ (listener.events, juce::StringArray ({ "gone data://short" }));
    EXPECT_EQ (listener.current, nullptr);
    EXPECT_EQ (listener.getDataSource(), nullptr);
    EXPECT_EQ (DataSourceRegistry::getInstanceWithoutCreating(), nullptr);
}
} // namespace sorvane_registry_test
