#pragma once

#include "online/transcode/Metadata.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace transcode
{
class VideoFormat;

/** One conversion of a media file into another, run once on the caller's thread: the
    source is read by the input format and written block by block by the output format;
    with a video format the audio goes to a temporary file first, from which the video
    format builds the target. The callback is told the samples written and the whole
    length after each block and stops the conversion by answering false.

    A source at a rate the output format does not list is resampled to the rate the
    writer is given, so it keeps its pitch. Every file the job makes is written under a
    temporary name beside it and renamed over its place only when complete, so an earlier
    file of that name is replaced whole and a failed or stopped run leaves none behind;
    the temporary audio of a video job is deleted whatever happens.

    Made by Manager::createJob, owned by whoever asked for it, run once, then deleted.
    The formats are the manager's; the video format is the job's own copy. `run` is
    virtual only so that a test's converter can hand out jobs of its own. */
class ConversionJob
{
public:
    using ProgressCallback = bool (*) (void* userData, int64_t position, int64_t length);

    /** A job from source to writeFile in outputFormat; with a video format, writeFile is
        the temporary audio and finalFile the target. */
    ConversionJob (const juce::File& source, const juce::File& writeFile, const juce::File& finalFile,
                   juce::AudioFormat* inputFormat, juce::AudioFormat* outputFormat, std::unique_ptr<VideoFormat> videoFormat);
    virtual ~ConversionJob();

    /** Samples are copied in blocks of at most this many. */
    static constexpr int blockSize = 8192;
    /** The bytes the written file's stream buffers. */
    static constexpr size_t outputBufferSize = 32768;

    /** True when the whole source was converted and the target is complete; false when
        a file could not be opened, read or written, the callback stopped it, or the
        video could not be built. */
    virtual bool run (ProgressCallback callback, void* userData);

    const juce::File& getSourceFile() const noexcept { return sourceFile; }
    const juce::File& getWriteFile() const noexcept { return writeFile; }
    const juce::File& getFinalFile() const noexcept { return finalFile; }
    juce::AudioFormat* getInputFormat() const noexcept { return inputFormat; }
    juce::AudioFormat* getOutputFormat() const noexcept { return outputFormat; }
    VideoFormat* getVideoFormat() const noexcept { return videoFormat.get(); }

protected:
    /** For a test's own jobs, which override run. */
    ConversionJob();

private:
    bool open();
    bool writeBlocks();
    /** Completes the written file and puts it in place when complete; true when it is. */
    bool finishWriting (bool complete);
    bool buildVideo();

    juce::File sourceFile, writeFile, finalFile;
    juce::AudioFormat* inputFormat = nullptr;
    juce::AudioFormat* outputFormat = nullptr;
    std::unique_ptr<VideoFormat> videoFormat;

    ProgressCallback callback = nullptr;
    void* callbackData = nullptr;
    int64_t position = 0;

    // While a run writes: the source's reader, the reader the writer copies from (the
    // source's, or a resampler over it), and the writer, which writes through a borrowed
    // stream into the file stream of the temporary sibling of the write file.
    std::unique_ptr<juce::AudioFormatReader> sourceReader;
    std::unique_ptr<juce::AudioFormatReader> resampler;
    juce::AudioFormatReader* reader = nullptr;
    std::unique_ptr<juce::TemporaryFile> partialFile;
    std::unique_ptr<juce::FileOutputStream> output;
    std::unique_ptr<juce::AudioFormatWriter> writer;

    JUCE_DECLARE_NON_COPYABLE (ConversionJob)
};

/** What takes the manager's place for a test: the formats it reads and writes, and the
    jobs it makes. */
class Converter
{
public:
    virtual ~Converter() = default;
    virtual bool canConvert (const juce::String& source, const juce::String& target) const = 0;
    virtual std::unique_ptr<ConversionJob> createJob (const juce::File& source, const juce::File& target, int32_t option,
                                                      const MetadataList& trackList) const = 0;
};

/** The process-wide conversion service that uploads, pack exports and the recording
    details panel ask: it picks a reader format for the source and a writer format for the
    target by file extension and makes the job that converts one into the other.

    Input formats: WAV, AIFF, FLAC, Ogg Vorbis, then the FFmpeg reader (so a plain audio
    file is always read by its own format). Output formats: WAV, AIFF, FLAC, Ogg Vorbis.
    Video formats: WebM. Every lookup returns the first format of its list that takes the
    file.

    The lists are built once and only read afterwards, so any thread may ask it and
    several jobs may run at once. */
class Manager
{
public:
    /** The one manager, made on first use with every format; it lives until the process
        ends (pool threads of uploads and exports may ask it late). */
    static Manager& getInstance();

    /** A manager of its own (tests); without registerFormats it knows no format. */
    Manager();
    virtual ~Manager();

    /** Adds the input formats, and the output and video formats. */
    void registerFormats (bool inputs, bool outputs);

    /** Whether a file with the source's extension (from its last ".", dot included) can
        become one with the target's: whole names or bare extensions such as ".ogg", case
        ignored. */
    bool canConvert (const juce::String& source, const juce::String& target) const;

    juce::AudioFormat* findInputFormat (const juce::File& file) const;
    juce::AudioFormat* findOutputFormat (const juce::File& file) const;
    /** The first video format whose extension matches exactly, case counting. */
    VideoFormat* findVideoFormat (const juce::File& file) const;
    /** The first output format that lists exactly this extension, case counting. */
    juce::AudioFormat* findOutputFormatForExtension (const juce::String& extension) const;

    /** A job from source to target, or none when no format fits. The option is a video
        format's closing-card seconds; the track list its slides. A video job writes its
        audio to a new temporary file (temporaryAudioFile) and the video to the target. */
    std::unique_ptr<ConversionJob> createJob (const juce::File& source, const juce::File& target, int32_t option,
                                              const MetadataList& trackList) const;

    /** A name in the system's temporary folder that no file has: "temp_", a random 32-bit
        value in lower-case hexadecimal and ".tarnweld"; drawn again while the name exists. */
    static juce::File temporaryAudioFile (juce::Random& random);

    /** A converter that answers in place of the formats (null: the formats answer again);
        tests put a fake here. */
    void setConverter (std::shared_ptr<Converter> converter);

    /** Adds a video format after the registered ones (tests). */
    void addVideoFormat (std::unique_ptr<VideoFormat> format);

private:
    std::shared_ptr<Converter> current() const;

    std::vector<std::unique_ptr<juce::AudioFormat>> inputFormats;
    std::vector<std::unique_ptr<juce::AudioFormat>> outputFormats;
    std::vector<std::unique_ptr<VideoFormat>> videoFormats;

    mutable std::mutex lock;
    std::shared_ptr<Converter> converter;

    JUCE_DECLARE_NON_COPYABLE (Manager)
};
} // namespace transcode
