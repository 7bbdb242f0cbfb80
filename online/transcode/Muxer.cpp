/*
 * Joins a sound file and a video file into one container by copying their packets without
 * re-encoding, then puts the result in the video's place. Both ways in, mux and remux, end in
 * copyInto, which drives a State through a fixed order: open the inputs and write the header, copy
 * packets, write the trailer, close the output, and only then rename. The State holds both tracks,
 * the output context and one packet that is reused for each read. The last timestamp written to
 * each track decides which input is read next, so sound and picture stay interleaved by time.
 */
#include "online/transcode/Muxer.h"

#include "audio_engine/ffmpegutils/AvWrapper.h"
#include "foundation/core/FileRename.h"
#include "online/transcode/TranscodeManager.h"

#include <algorithm>
#include <limits>

namespace transcode
{
namespace
{
    /** An input file opened with its stream information; closed with the object. */
    struct Input
    {
        AVFormatContext* context = nullptr;

        ~Input()
        {
            if (context != nullptr)
                if (auto* av = ffmpegutils::AvWrapper::getInstance())
                    av->avformat_close_input (&context);
        }

        bool open (const juce::File& file, int index = 0)
        {
            auto* av = ffmpegutils::AvWrapper::getInstance();
            if (av == nullptr)
                return false;
            const auto path = file.getFullPathName();
            if (av->avformat_open_input (&context, path.toRawUTF8(), nullptr, nullptr) != 0)
            {
                // A null context tells the destructor that there is nothing to close.
                context = nullptr;
                return false;
            }
            if (av->avformat_find_stream_info (context, nullptr) < 0)
                return false;
            av_dump_format (context, index, path.toRawUTF8(), 0);
            return true;
        }

        int firstStreamOf (AVMediaType type) const
        {
            for (unsigned i = 0; i < context->nb_streams; ++i)
                if (context->streams[i]->codecpar->codec_type == type)
                    return (int) i;
            return -1;
        }
    };

    /** One track copied from an input into the output. */
    struct Track
    {
        Input input;
        int inputStream = -1;
        AVStream* output = nullptr;
        bool ended = false;
        // AV_NOPTS_VALUE here means that no packet of this track has been written yet, which
        // readsVideoNext relies on to start both tracks.
        int64_t lastTimeStamp = AV_NOPTS_VALUE; // presentation time in the output's time base
        int64_t lastDts = std::numeric_limits<int64_t>::min();
    };

    // A file that does not exist counts as removed, so cleanup paths can call this without knowing
    // how far the work got.
    bool removeFile (const juce::File& file)
    {
        return ! file.existsAsFile() || file.deleteFile();
    }
} // namespace

struct MuxerTwVideo::State
{
    MuxerOwner* owner = nullptr;
    int endRule = 0;
    Track video, audio;
    AVFormatContext* output = nullptr;
    bool outputOpen = false;
    AVPacket* packet = nullptr;
    int64_t audioDurationInStreamBase = 0;

    ~State()
    {
        av_packet_free (&packet);
        if (output != nullptr)
        {
            // The file handle hangs off the output context, so it has to be closed before the
            // context is freed.
            if (outputOpen)
                avio_closep (&output->pb);
            avformat_free_context (output);
        }
    }

