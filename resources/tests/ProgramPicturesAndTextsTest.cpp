/*
 * Checks the pictures and texts compiled into the program against what their readers rely on. The
 * helpers turn a resource name into a decoded PNG, a parsed SVG or a rendered image, and answer
 * with an invalid image or a null pointer when the resource is missing or malformed, so each test
 * asserts the result before looking at it. Pictures are judged by size and by sampled pixels,
 * texts by their decoding and their placeholder.
 */
#include "resources/Resources.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
juce::Image decodePicture (std::string_view name)
{
    const auto resource = resources::get (name);
    if (! resource.exists())
        return {};
    juce::MemoryInputStream stream (resource.data, resource.size, false);
    juce::PNGImageFormat png;
    // canUnderstand reads from the stream to recognise the format, so the stream goes back to its
    // start before the decoding.
    return png.canUnderstand (stream) && stream.setPosition (0) ? png.decodeImage (stream) : juce::Image();
}

std::unique_ptr<juce::Drawable> parseSvg (std::string_view name)
{
    // An unknown name gives an empty text, which does not parse; a missing file and broken XML
    // therefore both end as null here.
    const auto svg = juce::parseXML (resources::getText (name));
    return svg != nullptr && svg->hasTagName ("svg") ? juce::Drawable::createFromSVG (*svg) : nullptr;
}

juce::Rectangle<int> contentArea (const juce::Drawable& drawable)
{
    // The size lies in the composite's content area. Any other kind of drawable yields an empty
    // rectangle, which fails the size comparisons.
    const auto* composite = dynamic_cast<const juce::DrawableComposite*> (&drawable);
    return composite != nullptr ? composite->getContentArea().toNearestInt() : juce::Rectangle<int>();
}

juce::Image render (const juce::Drawable& drawable, int width, int height)
{
    // The last argument clears the image, so a pixel the drawing leaves alone keeps alpha 0; the
    // count of drawn icon pixels depends on it.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    drawable.drawWithin (g, { 0.0f, 0.0f, (float) width, (float) height }, juce::RectanglePlacement::centred, 1.0f);
    return image;
}
} // namespace

TEST (ProgramPictures, EachPngDecodesAtTheSizeItsReaderExpects)
{
    struct Case
    {
        const char* name;
        int width, height;
    };
    for (const auto& c : { Case { "images/controller-icon.png", 64, 64 }, Case { "images/pack-artwork.png", 652, 652 },
                           Case { "images/midi-preferences.png", 600, 501 } })
    {
        SCOPED_TRACE (c.name);
        const auto resource = resources::get (c.name);
        ASSERT_TRUE (resource.exists());
        // Reads one byte past `size` on purpose: the terminating zero is stored but not counted.
        EXPECT_EQ (resource.data[resource.size], '\0');

        const auto image = decodePicture (c.name);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
    }
}

TEST (ProgramPictures, TheControllerIconIsAPadControllerOnATransparentGround)
{
    const auto icon = decodePicture ("images/controller-icon.png");
    ASSERT_TRUE (icon.isValid());
    // Outside the rounded body: see-through, so the icon sits on any list colour.
    EXPECT_EQ (icon.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (icon.getPixelAt (63, 63).getAlpha(), 0);
    // Inside: opaque, with pads of more than one colour.
    EXPECT_EQ (icon.getPixelAt (32, 32).getAlpha(), 255);
    // The set keeps each value once, so its size is the number of distinct colours among the 400
    // sampled points (20 by 20).
    juce::SortedSet<juce::uint32> colours;
    for (int y = 12; y < 52; y += 2)
        for (int x = 12; x < 52; x += 2)
            colours.add (icon.getPixelAt (x, y).getARGB());
    EXPECT_GE (colours.size(), 4);
}

TEST (ProgramPictures, TheLargePicturesAreOpaque)
{
    for (const char* name : { "images/pack-artwork.png", "images/midi-preferences.png" })
    {
        SCOPED_TRACE (name);
        const auto image = decodePicture (name);
        ASSERT_TRUE (image.isValid());
        // Three corners and the centre stand for the whole picture.
        for (const auto& p : { juce::Point<int> (0, 0), { image.getWidth() - 1, 0 }, { 0, image.getHeight() - 1 },
                               { image.getWidth() / 2, image.getHeight() / 2 } })
            EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 255) << p.toString();
    }
}

