#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace quelbrane_engine
{
/** What one file being imported into the library is: its media type (the sample
    database's: 1 audio, 2 video, 3 live, 4 picture, 5 generator, 6 sequence; 0 not yet
    classified), how long it lasts, its tempo and its length in beats, and in the video
    edition the size of its preview picture. One analyser per file; the pack import, the
    dropped-file import and the track analysis make them.

        quelbrane_engine::ImportAnalyser analyser (file.getFullPathName());
        if (analyser.analyse())
            values.set ("beats", analyser.getBeats());

    bpm: 0 when no tempo was found, -1 when the item has none (picture, generator, live
    input, sequence). Not shared between threads: the importing thread makes, uses and
    deletes it (never the audio thread: it opens files). */
class ImportAnalyser
{
public:
    /** The edition is the running program's (its "Stelloview" switch). */
    explicit ImportAnalyser (const juce::String& path);
    /** As above, for the given edition (tests run both). */
    ImportAnalyser (const juce::String& path, bool videoEdition);
    virtual ~ImportAnalyser() = default;

    /** Sets the media type (and in the video edition the preview picture and its size).
        Always true. */
    bool classify();
    /** classify, then readMediaInfo; marks the analyser analysed. readMediaInfo's answer. */
    bool analyse();
    /** Fills duration, bpm, beats and the defaulted flag; false when nothing usable was found. */
    bool readMediaInfo();

    int getMediaType() const noexcept { return mediaType; }
    double getDuration() const noexcept { return duration; }
    double getBpm() const noexcept { return bpm; }
    int getBeats() const noexcept { return beats; }
    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }
    bool isAnalysed() const noexcept { return analysed; }
    /** No media could be read: the values are the defaults of the kind. */
    bool isDefaulted() const noexcept { return defaulted; }
    juce::Image getPreviewImage() const { return previewImage; }
    const juce::String& getPath() const noexcept { return path; }

private:
    bool videoEdition = false;
    bool analysed = false;
    juce::String path;
    bool defaulted = false;
    double duration = 0.0;
    double bpm = 0.0;
    int beats = 0;
    int mediaType = 0;
    juce::Image previewImage;
    int width = 0;
    int height = 0;
};
} // namespace quelbrane_engine
