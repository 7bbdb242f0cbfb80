/*
 * Loads pictures into an image component from an HTTP server owned by the test fixture and checks
 * what is shown, cached and requested. A typical test first decides the server's answers, then
 * calls setURL, then pumps messages until the component is idle, and only then reads the image.
 * The order matters because the loader may send its request as soon as setURL is called. Tests
 * share the process-wide juce::ImageCache, so paths differ between loads and the fixture releases
 * unused images after each test.
 */
#include "foundation/platform/tests/DamagedPictures.h"
#include "testing/LocalHttpServer.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"
#include "ui_kit/widgets/ImageURLComponent.h"

#include <gtest/gtest.h>

#include <cstdlib>

using kelt::ImageURLComponent;
using quelbrane_testing::LocalHttpServer;
using quelbrane_testing::pumpUntil;

namespace
{
juce::Image filledImage (int w, int h, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), colour);
    return image;
}

juce::MemoryBlock pngBytes (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

LocalHttpServer::Reply okWith (juce::MemoryBlock bytes)
{
    // Only the content is set here, so the Reply's own default status and manner of answering
    // apply.
    LocalHttpServer::Reply reply;
    reply.bytes = std::move (bytes);
    return reply;
}

LocalHttpServer::Reply okWith (const juce::String& body)
{
    LocalHttpServer::Reply reply;
    reply.body = body;
    return reply;
}

// Checks three signs of activity because a load is not over when its thread ends: an update may
// still be waiting for the message thread, or the timer may still be running. Leaving one out
// would let a test read the image too early.
bool loading (const ImageURLComponent& c)
{
    return c.isThreadRunning() || c.isTimerRunning() || c.isUpdatePending();
}

// Messages have to be pumped, not just waited for, since JUCE delivers timer and async callbacks
// through the message loop. A load that stays busy past the limit gives false, which callers turn
// into a failed assertion.
bool finishes (ImageURLComponent& c)
{
    return pumpUntil ([&c] { return ! loading (c); }, 10000);
}

// Whether any pixel is mostly the given primary colour, as the wait animation draws it.
bool hasPixelsOf (juce::Component& c, juce::Colour colour)
{
    const auto snapshot = c.createComponentSnapshot (c.getLocalBounds());
    for (int y = 0; y < snapshot.getHeight(); ++y)
        for (int x = 0; x < snapshot.getWidth(); ++x)
        {
            const auto p = snapshot.getPixelAt (x, y);
            // Smooth edges blend the drawn colour with what lies under it, so each channel may be
            // off by up to 39. Against pure red (255, 0, 0), a pixel of (230, 20, 20) matches and
            // one of (200, 0, 0) does not.
            if (p.getAlpha() > 0 && std::abs (p.getRed() - colour.getRed()) < 40
                && std::abs (p.getGreen() - colour.getGreen()) < 40 && std::abs (p.getBlue() - colour.getBlue()) < 40)
                return true;
        }
    return false;
}

struct ImageURL : ::testing::Test
{
    juce::URL at (const juce::String& path) const { return juce::URL (server.getAddress() + path); }

    // The cache belongs to the process, not to the fixture, so images that nothing else holds are
    // dropped here to keep them from answering a later test's load.
    void TearDown() override { juce::ImageCache::releaseUnusedImages(); }

    // Declared before the component, so it is destroyed after it and still exists while the
    // component shuts down.
    LocalHttpServer server;
    ImageURLComponent component { "art", 1.0 };
};
} // namespace

TEST_F (ImageURL, ALoadedBitmapIsShownAndCachedUnderItsFullURL)
{
    server.queueReplies ({ okWith (pngBytes (filledImage (6, 3, juce::Colours::red))) });
    const auto url = at ("/art.png?size=small");

    component.setURL (url, "X-Art: yes");
    // No message has been pumped yet, so the timer must have been started inside setURL itself.
    EXPECT_TRUE (component.isTimerRunning());
    ASSERT_TRUE (finishes (component));

    EXPECT_EQ (component.getImage().getBounds(), juce::Rectangle<int> (0, 0, 6, 3));
    // Width over height: 6 / 3 = 2.
    EXPECT_FLOAT_EQ (component.getImageAspectRatio(), 2.0f);
    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "GET");
    EXPECT_EQ (requests[0].path, "/art.png?size=small");
    EXPECT_EQ (requests[0].headers["X-Art"], "yes");
    EXPECT_TRUE (juce::ImageCache::getFromHashCode (ImageURLComponent::cacheKeyFor (url)).isValid());
    // The query is part of the cache key. The same path without "?size=small" finds nothing, so
    // two variants of one picture cannot be mistaken for each other.
    EXPECT_TRUE (juce::ImageCache::getFromHashCode (ImageURLComponent::cacheKeyFor (at ("/art.png"))).isNull());
}

