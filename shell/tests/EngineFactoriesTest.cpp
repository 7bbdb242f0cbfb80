/*
 * Checks who owns a mini-effect factory and for how long, and which factories the program hands to
 * the engine. The first two tests use a counting creator whose factories write into one shared
 * log, so the order of making and deleting can be compared as text. The others go through the
 * program's own creator and video factory. These outlive a single test, so a test that changes one
 * releases the factory or puts the previous one back at its end.
 */
#include "effects/fx/QuelbraneMiniFxFactory.h"
#include "engine/session/DeviceMapper.h"
#include "engine/session/SessionPartsFactory.h"
#include "shell/EngineFactories.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
/** Records when each factory it stands for is made and deleted. */
struct FactoryEvents
{
    juce::StringArray events;
    int alive = 0;
};

// The log is held by reference and written to even in the destructor, so it has to outlive every
// factory made on it.
struct CountingFactory final : vorx::MiniFxFactory
{
    CountingFactory (FactoryEvents& e, int n) : events (e), number (n)
    {
        events.events.add ("made " + juce::String (number));
        ++events.alive;
    }
    ~CountingFactory() override
    {
        events.events.add ("deleted " + juce::String (number));
        --events.alive;
    }
    fx::MultiMacroFx<2>* createEffect (std::int32_t) override { return nullptr; }
    bool loadPreset (fx::MultiMacroFx<2>&, const void*, std::size_t) override { return false; }
    fx::PresetList* getPresetList (int) override { return nullptr; }

    FactoryEvents& events;
    const int number;
};

struct CountingCreator final : vorx::MiniFxFactoryCreator
{
    explicit CountingCreator (FactoryEvents& e) : events (e) {}
    std::unique_ptr<vorx::MiniFxFactory> createFactory (fx::PresetList*) override
    {
        // The count goes up before the factory is built, so the first one carries 1 and the second
        // 2, as the log entries expect.
        return std::make_unique<CountingFactory> (events, ++made);
    }
    FactoryEvents& events;
    int made = 0;
};

/** Puts back the engine's video factory as it was. */
struct VideoFactoryRestorer
{
    // Running in a destructor, this also happens when a failed ASSERT leaves the test early.
    ~VideoFactoryRestorer() { quelbrane_engine::VideoFactory::setInstance (previous); }
    // Read when the restorer is built, so the restorer must be declared before the test replaces
    // the instance.
    quelbrane_engine::VideoFactory* const previous = quelbrane_engine::VideoFactory::getInstance();
};
} // namespace

TEST (MiniFxFactoryCreator, TwoCreatesLeaveOneFactoryTheFirstDeletedBeforeTheSecondIsMade)
{
    FactoryEvents events;
    {
        CountingCreator creator (events);
        creator.create (nullptr);
        auto* second = creator.create (nullptr);
        // The count went 1, 0, 1; it would be 2 if the first factory had lived through the second
        // create.
        EXPECT_EQ (events.alive, 1);
        EXPECT_EQ (creator.getFactory(), second);
        EXPECT_NE (dynamic_cast<CountingFactory*> (second), nullptr);
        EXPECT_EQ (static_cast<CountingFactory*> (second)->number, 2);
        EXPECT_EQ (events.events, juce::StringArray ("made 1", "deleted 1", "made 2"));
    }
    // The creator's end takes the last factory with it.
    EXPECT_EQ (events.alive, 0);
    // A StringArray gives an empty string for an index out of range, so a missing fourth entry
    // fails here without reading past the end.
    EXPECT_EQ (events.events[3], "deleted 2");
}

TEST (MiniFxFactoryCreator, ReleaseDeletesTheFactoryAndWithoutOneDoesNothing)
{
    // Declared before the creator: locals are destroyed in reverse order, and a factory still held
    // at that time logs its deletion here.
    FactoryEvents events;
    CountingCreator creator (events);
    creator.release();
    EXPECT_TRUE (events.events.isEmpty());
    EXPECT_EQ (creator.getFactory(), nullptr);

    creator.create (nullptr);
    creator.release();
    // This call finds the factory already gone; the log below must still show a single deletion.
    creator.release();
    EXPECT_EQ (events.events, juce::StringArray ("made 1", "deleted 1"));
    EXPECT_EQ (creator.getFactory(), nullptr);
}

TEST (EngineFactories, TheProgramsCreatorMakesTheProductsMiniEffectFactory)
{
    auto& creator = quelbrane_program::getMiniFxFactoryCreator();
    EXPECT_EQ (&creator, &quelbrane_engine::QuelbraneMiniFxFactoryCreator::getInstance());

    std::array<fx::PresetList, 2> lists;
    auto* factory = creator.create (lists.data());
    ASSERT_NE (dynamic_cast<quelbrane_engine::QuelbraneMiniFxFactory*> (factory), nullptr);
    // Addresses are compared, so the factory has to hand out the caller's own lists and not copies
    // of them.
    EXPECT_EQ (factory->getPresetList (0), &lists[0]);
    EXPECT_EQ (factory->getPresetList (1), &lists[1]);
    // The creator outlives this test while its factory points into the local lists, so the factory
    // has to go before they do.
    creator.release();
    EXPECT_EQ (creator.getFactory(), nullptr);
}

TEST (EngineFactories, TheSessionsPartsMakeTheDummyVideoOnceInstalled)
{
    const VideoFactoryRestorer restorer;
    const std::atomic<int> gridView { 0 };
    quelbrane_engine::DeviceMapper mapper (gridView);
    quelbrane_engine::SessionPartsFactory parts;

    // Clearing the instance first makes the result independent of the tests that ran earlier.
    quelbrane_engine::VideoFactory::setInstance (nullptr);
    EXPECT_EQ (parts.createVideo (mapper), nullptr);

    quelbrane_program::installEngineFactories();
    EXPECT_EQ (quelbrane_engine::VideoFactory::getInstance(), &quelbrane_program::getVideoFactory());
    // Held until the end, so the second video made below can't get the same address through reused
    // memory.
    auto video = parts.createVideo (mapper);
    ASSERT_NE (dynamic_cast<quelbrane_engine::DummyVideo*> (video.get()), nullptr);
    // A second session gets a video object of its own.
    EXPECT_NE (parts.createVideo (mapper).get(), video.get());
}

TEST (EngineFactories, TheDummyVideoAnswersNeutrallyAndRegistersNoControl)
{
    const std::atomic<int> gridView { 0 };
    quelbrane_engine::DeviceMapper mapper (gridView);
    auto made = quelbrane_program::getVideoFactory().createVideo (mapper);
    auto* video = dynamic_cast<quelbrane_engine::Video*> (made.get());
    ASSERT_NE (video, nullptr);

    EXPECT_TRUE (video->extractPicture (juce::File ("/tmp/some recording.webm")).isNull());
    EXPECT_FALSE (video->handlesRecordings());
    vorx::RecorderListener& recorderListener = *video;
    EXPECT_TRUE (recorderListener.canStartRecording());
    EXPECT_FALSE (recorderListener.wantsStartOnBeat());
    EXPECT_EQ (video->getNumControls(), 0);

    // The session, its pads and the recorder may tell it anything.
    video->gridSizeChanged (8, 8);
    recorderListener.recorderStateChanged (vorx::RecorderState());
    recorderListener.recordingStarted();
    // Asked a second time because the notifications above must not change the answer.
    EXPECT_FALSE (video->handlesRecordings());
}
