/*
 * Builds a slideshow video from a track list and a sound file. Encoding reads the sound's length,
 * has the stills planned as a list of times, draws them one after another into a single reused
 * image and passes each to the encoder. Once that file is finished, the sound is muxed into it.
 * Planning touches neither images nor files, and drawing knows nothing of time, so each can be
 * used alone. The track list and closing seconds have to be set before encoding starts.
 */
#include "online/transcode/VideoFormat.h"

#include "online/transcode/Muxer.h"
#include "online/transcode/TranscodeManager.h"
#include "online/transcode/VideoEncoder.h"

#include <algorithm>

namespace transcode
{
namespace
{
    constexpr int64_t closingCardDelayMs = 40;
    // Keeps the end strictly after the last still when the sound's length is unknown or gives no
    // later time.
    constexpr int64_t endWithoutSoundMs = 40;

    /** The card that closes every slideshow: the pad grid the videos are played on, with
        the program's name under it. Drawn once, at the frame's size. */
    juce::Image makeClosingCard()
    {
        constexpr int width = WebmFormat::frameWidth, height = WebmFormat::frameHeight;
        juce::Image card (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        juce::Graphics g (card);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1b2230), 0.0f, 0.0f, juce::Colour (0xff07090d), 0.0f,
                                                 (float) height, false));
        g.fillAll();

        const juce::Colour pads[] { juce::Colour (0xffff5a36), juce::Colour (0xffffb627), juce::Colour (0xff3ddc97),
                                    juce::Colour (0xff2fa8ff) };
        constexpr float padSize = 92.0f, gap = 22.0f;
        const float gridSize = 4 * padSize + 3 * gap;
        // The grid is 4 x 92 + 3 x 22 = 434 wide, so it starts at (1920 - 434) / 2 = 743. It ends
        // at 220 + 434 = 654, clear of the name at 760.
        const float left = (width - gridSize) / 2.0f, top = 220.0f;
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
            {
                // Lights six of the sixteen pads: the diagonal from top right to bottom left, and
                // the two other corners.
                const auto lit = (row + column) % 3 == 0;
                g.setColour (lit ? pads[(size_t) column] : pads[(size_t) column].withAlpha (0.28f));
                g.fillRoundedRectangle (left + column * (padSize + gap), top + row * (padSize + gap), padSize, padSize, 14.0f);
            }

        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (150.0f, juce::Font::bold));
        g.drawText ("Quelbrane", 0, 760, width, 170, juce::Justification::centred, false);
        g.setColour (juce::Colours::white.withAlpha (0.6f));
        g.setFont (juce::Font (54.0f));
        g.drawText ("live loops and samples", 0, 930, width, 70, juce::Justification::centred, false);
        return card;
    }

    /** The artist, and the title on a line of its own after a non-empty artist. */
    juce::String slideText (const MetadataEntry& entry)
    {
        auto text = entry.artist;
        if (entry.title.isNotEmpty())
            text << (entry.artist.isNotEmpty() ? "\n" : "") << entry.title;
        return text;
    }
} // namespace

WebmFormat::WebmFormat() : VideoFormat ("Webm video format", juce::StringArray { ".webm" }) {}

juce::AudioFormat* WebmFormat::getAudioFormat (const Manager& manager) const
{
    return manager.findOutputFormatForExtension (".ogg");
}

// The constructor sets the name and extensions, so only the settings of a job are copied. A field
// added to the base class has to be copied here as well.
std::unique_ptr<VideoFormat> WebmFormat::createCopy() const
{
    auto copy = std::make_unique<WebmFormat>();
    copy->metadata = metadata;
    copy->closingSeconds = closingSeconds;
    return copy;
}

// For entries at 0, 5000, 5000 and 9000 ms, a sound of 8000 ms and two closing seconds, the plan
// is entry 0 at 0, entry 2 at 5000, black at 8000 and cards at 8040 and 9040. Entry 1 is covered
// by entry 2, and entry 3 starts after the sound.
std::vector<SlideshowFrame> WebmFormat::planFrames (const MetadataList& entries, int64_t audioMs, int32_t closingSeconds)
{
    // A negative start counts as 0.
    const auto startOf = [&entries] (int i) { return std::max<int64_t> (0, entries[i].startTimeMs); };

    std::vector<SlideshowFrame> slides;
    // Below any start, so that a slide at 0 is accepted.
    int64_t last = -1;
    for (int i = 0; i < entries.size(); ++i)
    {
        const auto start = startOf (i);
        const auto coveredByNext = i + 1 < entries.size() && startOf (i + 1) <= start;
        const auto afterSound = audioMs > 0 && start >= audioMs;
        if (coveredByNext || afterSound || start <= last)
            continue;
        slides.push_back ({ SlideshowFrame::Kind::slide, i, start });
        last = start;
    }

    std::vector<SlideshowFrame> frames;
    // Without slides the black still goes in, so frames is not empty when back() is called below.
    if (slides.empty() || slides.front().timeMs > 0)
        frames.push_back ({ SlideshowFrame::Kind::black, -1, 0 });
    frames.insert (frames.end(), slides.begin(), slides.end());

    // With an unknown length and a last slide at 7000, the end is 7040 and the first card comes at
    // 7080.
    const auto end = audioMs > frames.back().timeMs ? audioMs : frames.back().timeMs + endWithoutSoundMs;
    frames.push_back ({ SlideshowFrame::Kind::black, -1, end });
    // A count of 0 or less adds no card. The factor is widened before multiplying so that a large
    // count does not overflow 32 bits.
    for (int32_t second = 0; second < closingSeconds; ++second)
        frames.push_back ({ SlideshowFrame::Kind::closingCard, -1, end + closingCardDelayMs + 1000 * (int64_t) second });
    return frames;
}

