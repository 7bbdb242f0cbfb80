// A 5-minute recording shared as a WebM slideshow: 300 entries, one a second, as the
// recording details panel lists them, each with its own picture, artist and title, over a
// 5-minute Ogg Vorbis sound made once by ffmpeg; the slideshow is encoded and the sound
// muxed in. Reports "realtime_factor", the video's seconds per second of work (goal: at
// least 5, run on one core: taskset -c 0).

#include "online/transcode/VideoFormat.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr int entryCount = 300;
constexpr double soundSeconds = 300.0;

const juce::File& soundFile()
{
    static const juce::File file = []
    {
        const auto made = juce::File::createTempFile (".ogg");
        juce::ChildProcess process;
        process.start (juce::StringArray { "/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                           "sine=frequency=440:sample_rate=44100", "-t", juce::String (soundSeconds), "-ac", "2",
                                           "-c:a", "libvorbis", made.getFullPathName() });
        process.waitForProcessToFinish (120000);
        return made;
    }();
    return file;
}

transcode::MetadataList panelTrackList()
{
    transcode::MetadataList list;
    for (int i = 0; i < entryCount; ++i)
    {
        juce::Image picture (juce::Image::ARGB, 500, 500, true, juce::SoftwareImageType());
        juce::Graphics g (picture);
        g.fillAll (juce::Colour::fromHSV ((float) i / entryCount, 0.7f, 0.9f, 1.0f));
        g.setColour (juce::Colours::black);
        g.fillEllipse (100.0f, 100.0f, 300.0f, 300.0f);
        list.add ({ "Artist " + juce::String (i), "Track " + juce::String (i), i * 1000, picture });
    }
    return list;
}

void WebmSlideshowOfFiveMinutes (benchmark::State& state)
{
    const auto& sound = soundFile();
    const auto list = panelTrackList();
    const auto video = juce::File::createTempFile (".webm");
    double seconds = 0.0;
    bool ok = true;
    for (auto _ : state)
    {
        transcode::WebmFormat format;
        format.setMetadata (&list[0], list.size());
        format.setClosingSeconds (10);
        const auto start = std::chrono::steady_clock::now();
        ok = format.encode (sound, video) && ok;
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    state.counters["realtime_factor"] = soundSeconds * (double) state.iterations() / seconds;
    state.counters["succeeded"] = ok ? 1.0 : 0.0;
    state.counters["video_megabytes"] = (double) video.getSize() / 1.0e6;
    video.deleteFile();
}

BENCHMARK (WebmSlideshowOfFiveMinutes)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
} // namespace