TEST_F (ImageURL, ACachedURLShowsAtOnceWithoutThreadOrTimer)
{
    const auto url = at ("/cached.png");
    const auto cached = filledImage (8, 2, juce::Colours::blue);
    juce::ImageCache::addImageToCache (cached, ImageURLComponent::cacheKeyFor (url));

    component.setURL (url, {});

    // Comparing juce::Image objects tests whether they share the same pixel data, so an
    // equal-looking copy would fail here.
    EXPECT_EQ (component.getImage(), cached);
    EXPECT_FALSE (component.isThreadRunning());
    EXPECT_FALSE (component.isTimerRunning());
    EXPECT_FLOAT_EQ (component.getImageAspectRatio(), 4.0f);
    EXPECT_TRUE (server.getRequests().empty());
}

TEST_F (ImageURL, SettingTheSameURLAgainStartsNoSecondLoad)
{
    server.answerWith (LocalHttpServer::Answer::holdUntilReleased);
    const auto url = at ("/held.png");

    component.setURL (url, {});
    // Waiting until the request has arrived makes sure the first load is truly in progress when
    // the same URL is set again.
    ASSERT_EQ (server.waitForRequests (1).size(), 1u);
    component.setURL (url, {});
    // The held request must be given an end, or the loader would never go idle. The answer carries
    // no picture, so a second load could not be satisfied from the cache and would show up as a
    // second request.
    server.answerWith (LocalHttpServer::Answer::status, 404);
    server.release();

    ASSERT_TRUE (finishes (component));
    EXPECT_EQ (server.getRequests().size(), 1u);
}

TEST_F (ImageURL, AURLChangedDuringALoadIsLoadedBeforeTheLoaderEnds)
{
    server.answerWith (LocalHttpServer::Answer::holdUntilReleased);
    component.setURL (at ("/first.png"), {});
    ASSERT_EQ (server.waitForRequests (1).size(), 1u);

    // The first request is still held at this point, so the change reaches a loader that is busy.
    // It has to notice the new URL when the first load ends and go round again.
    component.setURL (at ("/second.png"), {});
    server.queueReplies ({ okWith (pngBytes (filledImage (5, 1, juce::Colours::green))) });
    server.answerWith (LocalHttpServer::Answer::status, 404);
    server.release();

    ASSERT_TRUE (finishes (component));
    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[1].path, "/second.png");
    // The queued picture is the only one 5 pixels wide, so this width proves that the image shown
    // came from the second URL.
    EXPECT_EQ (component.getImage().getWidth(), 5);
}

TEST_F (ImageURL, AnSvgIsDrawnAtTheDisplayScale)
{
    struct Case
    {
        double scale;
        const char* path;
        int width, height;
    };
    // The drawing is 40 x 30, so scale 2.0 gives 80 x 60 and 1.5 gives 60 x 45. The last path has
    // a query after ".svg" and must still be drawn as an SVG. All paths differ, because a cached
    // result of another scale would hide the case under test.
    const Case cases[] = { { 2.0, "/art.svg", 80, 60 }, { 1.0, "/plain.svg", 40, 30 }, { 1.5, "/art.svg?v=2", 60, 45 } };
    const juce::String svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\" viewBox=\"0 0 40 30\">"
                             "<rect x=\"0\" y=\"0\" width=\"40\" height=\"30\" fill=\"#ff0000\"/></svg>";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.scale) + " " + c.path);
        server.queueReplies ({ okWith (svg) });
        ImageURLComponent scaled ("svg", c.scale);

        scaled.setURL (at (c.path), {});
        ASSERT_TRUE (finishes (scaled));

        const auto shown = scaled.getImage();
        EXPECT_EQ (shown.getWidth(), c.width);
        EXPECT_EQ (shown.getHeight(), c.height);
        // The red rectangle covers the whole view box, so the centre is red only if the drawing
        // was really rendered at this size.
        EXPECT_EQ (shown.getPixelAt (c.width / 2, c.height / 2), juce::Colours::red);
    }
}