    bool open (const juce::File& audioFile, const juce::File& videoFile, const juce::File& outputFile);
    bool addTrack (Track& track, const juce::File& file, AVMediaType type, int id);
    bool copyPackets();
    bool muxIsDone() const;
    bool readsVideoNext() const;
    /** Writes the packet of the track; false on a failed write. */
    bool writePacket (Track& track, double& progress);
};

// Needs the output context to exist already. The id also serves as the index in the logged stream
// dump; open adds video first, so video becomes output stream 0 and audio stream 1.
bool MuxerTwVideo::State::addTrack (Track& track, const juce::File& file, AVMediaType type, int id)
{
    if (! track.input.open (file, id))
        return false;
    track.inputStream = track.input.firstStreamOf (type);
    if (track.inputStream < 0)
        return false;
    auto* av = ffmpegutils::AvWrapper::getInstance();
    track.output = av != nullptr ? av->avformat_new_stream (output, nullptr) : nullptr;
    if (track.output == nullptr)
        return false;
    const auto* source = track.input.context->streams[track.inputStream];
    track.output->id = id;
    // Stream copy: the settings (and the codec's headers, which a global-header container
    // takes from them) pass as they are; the tag is the output container's own business.
    if (avcodec_parameters_copy (track.output->codecpar, source->codecpar) < 0)
        return false;
    track.output->codecpar->codec_tag = 0;
    // This is only a request: writing the header may choose another time base, which is why
    // writePacket rescales each packet instead of passing its ticks through.
    track.output->time_base = source->time_base;
    return true;
}

bool MuxerTwVideo::State::open (const juce::File& audioFile, const juce::File& videoFile, const juce::File& outputFile)
{
    const auto outputPath = outputFile.getFullPathName();
    const auto* format = av_guess_format (nullptr, videoFile.getFileExtension().toRawUTF8(), nullptr);
    if (format == nullptr)
        format = av_guess_format (nullptr, outputPath.toRawUTF8(), nullptr);
    if (format == nullptr)
        return false;
    if (avformat_alloc_output_context2 (&output, format, nullptr, outputPath.toRawUTF8()) < 0 || output == nullptr)
        return false;

    if (! addTrack (video, videoFile, AVMEDIA_TYPE_VIDEO, 0) || ! addTrack (audio, audioFile, AVMEDIA_TYPE_AUDIO, 1))
        return false;

    const auto* audioStream = audio.input.context->streams[audio.inputStream];
    // Progress is measured against this length in the audio stream's own ticks. If the stream
    // states none, the container's length in microseconds is converted: 180000000 at a time base
    // of 1/48000 gives 8640000. Zero means unknown and leaves the progress at 0 until the end.
    audioDurationInStreamBase = audioStream->duration;
    if (audioDurationInStreamBase == AV_NOPTS_VALUE || audioDurationInStreamBase <= 0)
        audioDurationInStreamBase = audio.input.context->duration == AV_NOPTS_VALUE
                                        ? 0
                                        : av_rescale_q (audio.input.context->duration, AV_TIME_BASE_Q, audioStream->time_base);

    if ((format->flags & AVFMT_NOFILE) == 0)
    {
        // avio_open truncates: a "_mux" file left by an earlier attempt is replaced.
        if (avio_open (&output->pb, outputPath.toRawUTF8(), AVIO_FLAG_WRITE) < 0)
            return false;
        outputOpen = true;
    }
    packet = av_packet_alloc();
    // The header can only be written once both streams are added and the file is open.
    return packet != nullptr && avformat_write_header (output, nullptr) >= 0;
}

// Rule 1 ends with the audio, 2 with the video, 3 when both have run out, and any other value with
// whichever runs out first.
bool MuxerTwVideo::State::muxIsDone() const
{
    switch (endRule)
    {
        case 1: return audio.ended;
        case 2: return video.ended;
        case 3: return audio.ended && video.ended;
        default: return audio.ended || video.ended;
    }
}

// Picks the track that lags behind, with ties going to video. At the start video is read first,
// then audio until it has a timestamp. With audio at 1.00 s and video at 0.96 s, video is next. An
// ended track is passed over; muxIsDone has already stopped the loop if both have ended.
bool MuxerTwVideo::State::readsVideoNext() const
{
    if (audio.ended)
        return true;
    if (video.ended)
        return false;
    if (audio.lastTimeStamp == AV_NOPTS_VALUE)
        return video.lastTimeStamp == AV_NOPTS_VALUE;
    if (video.lastTimeStamp == AV_NOPTS_VALUE)
        return true;
    // The output streams may count time differently, so the comparison is in time, not ticks.
    return av_compare_ts (audio.lastTimeStamp, audio.output->time_base, video.lastTimeStamp, video.output->time_base) >= 0;
}

bool MuxerTwVideo::State::writePacket (Track& track, double& progress)
{
    const auto* source = track.input.context->streams[track.inputStream];
    // Kept before rescaling, because the audio length and start time are in source ticks.
    const auto sourceTime = packet->pts;
    packet->stream_index = track.output->index;
    av_packet_rescale_ts (packet, source->time_base, track.output->time_base);
    // Each output stream's times strictly increase, even where the output's coarser time
    // base makes two neighbours meet. A packet without a decoding time (a reordered
    // picture of a container that keeps none) gets one from the output's muxer.
    if (packet->dts != AV_NOPTS_VALUE)
    {
        // If the last decoding time was 40 and this one also lands on 40, it becomes 41, and a
        // presentation time of 40 is raised to 41 so that it never precedes decoding.
        if (packet->dts <= track.lastDts)
        {
            packet->dts = track.lastDts + 1;
            packet->pts = std::max (packet->pts, packet->dts);
        }
        track.lastDts = packet->dts;
    }
    // Recorded before the write, which takes over the packet's contents and leaves it blank.
    track.lastTimeStamp = packet->pts;

    if (&track == &audio && audioDurationInStreamBase > 0)
    {
        const auto start = source->start_time == AV_NOPTS_VALUE ? 0 : source->start_time;
        // With a start of 0 and a length of 480000 ticks, a packet at 96000 gives 0.2. The clamp
        // covers packets before the start or beyond the stated length.
        progress = std::clamp ((double) (sourceTime - start) / (double) audioDurationInStreamBase, 0.0, 1.0);
    }
    return av_interleaved_write_frame (output, packet) >= 0;
}

bool MuxerTwVideo::State::copyPackets()
{
    // Starting at -1 lets the first pass through the loop report even a progress of 0.
    double lastReported = -1.0, progress = 0.0;
    if (owner != nullptr)
    {
        owner->progress (0.0);
        // Lets the window that follows the mux show its start before the copy takes the core.
        juce::Thread::sleep (30);
    }

    for (;;)
    {
        if (muxIsDone())
        {
            if (owner != nullptr && lastReported < 1.0)
                owner->progress (1.0);
            return true;
        }
        auto& track = readsVideoNext() ? video : audio;
        auto* av = ffmpegutils::AvWrapper::getInstance();
        if (av == nullptr || av->av_read_frame (track.input.context, packet) < 0)
        {
            // The loop goes round again so that muxIsDone can decide whether the other track
            // carries on alone.
            track.ended = true;
            continue;
        }
        // Packets of other streams are dropped, as are those without a presentation time, which
        // the interleaving depends on. A dropped packet counts as written so that the copy
        // continues.
        const bool wanted = packet->stream_index == track.inputStream && packet->pts != AV_NOPTS_VALUE;
        const bool written = ! wanted || writePacket (track, progress);
        av_packet_unref (packet);
        if (! written)
            return false;

        // Reporting only steps above a thousandth bounds the number of callbacks, and with it the
        // total time spent in the sleep below.
        if (progress > lastReported + 0.001 && owner != nullptr)
        {
            owner->progress (progress);
            lastReported = progress;
            juce::Thread::sleep (1);
        }
    }
}

//==============================================================================
MuxerTwVideo::MuxerTwVideo (MuxerOwner* muxOwner) : Muxer (muxOwner) {}

MuxerTwVideo::~MuxerTwVideo() = default;

bool MuxerTwVideo::mux (const juce::File& audioFile, const juce::File& videoFile)
{
    if (videoFile.getFileExtension() != ".webm" || audioFile.getFileExtension() == ".ogg")
        return remux (audioFile, videoFile);

    // A WebM takes Vorbis sound only: anything else is converted beside the video first.
    const auto converted = videoFile.getParentDirectory().getChildFile (audioFile.getFileNameWithoutExtension() + "_premux.ogg");
    auto job = Manager::getInstance().createJob (audioFile, converted, 10, {});
    if (job == nullptr)
        return false;
    if (! job->run (nullptr, nullptr))
    {
        // A failed job may leave a partly written target behind.
        removeFile (converted);
        return false;
    }
    // Calls copyInto directly, since remux would apply the owner's keep-or-delete choice to the
    // temporary file instead of the original audio.
    const auto ok = copyInto (converted, videoFile);
    removeFile (converted);
    if (ok && owner != nullptr && ! owner->keepAudioFile())
        removeFile (audioFile);
    return ok;
}

bool MuxerTwVideo::remux (const juce::File& audioFile, const juce::File& videoFile)
{
    const auto ok = copyInto (audioFile, videoFile);
    // The audio is deleted only after a successful mux and only if an owner says not to keep it;
    // without an owner it stays.
    if (ok && owner != nullptr && ! owner->keepAudioFile())
        removeFile (audioFile);
    return ok;
}

bool MuxerTwVideo::copyInto (const juce::File& audioFile, const juce::File& videoFile)
{
    // For "clip.webm" this gives "clip_mux.webm" in the same folder, so the video stays untouched
    // while it is being read.
    const auto outputFile = videoFile.getParentDirectory().getChildFile (videoFile.getFileNameWithoutExtension() + "_mux"
                                                                         + videoFile.getFileExtension());
    bool ok = false;
    {
        // The inner block destroys the State, and so closes both inputs, before the rename: some
        // platforms refuse to replace a file that is still open.
        State mux;
        mux.owner = owner;
        mux.endRule = endRule;
        if (mux.open (audioFile, videoFile, outputFile))
        {
            ok = mux.copyPackets();
            // The call stands left of the && so that the trailer is written even after a failed
            // copy, while the earlier failure still decides the result.
            ok = av_write_trailer (mux.output) >= 0 && ok;
            if (mux.outputOpen)
                ok = avio_closep (&mux.output->pb) >= 0 && ok;
            // Keeps the destructor from closing the file a second time.
            mux.outputOpen = false;
        }
    }
    if (ok)
    {
        // The finished file takes the video's place in one step: there is never a moment
        // without a video under its name.
        ok = core::renameOver (outputFile, videoFile);
    }
    if (! ok)
        removeFile (outputFile);
    return ok;
}

int64_t MuxerTwVideo::getAudioDurationMs (const juce::File& audioFile)
{
    Input input;
    if (! audioFile.existsAsFile() || ! input.open (audioFile))
        return 0;
    // Only a file whose first stream is audio gets a length; otherwise the answer is 0, as for a
    // missing or unreadable file.
    if (input.context->nb_streams == 0 || input.context->streams[0]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO
        || input.context->duration == AV_NOPTS_VALUE)
        return 0;
    // The container counts in microseconds: 2500000 becomes 2500 ms, with fractions cut off.
    return input.context->duration * 1000 / 1000000;
}
} // namespace transcode
