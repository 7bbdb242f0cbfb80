// The focused pad and the sample browser sources of its kind: each focus selects the
// target's instrument, sample type and key; a selection made in a source is written to the
// target; placeholders replaced by the registered sources and sources that go are followed.

#include "engine/pads/FocusedPad.h"
#include "engine/pads/tests/PadRowsTestSupport.h"
#include "skin/core/DataSourceRegistry.h"

namespace focused_pad_sources_test
{
using quelbrane_engine::FocusedPad;
using quelbrane_engine::Pad;

/** A browser source of items whose "default" texts are given. */
std::unique_ptr<sorvane::DataSource> makeFocusedBrowserSource (const juce::String& uri, const juce::StringArray& texts)
{
    auto source = std::make_unique<sorvane::DataSource> (uri, 0, 0);
    for (const auto& text : texts)
    {
        // An item holds just its "default" text. Its place in the list is the index that the tests
        // compare with getFirstSelectedIndex().
        juce::NamedValueSet item;
        item.set ("default", text);
        source->addEntry (item);
    }
    return source;
}

class FocusedPadSources : public pad_rows_test::PadRowsFixture
{
protected:
    void TearDown() override
    {
        // The focused pad goes first, while the sources it listens to still exist. The sources
        // then leave the registry before it is deleted.
        focused.reset();
        // A test may have deleted the registry already, so it is looked up without being created
        // again. A source is null when registerSources() was not called or when the test dropped
        // it.
        auto* registry = sorvane::DataSourceRegistry::getInstanceWithoutCreating();
        for (auto* source : { instruments.get(), types.get(), keys.get() })
            if (registry != nullptr && source != nullptr)
                registry->unregisterSource (*source);
        sorvane::DataSourceRegistry::deleteInstance();
        pad_rows_test::PadRowsFixture::TearDown();
    }

    // Can run before or after the focused pad is made. When it runs after, the registered sources
    // take the place of the focused pad's placeholders.
    void registerSources()
    {
        auto& registry = sorvane::DataSourceRegistry::getInstance();
        // With "none" at index 0 an instrument id equals its index: id 3 selects "keys". The
        // sample types have no such first item, so type id 2 is index 1.
        instruments = makeFocusedBrowserSource (FocusedPad::getSourceUri (FocusedPad::instrumentsSource, Pad::loopPad),
                                                { "none", "drums", "bass", "keys", "voice", "fx" });
        types = makeFocusedBrowserSource (FocusedPad::getSourceUri (FocusedPad::sampleTypesSource, Pad::loopPad), { "loop", "one shot", "fill", "phrase" });
        keys = makeFocusedBrowserSource (FocusedPad::getSourceUri (FocusedPad::keysSource, Pad::loopPad), { "C", "D", "E", "F" });
        for (auto* source : { instruments.get(), types.get(), keys.get() })
            registry.registerDataSource (*source);
    }

    bool pumpUntilDelivered (const std::function<bool()>& condition) { return deliverUntil (condition); }

