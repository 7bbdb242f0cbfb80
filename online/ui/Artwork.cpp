/*
 * Supplies a built-in picture and a square crop. The picture is drawn in code on first use and
 * then taken from JUCE's image cache under a fixed key for each size.
 */
#include "online/ui/Artwork.h"

namespace remote_media
{
namespace
{
// Fixed keys of the two pictures in JUCE's image cache.
constexpr juce::int64 smallArtworkKey = 0x51a7c0de00000060;
// Must differ from the small picture's key, or whichever size was cached first would be returned
// for both.
constexpr juce::int64 largeArtworkKey = 0x51a7c0de00000500;

/** Our own design: a dark square with a ring and a waveform across it. */
juce::Image drawArtwork (int side)
{
    // The pixels need no clearing because fillAll covers them with an opaque colour.
    juce::Image picture (juce::Image::ARGB, side, side, false);
    juce::Graphics g (picture);
    const auto size = (float) side;
    g.fillAll (juce::Colour (0xff1d1f26));

    g.setColour (juce::Colour (0xff3a3f4d));
    g.drawEllipse (size * 0.2f, size * 0.2f, size * 0.6f, size * 0.6f, juce::jmax (1.0f, size * 0.03f));

    // Four sine periods over 48 steps give 12 points per period. The envelope is zero at both ends
    // and largest in the middle, so the wave starts and ends on the centre line.
    juce::Path wave;
    const int steps = 48;
    for (int i = 0; i <= steps; ++i)
    {
        const float t = (float) i / (float) steps;
        const float envelope = std::sin (t * juce::MathConstants<float>::pi);
        const float y = size * 0.5f + size * 0.22f * envelope * std::sin (t * juce::MathConstants<float>::twoPi * 4.0f);
        const float x = size * (0.1f + 0.8f * t);
        if (i == 0)
            wave.startNewSubPath (x, y);
        else
            wave.lineTo (x, y);
    }
    g.setColour (juce::Colour (0xffe8a33d));
    g.strokePath (wave, juce::PathStrokeType (juce::jmax (1.0f, size * 0.025f), juce::PathStrokeType::curved,
                                              juce::PathStrokeType::rounded));
    return picture;
}
} // namespace

juce::Image getDefaultArtwork (bool small)
{
    const auto key = small ? smallArtworkKey : largeArtworkKey;
    // The cache may drop a picture nobody holds any more; it is then drawn again.
    auto picture = juce::ImageCache::getFromHashCode (key);
    if (picture.isNull())
    {
        picture = drawArtwork (small ? 60 : 500);
        juce::ImageCache::addImageToCache (picture, key);
    }
    return picture;
}

void cropToCentredSquare (juce::Image& picture)
{
    if (! picture.isValid())
        return;
    // Halving both lengths separately keeps the source square inside the picture: 300 x 201 takes
    // 201 px from x = 150 - 100 = 50 and y = 0.
    const int width = picture.getWidth(), height = picture.getHeight();
    const int side = juce::jmin (width, height);
    juce::Image square (juce::Image::ARGB, side, side, true);
    {
        juce::Graphics g (square);
        g.drawImage (picture, 0, 0, side, side, width / 2 - side / 2, height / 2 - side / 2, side, side);
    }
    // Only the caller's handle is replaced. Other juce::Image objects that share the old pixels,
    // such as a cached one, stay unchanged.
    picture = square;
}
} // namespace remote_media