bool WebmFormat::encode (const juce::File& audioFile, const juce::File& videoFile)
{
    VideoEncoderTwVideo encoder;
    MuxerTwVideo muxer (nullptr);
    muxer.setEndRule (0);
    const auto audioMs = MuxerTwVideo::getAudioDurationMs (audioFile);

    juce::Image frame (juce::Image::ARGB, frameWidth, frameHeight, true, juce::SoftwareImageType());
    if (! encoder.open (videoFile, frameWidth, frameHeight))
        return false;

    // Every frame is tried and the file always finished, so a failure leaves a playable
    // file behind; any failure still makes the whole answer false.
    bool ok = true;
    int index = 0;
    for (const auto& planned : planFrames (metadata, audioMs, closingSeconds))
    {
        // The image still holds the previous still, so each case paints the whole frame anew;
        // drawSlide does so by filling it with black first.
        switch (planned.kind)
        {
            case SlideshowFrame::Kind::black: frame.clear (frame.getBounds(), juce::Colours::black); break;
            case SlideshowFrame::Kind::slide: drawSlide (frame, metadata[planned.entry]); break;
            case SlideshowFrame::Kind::closingCard:
                frame.clear (frame.getBounds(), juce::Colours::black);
                drawClosingCard (frame);
                break;
        }
        const juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::readOnly);
        // encodeFrame takes rows of exactly width x 4 bytes, 7680 here, and has no parameter for
        // padding between them.
        jassert (pixels.lineStride == frameWidth * 4);
        ok = encoder.encodeFrame (pixels.data, frameWidth, frameHeight, planned.timeMs, index++) && ok;
    }
    ok = encoder.finish() && ok;
    // The file must be finished and closed before the muxer gets it. After any failure the sound
    // is not muxed in, and the silent video stays.
    return ok && muxer.remux (audioFile, videoFile);
}

// Every measure comes from the frame's own size, so an image of another size gets the same layout
// in proportion.
void WebmFormat::drawSlide (juce::Image& frame, const MetadataEntry& entry)
{
    const auto width = frame.getWidth(), height = frame.getHeight();
    juce::Graphics g (frame);
    g.fillAll (juce::Colours::black);

    // At 1920 x 1080 the margin is 77. With an artist the picture's column is 640 wide, which
    // leaves 486 for the picture and 1280 for the text, set 135 high.
    const auto margin = juce::roundToInt (width / 25.0);
    const auto pictureWidth = entry.artist.isNotEmpty() ? juce::roundToInt (width / 3.0) : width;
    if (entry.picture.isValid() && pictureWidth > 2 * margin)
        g.drawImageWithin (entry.picture, margin, 0, pictureWidth - 2 * margin, height, juce::RectanglePlacement::centred);

    // Without an artist the picture takes the whole width, so the text has no room.
    const auto text = slideText (entry);
    const auto textWidth = width - pictureWidth;
    if (text.isEmpty() || textWidth <= 0)
        return;

    juce::AttributedString attributed;
    attributed.append (text, juce::Font ((float) juce::roundToInt (height * 0.125)), juce::Colours::white);
    attributed.setJustification (juce::Justification::topLeft);
    juce::TextLayout layout;
    layout.createLayout (attributed, (float) textWidth);

    // The lines are left-aligned, but the block they form is centred. If the widest is 800 in a
    // text area of 1280 that starts at 640, the block starts at 640 + 240 = 880.
    float blockWidth = 0.0f;
    for (int i = 0; i < layout.getNumLines(); ++i)
        blockWidth = std::max (blockWidth, layout.getLine (i).getLineBoundsX().getLength());
    const auto x = (float) pictureWidth + ((float) textWidth - blockWidth) / 2.0f;
    const auto y = ((float) height - layout.getHeight()) / 2.0f;
    layout.draw (g, { x, y, (float) width - x, (float) height - y });
}

// A frame of another shape keeps its old pixels around the fitted card, so the caller clears it
// first.
void WebmFormat::drawClosingCard (juce::Image& frame)
{
    // Made once for every job thread; C++ guards the first use.
    static const juce::Image card = makeClosingCard();
    juce::Graphics g (frame);
    g.drawImageWithin (card, 0, 0, frame.getWidth(), frame.getHeight(), juce::RectanglePlacement::centred);
}
} // namespace transcode
