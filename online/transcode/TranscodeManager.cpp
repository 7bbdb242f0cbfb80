/*
 * Converts a media file into another audio format or into a video, and picks the formats that do
 * it. The manager looks up a reader and a writer format in ordered lists and hands back a job; for
 * a video target it gives the job a private copy of the video format and a temporary audio file. A
 * run then goes through opening, copying block by block, finishing and, for a video, encoding from
 * the finished audio. Samples flow from the source reader, through a resampler if the rates
 * differ, into the writer and on through a borrowed stream to a hidden temporary file that is
 * renamed into place. Jobs share the manager's format lists, so these must be filled before other
 * threads use them.
 */
#include "online/transcode/TranscodeManager.h"

#include "audio_engine/ffmpegutils/FfmpegAudioFormat.h"
#include "foundation/core/FileRename.h"
#include "online/transcode/VideoFormat.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <random>

// FFmpeg's headers are plain C and carry no linkage guards of their own; without this block the
// linker would look for C++-mangled names.
extern "C"
{
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

namespace transcode
{
namespace
{
    /** The text from the last "." on, dot included; empty without one. */
    juce::String extensionOf (const juce::String& name)
    {
        // The search runs from the end, so "take.1.ogg" gives ".ogg", and a bare ".ogg" gives
        // itself.
        const auto dot = name.lastIndexOfChar ('.');
        return dot < 0 ? juce::String() : name.substring (dot);
    }

    // A name without a dot yields an empty extension, which is refused here before any list is
    // asked.
    bool listsIgnoringCase (const juce::StringArray& extensions, const juce::String& extension)
    {
        return extension.isNotEmpty() && extensions.contains (extension, true);
    }

    /** What a writer is asked for, from the source's reader and the output format's lists. */
    struct WriterSettings
    {
        // A rate or depth of 0 means that the format lists none. ConversionJob::open then makes no
        // resampler and passes the 0 on to the writer.
        int sampleRate = 0;
        int bitsPerSample = 0;
        int numChannels = 0;
        int qualityOptionIndex = 0;
    };

    // Keeps the source's rate and depth where the format lists them and otherwise takes the last
    // entry of its list, whatever its distance from the source. With depths of 8 and 16 listed, a
    // 24-bit source is written at 16.
    WriterSettings chooseWriterSettings (const juce::AudioFormatReader& reader, juce::AudioFormat& format)
    {
        WriterSettings settings;
        const auto rates = format.getPossibleSampleRates();
        const auto rate = juce::roundToInt (reader.sampleRate);
        settings.sampleRate = rates.contains (rate) ? rate : (rates.isEmpty() ? 0 : rates.getLast());

        const auto depths = format.getPossibleBitDepths();
        const auto bits = (int) reader.bitsPerSample;
        settings.bitsPerSample = depths.contains (bits) ? bits : (depths.isEmpty() ? 0 : depths.getLast());

        // Channels are capped, not raised: six become two for a stereo format, and a mono source
        // stays mono. A format that claims neither stereo nor mono is asked for the source's own
        // count.
        settings.numChannels = (int) reader.numChannels;
        if (format.canDoStereo())
            settings.numChannels = std::min (settings.numChannels, 2);
        else if (format.canDoMono())
            settings.numChannels = std::min (settings.numChannels, 1);

        // The middle entry of the quality list, rounded down: 11 options give index 5. An empty
        // list gives 0.
        settings.qualityOptionIndex = format.getQualityOptions().size() / 2;
        return settings;
    }

    /** Reads another reader at another rate through libswresample, so that a source the
        writer cannot take at its own rate keeps its pitch. It serves reads from the start
        on and in order, as a job copies blocks; the source reader must outlive it. */
    class ResamplingReader final : public juce::AudioFormatReader
    {
    public:
        // The base class gets no stream, because the source reader keeps and reads its own. Only
        // the source's name, rate and length are taken over.
        ResamplingReader (juce::AudioFormatReader& sourceReader, int rate, int channels)
            : juce::AudioFormatReader (nullptr, sourceReader.getFormatName()), source (sourceReader),
              sourceRate (juce::roundToInt (sourceReader.sampleRate))
        {
            sampleRate = rate;
            numChannels = (unsigned int) channels;
            bitsPerSample = 32;
            usesFloatingPointData = true;
            // The length is restated at the new rate, since the job counts its blocks by it:
            // 441000 samples at 44100 Hz become 480000 at 48000 Hz.
            lengthInSamples = av_rescale_rnd (source.lengthInSamples, rate, sourceRate, AV_ROUND_NEAR_INF);

            AVChannelLayout layout;
            av_channel_layout_default (&layout, channels);
            // The output side comes first in the arguments, then the input side. Both have the
            // same layout and planar float format, so the rate is all that changes.
            const bool made = swr_alloc_set_opts2 (&context, &layout, AV_SAMPLE_FMT_FLTP, rate, &layout, AV_SAMPLE_FMT_FLTP,
                                                   sourceRate, 0, nullptr)
                                  >= 0
                              && swr_init (context) >= 0;
            av_channel_layout_uninit (&layout);
            // Freeing also sets the pointer to null, and that null is what isReady reports and
            // what makes readSamples refuse.
            if (! made)
                swr_free (&context);
            input.setSize (channels, inputBlockSize);
            // Room for one block's output, so that every plane swresample writes exists.
            pending.setSize (channels, made ? std::max (1, swr_get_out_samples (context, inputBlockSize)) : 1);
        }

        ~ResamplingReader() override { swr_free (&context); }

        bool isReady() const noexcept { return context != nullptr; }

        // Hands out converted samples from pending and refills it as it runs dry. The destination
        // pointers are typed int but hold floats, as usesFloatingPointData announces. A read that
        // does not start where the last one ended is refused, because the resampler carries state
        // from block to block and cannot seek.
        bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            if (context == nullptr || startSampleInFile != produced)
                return false;

            int done = 0;
            // With 3000 samples pending and 8192 wanted, the first pass copies 3000, then refill
            // brings the next batch, and so on until the request is met or refill answers false.
            while (done < numSamples && (pendingCount > 0 || refill()))
            {
                const auto count = std::min (pendingCount, numSamples - done);
                for (int channel = 0; channel < numDestChannels; ++channel)
                    if (destChannels[channel] != nullptr)
                        std::memcpy (reinterpret_cast<float*> (destChannels[channel]) + startOffsetInDestBuffer + done,
                                     pending.getReadPointer (channel, pendingStart), (size_t) count * sizeof (float));
                pendingStart += count;
                pendingCount -= count;
                done += count;
            }

            // Past the resampler's last output the length is made up with silence.
            for (int channel = 0; channel < numDestChannels; ++channel)
                if (destChannels[channel] != nullptr)
                    juce::FloatVectorOperations::clear (reinterpret_cast<float*> (destChannels[channel]) + startOffsetInDestBuffer + done,
                                                        numSamples - done);
            // Counts the silence too, so that the next read in order still matches the start
            // check. A source error also ends in silence here, but the false result makes the
            // writer's copy fail.
            produced += numSamples;
            return ! failed;
        }

    private:
        static constexpr int inputBlockSize = 4096;

        /** Converts the next block of the source, or drains the resampler once the source
            has ended; false when nothing more will come. */
        bool refill()
        {
            // Nothing is lost by this reset: readSamples asks for a refill only when pendingCount
            // is down to 0.
            pendingStart = 0;
            pendingCount = 0;
            const auto remaining = source.lengthInSamples - sourcePosition;
            int converted = 0;
            if (remaining > 0)
            {
                const auto count = (int) std::min<juce::int64> (inputBlockSize, remaining);
                // The read delivers float samples even from an integer source, which the planar
                // float input of the resampler depends on.
                if (! source.read (&input, 0, count, sourcePosition, true, true))
                {
                    failed = true;
                    return false;
                }
                sourcePosition += count;
                // The estimate is an upper bound that includes samples the resampler still holds,
                // so the conversion below has room for everything it can give.
                reserveOutput (swr_get_out_samples (context, count));
                converted = swr_convert (context, planesOf (pending), pending.getNumSamples(),
                                         const_cast<const uint8_t**> (planesOf (input)), count);
            }
            else if (! drained)
            {
                // Set before the attempt, so the drain happens once. The null input below tells
                // swresample that the source has ended and makes it release the samples its filter
                // was holding back.
                drained = true;
                reserveOutput (swr_get_out_samples (context, 0));
                converted = swr_convert (context, planesOf (pending), pending.getNumSamples(), nullptr, 0);
            }
            else
            {
                return false;
            }

            if (converted < 0)
            {
                failed = true;
                return false;
            }
            // The count may be 0 while the resampler is still filling its filter. The result is
            // true all the same, and the loop in readSamples simply asks again.
            pendingCount = converted;
            return true;
        }

        /** A buffer's channels as the planes of swresample's planar float format. */
        static uint8_t** planesOf (juce::AudioBuffer<float>& buffer)
        {
            // JUCE keeps one float pointer per channel, which is just the array of planes that
            // swresample expects; the casts change the pointer types, not the data.
            return reinterpret_cast<uint8_t**> (const_cast<float**> (buffer.getArrayOfWritePointers()));
        }

        // Grows the buffer and never shrinks it. The old content may be dropped because it has
        // been handed out by the time a refill begins.
        void reserveOutput (int samples)
        {
            if (samples > pending.getNumSamples())
                pending.setSize ((int) numChannels, samples, false, false, true);
        }

        juce::AudioFormatReader& source;
        const int sourceRate;
        SwrContext* context = nullptr;
        juce::AudioBuffer<float> input;
        juce::AudioBuffer<float> pending;
        int pendingStart = 0, pendingCount = 0;
        // The two positions count at different rates: sourcePosition in source samples fed in,
        // produced in output samples handed out.
        juce::int64 sourcePosition = 0, produced = 0;
        bool drained = false, failed = false;
    };

    /** Gives a writer the job's file stream without handing it over: the writer deletes
        its stream when it has completed the file, and the job still has to flush the file
        and check that every write reached it. */
    class BorrowedOutputStream final : public juce::OutputStream
    {
    public:
        // Holds a reference, so the target must outlive the writer that deletes this wrapper.
        // finishWriting keeps to that by resetting the writer before the output stream.
        explicit BorrowedOutputStream (juce::OutputStream& target) : stream (target) {}

        void flush() override { stream.flush(); }
        // Seeking has to reach the real file, since writers such as WAV go back to fill in the
        // header's sizes once the length is known.
        bool setPosition (juce::int64 newPosition) override { return stream.setPosition (newPosition); }
        juce::int64 getPosition() override { return stream.getPosition(); }
        bool write (const void* data, size_t numBytes) override { return stream.write (data, numBytes); }

    private:
        juce::OutputStream& stream;
    };
} // namespace

//==============================================================================
ConversionJob::ConversionJob() = default;

// A null video format marks a plain audio job, for which write is the target itself and final
// stays empty. Both run and the destructor tell the two kinds apart by it.
ConversionJob::ConversionJob (const juce::File& source, const juce::File& write, const juce::File& final,
                              juce::AudioFormat* input, juce::AudioFormat* output, std::unique_ptr<VideoFormat> video)
    : sourceFile (source), writeFile (write), finalFile (final), inputFormat (input), outputFormat (output),
      videoFormat (std::move (video))
{
}

ConversionJob::~ConversionJob()
{
    // A video job's audio is a temporary file of its own, also when the job never ran.
    if (videoFormat != nullptr && writeFile != juce::File())
        writeFile.deleteFile();
}

// The callback and its data are held only while blocks are copied, so userData need not outlive
// the call. Progress covers the audio part; building the video neither reports nor can be stopped
// through the callback.
bool ConversionJob::run (ProgressCallback progress, void* userData)
{
    position = 0;
    const bool opened = open();
    bool complete = false;
    if (opened)
    {
        callback = progress;
        callbackData = userData;
        complete = writeBlocks();
        callback = nullptr;
        callbackData = nullptr;
    }
    // Called even when opening failed, as open may return with streams, readers or a temporary
    // file already made, and they are released here.
    bool result = finishWriting (complete);

    if (videoFormat != nullptr)
    {
        // A video of partial audio would be sent as if it were the recording.
        result = result && buildVideo();
        writeFile.deleteFile();
    }
    return result;
}

// Builds the chain from source to writer and returns false at the first link that cannot be made.
// It cleans up nothing itself: what it has already stored in members is left for finishWriting.
bool ConversionJob::open()
{
    if (inputFormat == nullptr || outputFormat == nullptr)
        return false;

    auto input = std::make_unique<juce::FileInputStream> (sourceFile);
    // The temporary file is a sibling of the write file, which keeps the later rename within one
    // folder.
    partialFile = std::make_unique<juce::TemporaryFile> (writeFile, juce::TemporaryFile::useHiddenFile);
    output = std::make_unique<juce::FileOutputStream> (partialFile->getFile(), outputBufferSize);
    if (! input->openedOk() || ! output->openedOk())
        return false;

    // The reader takes over the input stream; the true argument has the stream deleted as well if
    // no reader can be made.
    sourceReader.reset (inputFormat->createReaderFor (input.release(), true));
    if (sourceReader == nullptr)
        return false;

    const auto settings = chooseWriterSettings (*sourceReader, *outputFormat);
    if (settings.numChannels <= 0)
        return false;

    reader = sourceReader.get();
    if (settings.sampleRate > 0 && settings.sampleRate != juce::roundToInt (sourceReader->sampleRate))
    {
        auto resampling = std::make_unique<ResamplingReader> (*sourceReader, settings.sampleRate, settings.numChannels);
        if (! resampling->isReady())
            return false;
        // The plain pointer is taken before the move and stays valid after it, since moving hands
        // over ownership and leaves the object where it is.
        reader = resampling.get();
        resampler = std::move (resampling);
    }

    auto borrowed = std::make_unique<BorrowedOutputStream> (*output);
    {
        // JUCE's Ogg Vorbis writer draws its stream serial from the shared system Random,
        // which is not thread-safe; jobs on several pool threads make writers one at a time.
        static std::mutex writerCreation;
        const std::lock_guard<std::mutex> guard (writerCreation);
        writer.reset (outputFormat->createWriterFor (borrowed.get(), settings.sampleRate, (unsigned int) settings.numChannels,
                                                     settings.bitsPerSample, {}, settings.qualityOptionIndex));
    }
    // Without a writer nobody has taken the borrowed stream, so its unique_ptr still deletes it on
    // this return. Ownership is given up only below, after success.
    if (writer == nullptr)
        return false;
    borrowed.release(); // the writer deletes it
    return true;
}

// Copies in strict order from 0, as the resampling reader demands. A length of 20000 goes out as
// 8192, 8192 and 3616 samples, with the callback asked at 8192 and 16384. The last block is not
// reported, so a finished copy can no longer be stopped. An empty source passes through once with
// a count of 0 and counts as complete.
bool ConversionJob::writeBlocks()
{
    // The length is that of the reader in use, so after resampling the callback's figures are at
    // the output rate.
    const auto length = reader->lengthInSamples;
    do
    {
        const auto count = std::min<int64_t> (blockSize, length - position);
        if (! writer->writeFromAudioReader (*reader, position, count))
            return false;
        position += count;
        if (position < length && callback != nullptr && ! callback (callbackData, position, length))
            return false;
    } while (position < length);
    return true;
}

// Takes the chain apart from the writer back to the source, and the order matters: the writer
// still writes through the output stream, and the resampler refers to the source reader.
bool ConversionJob::finishWriting (bool complete)
{
    writer.reset(); // completes the file's header and end through the borrowed stream
    bool written = complete;
    if (output != nullptr)
    {
        // Buffered bytes must be on their way before the status is asked, or a full disk could
        // show itself after the check. Resetting the stream then closes the file ahead of the
        // rename.
        output->flush();
        written = written && output->getStatus().wasOk();
        output.reset();
    }
    resampler.reset();
    sourceReader.reset();
    reader = nullptr;

    // partialFile is null if open gave up before making it, but written is false in that case and
    // it is not touched.
    if (written)
        written = core::renameOver (partialFile->getFile(), writeFile);
    partialFile.reset(); // deletes whatever was not put in place
    return written;
}

// Encodes into a hidden sibling of the target and renames it over the target when the encoder
// reports success and the file is there. On any other outcome the temporary file's destructor
// removes what was written, and an earlier target stays.
bool ConversionJob::buildVideo()
{
    const juce::TemporaryFile video (finalFile, juce::TemporaryFile::useHiddenFile);
    return videoFormat->encode (writeFile, video.getFile()) && video.getFile().existsAsFile()
           && core::renameOver (video.getFile(), finalFile);
}

//==============================================================================
Manager& Manager::getInstance()
{
    // Lives until the process ends: pool threads of uploads and exports may ask it late.
    static Manager* const instance = []
    {
        auto* made = new Manager();
        // Registration belongs to the static's initialiser: C++ lets one thread run it while
        // others wait, so no caller sees half-filled lists.
        made->registerFormats (true, true);
        return made;
    }();
    return *instance;
}

// Defined here and not in the header, where VideoFormat is merely declared: destroying the list of
// video formats needs the complete type.
Manager::Manager() = default;
Manager::~Manager() = default;

// Appends without clearing, so a second call would list the formats twice. No lock is taken;
// registration has to be over before other threads look anything up. The order of the lines is the
// order of preference.
void Manager::registerFormats (bool inputs, bool outputs)
{
    if (inputs)
    {
        inputFormats.push_back (std::make_unique<juce::WavAudioFormat>());
        inputFormats.push_back (std::make_unique<juce::AiffAudioFormat>());
        inputFormats.push_back (std::make_unique<juce::FlacAudioFormat>());
        inputFormats.push_back (std::make_unique<juce::OggVorbisAudioFormat>());
        inputFormats.push_back (std::make_unique<ffmpegutils::FfmpegAudioFormat>());
    }
    if (outputs)
    {
        outputFormats.push_back (std::make_unique<juce::WavAudioFormat>());
        outputFormats.push_back (std::make_unique<juce::AiffAudioFormat>());
        outputFormats.push_back (std::make_unique<juce::FlacAudioFormat>());
        outputFormats.push_back (std::make_unique<juce::OggVorbisAudioFormat>());
        videoFormats.push_back (std::make_unique<WebmFormat>());
    }
}

// Takes no lock either. A registered format that accepts the same file is found before the added
// one.
void Manager::addVideoFormat (std::unique_ptr<VideoFormat> format)
{
    videoFormats.push_back (std::move (format));
}

// Judges by names alone and opens no file. The target may be listed by an audio or by a video
// format.
bool Manager::canConvert (const juce::String& source, const juce::String& target) const
{
    if (const auto registered = current())
        return registered->canConvert (source, target);
    const auto from = extensionOf (source);
    const auto to = extensionOf (target);
    bool readable = false;
    for (const auto& format : inputFormats)
        readable = readable || listsIgnoringCase (format->getFileExtensions(), from);
    bool writable = false;
    for (const auto& format : outputFormats)
        writable = writable || listsIgnoringCase (format->getFileExtensions(), to);
    for (const auto& format : videoFormats)
        writable = writable || listsIgnoringCase (format->getFileExtensions(), to);
    return readable && writable;
}

// The pointer stays the manager's, and a job keeps it for its whole life, so the manager must
// outlive the jobs it makes.
juce::AudioFormat* Manager::findInputFormat (const juce::File& file) const
{
    for (const auto& format : inputFormats)
        if (format->canHandleFile (file))
            return format.get();
    return nullptr;
}

juce::AudioFormat* Manager::findOutputFormat (const juce::File& file) const
{
    for (const auto& format : outputFormats)
        if (format->canHandleFile (file))
            return format.get();
    return nullptr;
}

VideoFormat* Manager::findVideoFormat (const juce::File& file) const
{
    for (const auto& format : videoFormats)
        if (format->canHandleFile (file))
            return format.get();
    return nullptr;
}

juce::AudioFormat* Manager::findOutputFormatForExtension (const juce::String& extension) const
{
    for (const auto& format : outputFormats)
        if (format->getFileExtensions().contains (extension, false))
            return format.get();
    return nullptr;
}

// Audio formats are tried before video formats, and the option and track list play no part in an
// audio job. Null means that the source, the target or the video's audio has no format.
std::unique_ptr<ConversionJob> Manager::createJob (const juce::File& source, const juce::File& target, int32_t option,
                                                   const MetadataList& trackList) const
{
    if (const auto registered = current())
        return registered->createJob (source, target, option, trackList);

    auto* input = findInputFormat (source);
    if (input == nullptr)
        return nullptr;
    if (auto* output = findOutputFormat (target))
        return std::make_unique<ConversionJob> (source, target, juce::File(), input, output, nullptr);

    const auto* video = findVideoFormat (target);
    if (video == nullptr)
        return nullptr;
    // The closing seconds and slides belong to one job, while the registered format is shared by
    // all threads; setting them on a copy keeps jobs apart.
    auto copy = video->createCopy();
    copy->setClosingSeconds (option);
    copy->setMetadata (trackList.isEmpty() ? nullptr : &trackList[0], trackList.size());
    // The video format chooses which audio it wants to be fed and is given this manager to find it
    // in.
    auto* audio = copy->getAudioFormat (*this);
    if (audio == nullptr)
        return nullptr;

    // Jobs are made on several pool threads at once, so each thread draws from its own
    // generator rather than the shared system one.
    thread_local juce::Random random ((juce::int64) std::random_device()() << 32 | std::random_device()());
    return std::make_unique<ConversionJob> (source, temporaryAudioFile (random), target, input, audio, std::move (copy));
}

juce::File Manager::temporaryAudioFile (juce::Random& random)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    for (;;)
    {
        // Made unsigned before it is widened, so a negative draw is not sign-extended: -1 gives
        // "ffffffff" and not sixteen digits. Small values are not padded, so 255 gives
        // "temp_ff.tarnweld".
        const auto value = (uint32_t) random.nextInt();
        const auto file = folder.getChildFile ("temp_" + juce::String::toHexString ((juce::int64) value) + ".tarnweld");
        if (! file.exists())
            return file;
    }
}

// Returns its own share of the converter, so one that is replaced by another thread meanwhile
// lives until the caller is done with it, and the lock is not held during the converter's work.
std::shared_ptr<Converter> Manager::current() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return converter;
}

void Manager::setConverter (std::shared_ptr<Converter> newConverter)
{
    const std::lock_guard<std::mutex> guard (lock);
    // If this was the last share of the old converter, it is destroyed under the lock, so its
    // destructor must not call back into this manager's lookups.
    converter = std::move (newConverter);
}
} // namespace transcode