TEST (ProgramPictures, TheAboutPictureSetsTheWindowSizeAndLeavesItsTextBandQuiet)
{
    const auto picture = parseSvg ("about/about.svg");
    ASSERT_NE (picture, nullptr);
    EXPECT_EQ (contentArea (*picture), juce::Rectangle<int> (0, 0, 600, 400));

    const auto image = render (*picture, 600, 400);
    // The band the window writes its texts over (y 80 to 260) is the plain dark ground.
    const auto ground = image.getPixelAt (300, 170);
    EXPECT_EQ (ground.getAlpha(), 255);
    EXPECT_LT (ground.getBrightness(), 0.25f);
    // Each point is compared with the pixel at its own x on row 170, so shading from left to right
    // passes and only a change down the band fails.
    for (const auto& p : { juce::Point<int> (20, 100), { 580, 250 }, { 300, 90 } })
        EXPECT_LT (std::abs (image.getPixelAt (p.x, p.y).getBrightness() - image.getPixelAt (p.x, 170).getBrightness()), 0.08f)
            << p.toString();
    // The mark at the top left shows its green pad.
    const auto mark = image.getPixelAt (40, 30);
    EXPECT_GT (mark.getGreen(), mark.getRed() + 60);
}

TEST (ProgramPictures, EveryPreferencePageHasASquareIcon)
{
    for (const char* page : { "general", "audio", "autopilot", "recording", "keyboard", "midi", "video" })
    {
        SCOPED_TRACE (page);
        const auto icon = parseSvg ("preferences/" + std::string (page) + ".svg");
        ASSERT_NE (icon, nullptr);
        EXPECT_EQ (contentArea (*icon), juce::Rectangle<int> (0, 0, 800, 800));

        // Something is drawn, and not everywhere.
        const auto image = render (*icon, 80, 80);
        int drawn = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x)
                drawn += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
        // Of 6400 pixels, more than 640 must be drawn, but not all of them.
        EXPECT_GT (drawn, 80 * 80 / 10);
        EXPECT_LT (drawn, 80 * 80);
    }
}

TEST (ProgramTexts, TheSignedNoticeReadsLikeTheUnsignedOne)
{
    const auto signedNotice = resources::get ("about/asio-notice-signed.txt");
    ASSERT_TRUE (signedNotice.exists());
    ASSERT_GE (signedNotice.size, 3u);
    EXPECT_EQ (juce::String::toHexString (signedNotice.data, 3, 0), "efbbbf");

    const auto text = resources::getText ("about/asio-notice-signed.txt");
    // U+FEFF is what the three signature bytes decode to when nobody skips them.
    EXPECT_NE (text[0], (juce::juce_wchar) 0xFEFF);
    EXPECT_TRUE (text.startsWith ("ASIO"));
    EXPECT_EQ (text, resources::getText ("about/asio-notice.txt"));
}

TEST (ProgramTexts, TheAboutTextsAreThereAndNameTheProgramByItsPlaceholder)
{
    for (const char* name : { "about/asio-notice.txt", "about/asio-notice-signed.txt", "about/website.txt", "about/credits.txt",
                              "about/acknowledgements.txt", "about/acknowledgements-video.txt" })
    {
        SCOPED_TRACE (name);
        const auto text = resources::getText (name);
        EXPECT_TRUE (text.isNotEmpty());
        EXPECT_TRUE (text.contains ("%AppName%"));
        // The raw bytes are checked here, before any decoding into a string.
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (resources::get (name).data, (int) resources::get (name).size));
    }
}
