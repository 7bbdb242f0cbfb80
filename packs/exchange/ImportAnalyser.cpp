/*
 * Finds out what kind of medium a file is and how long it lasts, in seconds and in beats. analyse
 * runs classify first, because readMediaInfo falls back on the media type when no usable audio
 * reader is found. classify goes by the file name and, in the video edition, by whether a preview
 * picture can be had. readMediaInfo prefers measured values, then uses fixed ones for visual kinds
 * or the length of a MIDI sequence. The results stay in the members for the getters.
 */
#include "packs/exchange/ImportAnalyser.h"

#include "database/core/SqlStatement.h"
#include "engine/graph/sequencer/MidiFileSequence.h"
#include "engine/pads/AsyncReaderFactory.h"
#include "engine/pads/BeatEstimate.h"
#include "engine/session/Session.h"
#include "engine/session/SessionVideo.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace quelbrane_engine
{
namespace
{
// The database's media types.
constexpr int invalidMedia = 0;
constexpr int audioMedia = 1;
constexpr int videoMedia = 2;
constexpr int liveMedia = 3;
constexpr int pictureMedia = 4;
constexpr int generatorMedia = 5;
constexpr int sequenceMedia = 6;

constexpr int ticksPerBeat = 500;
// Two seconds for four beats agrees with the 120 bpm given to videos and pictures below.
constexpr double defaultedDuration = 2.0;
constexpr int defaultedBeats = 4;

// Built once, on first use; function-local statics are made safely from any thread and
// matching only reads them.
const juce::WildcardFileFilter& generatorFilter()
{
    // The filter looks at the name alone, ignoring case, and does not open the file.
    static const juce::WildcardFileFilter filter ("*.glsl;", {}, "Live Files");
    return filter;
}

const juce::WildcardFileFilter& pictureFilter()
{
    static const juce::WildcardFileFilter filter ("*.jpg;*.jpeg;*.png;*.bmp;*.gif;", {}, "Live Files");
    return filter;
}

const juce::WildcardFileFilter& sequenceFilter()
{
    static const juce::WildcardFileFilter filter ("*.mid;*.midi;", {}, "Sequence Files");
    return filter;
}

const juce::WildcardFileFilter& imageOrGeneratorFilter()
{
    // Joins the patterns of generatorFilter and pictureFilter; an extension added to either
    // belongs here too.
    static const juce::WildcardFileFilter filter ("*.glsl;*.jpg;*.jpeg;*.png;*.bmp;*.gif;", {}, "Image or Generator Files");
    return filter;
}

juce::Image previewImageOf (const juce::String& path)
{
    auto* session = Session::getInstance();
    // Without a session there is no preview, and classify then takes a file that is not a
    // generator for audio.
    if (session == nullptr)
        return {};
    auto* video = session->getSessionVideo();
    return video != nullptr ? video->getPreviewImage (path, 0, -1.0) : juce::Image();
}
} // namespace

ImportAnalyser::ImportAnalyser (const juce::String& filePath) : ImportAnalyser (filePath, samples::Edition::current().video) {}

ImportAnalyser::ImportAnalyser (const juce::String& filePath, bool isVideoEdition) : videoEdition (isVideoEdition), path (filePath) {}

bool ImportAnalyser::classify()
{
    const juce::File file (path);
    if (videoEdition)
    {
        // Names decide first. A type set here survives a valid preview, so a .png stays a picture
        // and does not become a video.
        if (generatorFilter().isFileSuitable (file))
            mediaType = generatorMedia;
        if (pictureFilter().isFileSuitable (file))
            mediaType = pictureMedia;

        previewImage = previewImageOf (path);

        if (mediaType == liveMedia || mediaType == generatorMedia)
        {
            // -1 marks a kind without a picture size of its own, while 0 below means that no
            // picture was found.
            width = -1;
            height = -1;
        }
        else if (previewImage.isValid())
        {
            if (mediaType == invalidMedia)
                mediaType = videoMedia;
            width = previewImage.getWidth();
            height = previewImage.getHeight();
        }
        else
        {
            // Without a picture the file can only be heard, whatever its name says.
            mediaType = audioMedia;
            width = 0;
            height = 0;
        }
    }
    else
    {
        // In this edition only the name counts, and anything that is not MIDI is taken for audio.
        mediaType = sequenceFilter().isFileSuitable (file) ? sequenceMedia : audioMedia;
    }
    return true;
}

bool ImportAnalyser::analyse()
{
    classify();
    const bool found = readMediaInfo();
    // Set even when nothing was found: it tells that the analysis ran, not that it succeeded.
    analysed = true;
    return found;
}

bool ImportAnalyser::readMediaInfo()
{
    auto& factory = AsyncReaderFactory::getInstance();
    // Tried for every media type, so a video with a readable sound track gets its real length
    // instead of the default.
    if (auto* reader = factory.createReader (path, false))
    {
        // Keeps empty files out and guards the division below against a zero rate.
        const bool usable = reader->lengthInSamples > 0 && reader->sampleRate > 0.0;
        if (usable)
        {
            defaulted = false;
            // 96000 samples at 48000 Hz give 2.0 seconds.
            duration = static_cast<double> (reader->lengthInSamples) / reader->sampleRate;
            bpm = 0.0;
            estimateBeats (duration, bpm, beats);
            // Corrects the estimate: pictures and generators have no tempo even when a reader
            // opened them, and a sound of a single beat is too short to name one.
            if (imageOrGeneratorFilter().isFileSuitable (juce::File (path)))
                bpm = -1.0;
            else if (beats == 1)
                bpm = 0.0;
        }
        // The factory disposes of its own (shared) readers and deletes any other.
        factory.releaseReader (reader);
        // The reader has been released by now on either path. An unusable one leads on to the
        // fallbacks below.
        if (usable)
            return true;
    }

    // Audio and unclassified files have no fallback: they end in the default case, and their
    // fields stay as they were.
    switch (mediaType)
    {
        case videoMedia:
        case pictureMedia:
            duration = defaultedDuration;
            bpm = 120.0;
            beats = defaultedBeats;
            defaulted = true;
            return true;

        case liveMedia:
        case generatorMedia:
            duration = defaultedDuration;
            bpm = -1.0;
            beats = defaultedBeats;
            defaulted = true;
            return true;

        case sequenceMedia:
        {
            const auto sequence = readMidiFileSequence (juce::File (path));
            if (sequence == nullptr)
                return false;
            // A length of 2000 ticks makes 4 beats. One of 200 rounds to 0 and is refused, since a
            // sequence needs at least one beat.
            const int count = roundHalfToEven (sequence->length / ticksPerBeat);
            if (count <= 0)
                return false;
            beats = count;
            bpm = -1.0;
            // Each beat counts half a second, so 4 beats last 2.0 seconds. The duration follows
            // the rounded beats, not the exact tick length.
            duration = count * 0.5;
            return true;
        }

        default:
            return false;
    }
}
} // namespace quelbrane_engine