TEST_F (ImageURL, AFailedLoadEndsWithNoImageAndNoWaitAnimation)
{
    struct Case
    {
        const char* what;
        LocalHttpServer::Answer how;
        int status;
        const char* body;
    };
    const Case cases[] = { { "no-reply", LocalHttpServer::Answer::closeWithoutReply, 200, "" },
                           { "not-found", LocalHttpServer::Answer::status, 404, "" },
                           { "not-an-image", LocalHttpServer::Answer::status, 200, "plain words" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A good picture is loaded first in every round. Without it, the null image expected below
        // could simply be the component's starting state.
        server.queueReplies ({ okWith (pngBytes (filledImage (2, 2, juce::Colours::blue))) });
        component.setURL (at (juce::String ("/before-") + c.what + ".png"), {});
        ASSERT_TRUE (finishes (component));
        ASSERT_TRUE (component.getImage().isValid());

        LocalHttpServer::Reply reply;
        reply.how = c.how;
        reply.statusCode = c.status;
        reply.body = c.body;
        server.queueReplies ({ reply });
        component.setURL (at (juce::String ("/broken-") + c.what + ".png"), {});
        ASSERT_TRUE (finishes (component));

        EXPECT_TRUE (component.getImage().isNull());
        // With no image there is no height to divide by, and the ratio is reported as 0.
        EXPECT_FLOAT_EQ (component.getImageAspectRatio(), 0.0f);
    }
}

TEST_F (ImageURL, ADamagedPngEndsWithNoImage)
{
    using namespace damaged_pictures;
    const auto good = pngBytes (filledImage (4, 4, juce::Colours::blue));
    const auto goodBytes = bytesOf (good.getData(), good.getSize());
    // The last case only declares a size of 1073741824 by 1073741824 while carrying the data of a
    // 4 x 4 picture, so the load must end without an image instead of trying to provide that many
    // pixels.
    const std::pair<const char*, Bytes> cases[] = { { "cut", cutInImageData (goodBytes) },
                                                    { "damaged", withDamagedImageData (goodBytes) },
                                                    { "huge", withDeclaredSize (goodBytes, 1u << 30, 1u << 30) } };
    for (const auto& [what, bytes] : cases)
    {
        SCOPED_TRACE (what);
        server.queueReplies ({ okWith (good) });
        component.setURL (at (juce::String ("/good-before-") + what + ".png"), {});
        ASSERT_TRUE (finishes (component));
        ASSERT_TRUE (component.getImage().isValid());

        server.queueReplies ({ okWith (juce::MemoryBlock (bytes.data(), bytes.size())) });
        component.setURL (at (juce::String ("/damaged-") + what + ".png"), {});
        ASSERT_TRUE (finishes (component));
        EXPECT_TRUE (component.getImage().isNull());
    }
}

TEST_F (ImageURL, OnlyWebURLsAreLoaded)
{
    quelbrane_testing::TempFolder folder;
    const auto file = folder.file ("art.png");
    const auto png = pngBytes (filledImage (3, 3, juce::Colours::red));
    // The file exists and holds a valid PNG, which leaves the kind of URL as the reason why
    // nothing is shown.
    ASSERT_TRUE (file.replaceWithData (png.getData(), png.getSize()));

    component.setURL (juce::URL (file), {});
    ASSERT_TRUE (finishes (component));

    EXPECT_TRUE (component.getImage().isNull());
}

TEST_F (ImageURL, TheWaitAnimationTurnsWhileLoadingInTheLabelTextColour)
{
    juce::LookAndFeel_V4 look;
    look.setColour (juce::Label::textColourId, juce::Colours::red);
    component.setLookAndFeel (&look);
    // An empty component would give a snapshot without pixels, so a size is needed before looking
    // for the animation.
    component.setSize (40, 40);
    server.answerWith (LocalHttpServer::Answer::holdUntilReleased);

    component.setURL (at ("/slow.png"), {});
    ASSERT_EQ (server.waitForRequests (1).size(), 1u);
    EXPECT_TRUE (hasPixelsOf (component, juce::Colours::red));

    server.answerWith (LocalHttpServer::Answer::status, 404);
    server.release();
    ASSERT_TRUE (finishes (component));
    EXPECT_FALSE (hasPixelsOf (component, juce::Colours::red));
    // The look-and-feel is local to this test while the component belongs to the fixture and lives
    // longer, so it must be detached before it goes out of scope.
    component.setLookAndFeel (nullptr);
}

TEST_F (ImageURL, ABrokenSvgKeepsThePreviousImageAndCachesNothing)
{
    server.queueReplies ({ okWith (pngBytes (filledImage (6, 2, juce::Colours::blue))), okWith ("<svg not closed") });
    component.setURL (at ("/first.png"), {});
    ASSERT_TRUE (finishes (component));

    const auto broken = at ("/broken.svg");
    component.setURL (broken, {});
    ASSERT_TRUE (finishes (component));

    EXPECT_EQ (server.getRequests().size(), 2u);
    // Unlike a failed request, which clears the image, an SVG that cannot be parsed leaves the
    // earlier 6 x 2 picture in place.
    EXPECT_EQ (component.getImage().getBounds(), juce::Rectangle<int> (0, 0, 6, 2));
    EXPECT_TRUE (juce::ImageCache::getFromHashCode (ImageURLComponent::cacheKeyFor (broken)).isNull());
}
