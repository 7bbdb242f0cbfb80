#pragma once

#include "engine/pads/AsyncReaderFactory.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace reader_factory_test
{
constexpr std::int64_t gib = std::int64_t (1) << 30;

/** Writes a 44.1 kHz stereo 16-bit WAV of a constant level. */
inline juce::File writeLevelWav (const juce::File& file, std::int64_t numSamples)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), 44100.0, 2, 16, {}, 0));
    EXPECT_NE (writer, nullptr);
    juce::AudioBuffer<float> block (2, 4096);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (block.getWritePointer (c), 0.25f, block.getNumSamples());
    for (std::int64_t done = 0; done < numSamples; done += block.getNumSamples())
        writer->writeFromAudioSampleBuffer (block, 0, static_cast<int> (std::min<std::int64_t> (block.getNumSamples(), numSamples - done)));
    return file;
}

/** An asker: keeps what comes back, on which thread, and gives the reader back when it goes. */
struct Asker : quelbrane_engine::AsyncReaderCreationCallback
{
    ~Asker() override
    {
        if (auto* factory = quelbrane_engine::AsyncReaderFactory::getInstanceWithoutCreating())
            factory->releaseReader (reader);
    }

    void readerCreated (juce::AudioFormatReader* created, int errorCode) override
    {
        ++calls;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        reader = created;
        error = errorCode;
    }

    int calls = 0;
    bool onMessageThread = false;
    juce::AudioFormatReader* reader = nullptr;
    int error = -1;
};

/** Each test gets a factory of its own, with a generous memory budget unless it sets one. */
class ReaderFactoryFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        quelbrane_engine::AsyncReaderFactory::deleteInstance();
        setMemory ({ 16 * gib, 8 * gib, std::int64_t (1) << 47 });
    }

    void TearDown() override
    {
        quelbrane_testing::pumpFor (20);
        quelbrane_engine::AsyncReaderFactory::deleteInstance();
    }

    quelbrane_engine::AsyncReaderFactory& factory() { return quelbrane_engine::AsyncReaderFactory::getInstance(); }

    void setMemory (quelbrane_engine::MemoryFigures figures)
    {
        factory().setMemoryFiguresSource ([figures] { return figures; });
    }

    quelbrane_testing::TempFolder temp;
};
} // namespace reader_factory_test
