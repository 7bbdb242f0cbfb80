#pragma once

#include "online/transcode/Metadata.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <mutex>

namespace transcode
{
/** One conversion of a media file into another, run once on the caller's thread. The
    callback is told the samples written and the whole length after each block and stops
    the conversion by answering false. Owned by whoever asked for it. */
class ConversionJob
{
public:
    using ProgressCallback = bool (*) (void* userData, int64_t position, int64_t length);

    virtual ~ConversionJob() = default;
    /** True when the whole source was converted and the target is complete. */
    virtual bool run (ProgressCallback callback, void* userData) = 0;
};

/** What converts: the formats it reads and writes, and the jobs it makes. */
class Converter
{
public:
    virtual ~Converter() = default;
    /** Whether a file with the source's extension can become one with the target's
        (whole names or bare extensions such as ".ogg"; case ignored). */
    virtual bool canConvert (const juce::String& source, const juce::String& target) const = 0;
    /** A job from `source` to `target`, or none when no format fits. */
    virtual std::unique_ptr<ConversionJob> createJob (const juce::File& source, const juce::File& target, int32_t option,
                                                      const MetadataList& trackList) const = 0;
};

/** The process-wide conversion service that uploads and pack exports ask. It converts
    through the converter the media layer registers at start-up; until one is registered
    nothing can be converted (`canConvert` false, no job), so an upload that needs a
    conversion fails instead of sending the wrong file. Any thread. */
class Manager
{
public:
    static Manager& getInstance();

    bool canConvert (const juce::String& source, const juce::String& target) const;
    std::unique_ptr<ConversionJob> createJob (const juce::File& source, const juce::File& target, int32_t option,
                                              const MetadataList& trackList) const;

    /** Registers the converter (null: none); tests put a fake here. */
    void setConverter (std::shared_ptr<Converter> converter);

private:
    Manager() = default;

    std::shared_ptr<Converter> current() const;

    mutable std::mutex lock;
    std::shared_ptr<Converter> converter;
};
} // namespace transcode