    // The fixture owns the sources and the registry is handed references to them, so each must be
    // unregistered before it is destroyed.
    std::unique_ptr<sorvane::DataSource> instruments, types, keys;
    std::unique_ptr<FocusedPad> focused;
};

TEST_F (FocusedPadSources, AFocusSelectsTheTargetsValuesInTheSources)
{
    // The loop() indices count from 0 and setFocus() counts from 1, so loop (1, 0) is reached with
    // setFocus (2, 1).
    place (loop (0, 0), "a.wav", 0.5f, { { "instrumentId", 3 }, { "typeId", 2 } });
    loop (0, 0).setMediaKey ("D");
    place (loop (1, 0), "b.wav", 0.5f, { { "instrumentId", 5 }, { "typeId", 4 } });
    loop (1, 0).setMediaKey ("F");
    registerSources();

    focused = std::make_unique<FocusedPad> (session, Pad::loopPad, nullptr);
    // No setFocus() call was needed: a new focused pad already targets the first pad of its kind.
    ASSERT_EQ (focused->getTarget(), &loop (0, 0));
    EXPECT_EQ (focused->getSource (FocusedPad::instrumentsSource), instruments.get());
    EXPECT_EQ (focused->getSource (FocusedPad::videoCategoriesSource), nullptr) << "audio edition";
    EXPECT_EQ (instruments->getFirstSelectedIndex(), 3);
    EXPECT_EQ (types->getFirstSelectedIndex(), 1);
    // The key is matched by its text: "D" is the second item, index 1.
    EXPECT_EQ (keys->getFirstSelectedIndex(), 1);

    focused->setFocus (2, 1);
    EXPECT_EQ (instruments->getFirstSelectedIndex(), 5);
    EXPECT_EQ (types->getFirstSelectedIndex(), 3);
    EXPECT_EQ (keys->getFirstSelectedIndex(), 3);

    // A target whose values name no item leaves nothing selected: the previous target's
    // selection is not written into it at the next change of a source.
    place (loop (0, 1), "c.wav", 0.5f, { { "instrumentId", 12 } });
    focused->setFocus (1, 2);
    // Id 12 lies beyond the six items, so the index is -1. The key was never set and gives -1 too,
    // while the type, also not given, selects item 0.
    EXPECT_EQ (instruments->getFirstSelectedIndex(), -1);
    EXPECT_EQ (types->getFirstSelectedIndex(), 0);
    EXPECT_EQ (keys->getFirstSelectedIndex(), -1);
    // Both sources announce a change while nothing is selected. Once that is delivered the target
    // must still hold id 12 and an empty key.
    instruments->postDataChanged();
    keys->postDataChanged();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (loop (0, 1).getMediaInstrumentId(), 12);
    EXPECT_EQ (loop (0, 1).getCachedString (Pad::mediaKeyControl), juce::String());
}

TEST_F (FocusedPadSources, ASelectionInASourceSetsTheTarget)
{
    place (loop (0, 0), "a.wav", 0.5f, { { "instrumentId", 3 }, { "typeId", 2 } });
    loop (0, 0).setMediaKey ("D");
    registerSources();
    focused = std::make_unique<FocusedPad> (session, Pad::loopPad, nullptr);
    auto& target = loop (0, 0);
    // Messages left over from the first focus are delivered here, so the changes seen below come
    // from the selections that follow.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());

    // Index 1 is instrument id 1, index 3 is type id 4 and index 2 is key "E".
    instruments->setSelected (1, true, true);
    types->setSelected (3, true, true);
    keys->setSelected (2, true, true);
    EXPECT_TRUE (pumpUntilDelivered ([&] {
        return target.getMediaInstrumentId() == 1 && target.getMediaSampleTypeId() == 4 && target.getCachedString (Pad::mediaKeyControl) == "E";
    }));
    // The row is read after the timers have moved on, so a delayed write has had its turn. Both
    // ids are read as one text, "1,4".
    timers.advance (10000.0);
    EXPECT_EQ (queryValue ("SELECT instrumentId || ',' || typeId FROM sampleTracks WHERE filePath LIKE '%a.wav'"), "1,4");

    // Without a target nothing is set.
    focused->setFocus (9, 9);
    ASSERT_EQ (focused->getTarget(), nullptr);
    // The earlier target had id 1. If it were still followed, this selection would turn it into 4.
    instruments->setSelected (4, true, true);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (target.getMediaInstrumentId(), 1);
}

TEST_F (FocusedPadSources, PlaceholdersAreReplacedAndSourcesThatGoAreDropped)
{
    // The focused pad is made before the sources are registered, so it has to start with
    // placeholders.
    focused = std::make_unique<FocusedPad> (session, Pad::loopPad, nullptr);
    auto& registry = sorvane::DataSourceRegistry::getInstance();
    auto* placeholder = focused->getSource (FocusedPad::keysSource);
    ASSERT_NE (placeholder, nullptr);
    EXPECT_TRUE (registry.isPlaceholder (*placeholder));
    EXPECT_EQ (placeholder->getName(), "data://focusedSampleKeysloop");

    registerSources();
    EXPECT_EQ (focused->getSource (FocusedPad::keysSource), keys.get());
    EXPECT_TRUE (keys->hasListener (*focused));

    // Unregistering comes before the reset, so the focused pad drops its pointer while the source
    // is still alive. The focus below then runs with one source missing.
    registry.unregisterSource (*keys);
    keys.reset();
    EXPECT_EQ (focused->getSource (FocusedPad::keysSource), nullptr);
    focused->setFocus (2, 1);
    EXPECT_EQ (focused->getSource (FocusedPad::instrumentsSource), instruments.get());

    // A registered source that outlives the registry is left by the focused pad all the same.
    sorvane::DataSourceRegistry::deleteInstance();
    ASSERT_TRUE (instruments->hasListener (*focused));
    // The registry is gone but the fixture still owns the instruments source, so the focused pad
    // has to remove itself from that listener list on its own.
    focused.reset();
    EXPECT_TRUE (instruments->getListeners().empty());
}
/** The focused pad's recorded-track insertion (slot 20) on a database. */
class FocusedPadRecordedTrack : public FocusedPadSources
{
};

TEST_F (FocusedPadRecordedTrack, TheTargetsNewRowBecomesItsTrackAndTheRecordingCloses)
{
    place (loop (0, 0), "a.wav");
    focused = std::make_unique<FocusedPad> (session, Pad::loopPad, nullptr);
    auto& target = loop (0, 0);
    ASSERT_EQ (focused->getTarget(), &target);

    const auto take = writeWav ("take.wav");
    target.prepareRecordingDescription (4, false);
    // The prepared description is pointed at the file just written, so the path in the new row can
    // be compared exactly.
    target.getRecordingDescription().getDynamicObject()->setProperty ("filePath", take.getFullPathName());
    const auto id = focused->insertRecordedTrack();
    ASSERT_GE (id, 0);
    EXPECT_EQ (queryValue ("SELECT filePath FROM sampleTracks WHERE id = " + juce::String (id)), take.getFullPathName());
    // The target takes the path of the new row as its track name, and the focused pad gives the
    // same name because it asks its target.
    EXPECT_EQ (target.getTrackName(), take.getFullPathName());
    EXPECT_EQ (focused->getTrackName(), take.getFullPathName());
    EXPECT_FALSE (target.getRecord());
    EXPECT_EQ (target.getRecordTarget(), Pad::recordIdle);

    // A description the table refuses (the same file again) answers -1 and keeps the track.
    target.prepareRecordingDescription (4, false);
    target.getRecordingDescription().getDynamicObject()->setProperty ("filePath", take.getFullPathName());
    EXPECT_EQ (focused->insertRecordedTrack(), -1);
    EXPECT_EQ (target.getTrackName(), take.getFullPathName());
}
} // namespace focused_pad_sources_test
