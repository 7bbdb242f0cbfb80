/*
 * Runs the picture loader against a local HTTP server and checks what it shows, whether it still
 * waits, and what was requested. A load has two stages: a thread reads the answer, then the
 * message thread takes over the picture. Tests therefore choose between waiting for the thread to
 * end, which delivers nothing, and pumping messages, which does. Answers that were read end the
 * spinner even when unusable; an address that gave no answer leaves it turning.
 */
#include "online/ui/AccentLookAndFeel.h"
#include "online/ui/ImageURLComponent.h"
#include "online/ui/tests/UiTestSupport.h"
#include "testing/LocalHttpServer.h"
#include "testing/MessagePump.h"

namespace image_url_component_tests
{
using online_ui_testing::near;
using quelbrane_testing::LocalHttpServer;

const juce::Colour pictureColour (0xffd03020);

/** A small PNG of one colour, as a service answers for an artwork. */
juce::MemoryBlock pngBytes (int width = 4, int height = 3)
{
    juce::Image picture (juce::Image::ARGB, width, height, false);
    picture.clear (picture.getBounds(), pictureColour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (picture, out);
    return out.getMemoryBlock();
}

LocalHttpServer::Reply answerOf (const juce::MemoryBlock& bytes)
{
    LocalHttpServer::Reply reply;
    reply.bytes = bytes;
    return reply;
}

juce::MemoryBlock jpegBytes()
{
    juce::Image picture (juce::Image::RGB, 16, 16, false);
    picture.clear (picture.getBounds(), pictureColour);
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat().writeImageToStream (picture, out);
    return out.getMemoryBlock();
}

// Taken by value, so shortening it leaves the caller's block whole.
juce::MemoryBlock cut (juce::MemoryBlock bytes, size_t size)
{
    bytes.setSize (size);
    return bytes;
}

/** A PNG header that declares a picture far larger than any artwork. */
juce::MemoryBlock hugePngHeader()
{
    auto bytes = pngBytes();
    // The IHDR width, big-endian at offset 16; its checksum no longer matches either.
    auto* raw = static_cast<juce::uint8*> (bytes.getData());
    // Offset 16 follows the 8-byte signature and the chunk's 4-byte length and 4-byte name. The
    // bytes 00 01 00 00 make a width of 65536.
    raw[16] = 0x00; raw[17] = 0x01; raw[18] = 0x00; raw[19] = 0x00;
    return bytes;
}

juce::MemoryBlock paddedTo (juce::MemoryBlock bytes, size_t size)
{
    // The added bytes are zeros after the picture's end, so the picture itself stays decodable.
    bytes.setSize (size, true);
    return bytes;
}

class ImageURLComponentTest : public ::testing::Test
{
protected:
    // A size of 40 x 30 has the same shape as the 4 x 3 picture, and pixel (20, 15) is its middle.
    void SetUp() override { component->setSize (40, 30); }

    /** Waits until the loading thread has ended and what it posted was delivered. */
    bool loadingEnded()
    {
        // The thread must end first: flushing earlier could miss a message it posts later.
        return quelbrane_testing::waitUntil ([this] { return ! component->isThreadRunning(); })
               && quelbrane_testing::flushPostedMessages();
    }

    juce::URL at (const juce::String& path) const { return juce::URL (server.getAddress() + path); }

    juce::Image snapshot (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), false); }

    LocalHttpServer server;
    // Declared after the server and so destroyed before it: the loading thread is stopped while
    // the server still exists.
    core::Ref<remote_media::ImageURLComponent> component { new remote_media::ImageURLComponent ("artwork") };
};

TEST_F (ImageURLComponentTest, AnEmptyAddressStartsNothing)
{
    component->setURL (juce::URL(), "X-Test: 1");
    EXPECT_FALSE (component->isThreadRunning());
    EXPECT_FALSE (component->isWaiting());
    EXPECT_TRUE (server.getRequests().empty());
}

TEST_F (ImageURLComponentTest, APictureAnswerIsShownAndEndsTheSpinner)
{
    server.queueReplies ({ answerOf (pngBytes()) });
    component->setURL (at ("/art.png"), "X-Test: 1");
    EXPECT_TRUE (component->isWaiting());
    EXPECT_EQ (component->getURL(), at ("/art.png"));

    // The picture arrives through the message thread, so the test has to pump messages while it
    // waits.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return ! component->isWaiting(); }));
    const auto shown = component->getImage();
    ASSERT_TRUE (shown.isValid());
    EXPECT_EQ (shown.getWidth(), 4);
    EXPECT_EQ (shown.getHeight(), 3);
    EXPECT_TRUE (near (snapshot (*component).getPixelAt (20, 15), pictureColour));

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "GET");
    EXPECT_EQ (requests[0].pathOnly(), "/art.png");
    EXPECT_EQ (requests[0].headers.getValue ("X-Test", {}), "1");
}

struct AnswerCase
{
    const char* what;
    // A function, so each answer is built when its case runs and the two bodies of about 16 MiB
    // aren't held in the table.
    std::function<LocalHttpServer::Reply()> reply;
    bool shown;
};

TEST_F (ImageURLComponentTest, AnswersThatAreNoPictureOrTooLongShowNothingAndEndTheSpinner)
{
    // The cap is 16 x 1024 x 1024 = 16777216 bytes and is itself allowed; one byte more is refused
    // although the picture inside is the same.
    const auto cap = (size_t) remote_media::ImageURLComponent::maximumPictureBytes;
    const std::vector<AnswerCase> cases {
        { "text", [] { return LocalHttpServer::Reply::status (200, "no picture here"); }, false },
        { "error page", [] { return LocalHttpServer::Reply::status (404, "<html>missing</html>"); }, false },
        { "empty", [] { return LocalHttpServer::Reply::status (200, {}); }, false },
        { "truncated png", [] { auto png = pngBytes(); return answerOf (cut (png, png.getSize() / 2)); }, false },
        { "png signature only", [] { return answerOf (cut (pngBytes(), 8)); }, false },
        { "png of a huge size", [] { return answerOf (hugePngHeader()); }, false },
        { "jpeg", [] { return answerOf (jpegBytes()); }, true },
        { "truncated jpeg", [] { auto jpeg = jpegBytes(); return answerOf (cut (jpeg, jpeg.getSize() / 2)); }, false },
        { "png at the cap", [cap] { return answerOf (paddedTo (pngBytes(), cap)); }, true },
        { "png over the cap", [cap] { return answerOf (paddedTo (pngBytes(), cap + 1)); }, false },
    };
    for (const auto& c : cases)
    {
        // A new component for each case, so that a picture shown earlier can't pass for this
        // one's.
        core::Ref<remote_media::ImageURLComponent> picture (new remote_media::ImageURLComponent ("artwork"));
        picture->setSize (40, 30);
        server.queueReplies ({ c.reply() });
        picture->setURL (at ("/art"), {});
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&picture] { return ! picture->isWaiting(); }, 20000)) << c.what;
        EXPECT_EQ (picture->getImage().isValid(), c.shown) << c.what;
        if (! c.shown)
        {
            // A transparent middle means neither a picture nor the spinner's white background was
            // painted.
            EXPECT_EQ (snapshot (*picture).getPixelAt (20, 15).getAlpha(), 0) << c.what;
        }
    }
}

TEST_F (ImageURLComponentTest, AnAddressThatDoesNotOpenLeavesTheSpinnerTurning)
{
    server.answerWith (LocalHttpServer::Answer::closeWithoutReply);
    component->setURL (at ("/art.png"), {});
    ASSERT_TRUE (loadingEnded());
    EXPECT_EQ (server.getRequests().size(), 1u);
    // Unlike the 404 page above, a connection closed without a reply counts as no answer, so the
    // wait goes on.
    EXPECT_TRUE (component->isWaiting());
    EXPECT_FALSE (component->getImage().isValid());

    // The spinner is drawn over white in the editors' text colour.
    remote_media::AccentLookAndFeel look (juce::Colours::orange);
    component->setLookAndFeel (&look);
    const auto picture = snapshot (*component);
    // The component outlives the local look, so it must be detached before the look is destroyed.
    component->setLookAndFeel (nullptr);
    EXPECT_TRUE (near (picture.getPixelAt (0, 0), juce::Colours::white));
    bool spinnerDrawn = false;
    for (int y = 0; y < 30 && ! spinnerDrawn; ++y)
        for (int x = 0; x < 40 && ! spinnerDrawn; ++x)
            spinnerDrawn = picture.getPixelAt (x, y).getBrightness() < 0.9f;
    EXPECT_TRUE (spinnerDrawn);
}

TEST_F (ImageURLComponentTest, AddressesThatMayNotBeRequestedAreNeverFetched)
{
    for (const juce::String address : { "http://192.0.2.1/art.png", "ftp://127.0.0.1/art.png", "file:///etc/passwd" })
    {
        core::Ref<remote_media::ImageURLComponent> picture (new remote_media::ImageURLComponent ("artwork"));
        picture->setURL (juce::URL (address), {});
        // The thread ends by itself with no answer read, which leaves the same state as an address
        // that didn't open.
        ASSERT_TRUE (quelbrane_testing::waitUntil ([&picture] { return ! picture->isThreadRunning(); })) << address;
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
        EXPECT_TRUE (picture->isWaiting()) << address;
        EXPECT_FALSE (picture->getImage().isValid()) << address;
    }
}

TEST_F (ImageURLComponentTest, DestructionStopsALoadThatIsStillReading)
{
    server.answerWith (LocalHttpServer::Answer::endlessBody);
    component->setURL (at ("/endless"), {});
    // Makes sure the load is under way; otherwise the release below might come before the thread
    // had opened the address.
    server.waitForRequests (1);
    // Drops the last reference, so the destructor runs here and has to stop the reading of a body
    // that never ends.
    component = nullptr;
    // Nothing posted by the stopped thread may reach the deleted component.
    EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
}

TEST_F (ImageURLComponentTest, DestructionCancelsAPictureNotYetDelivered)
{
    server.queueReplies ({ answerOf (pngBytes()) });
    component->setURL (at ("/art.png"), {});
    // The thread posts its picture; the message thread has not delivered it yet.
    ASSERT_TRUE (quelbrane_testing::waitUntil ([this] { return ! component->isThreadRunning(); }));
    // A delivery is still pending here; the destructor must cancel it, or the flush would call
    // into a deleted object.
    component = nullptr;
    EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
}

TEST_F (ImageURLComponentTest, AnotherAddressIsLoadedOnceTheFirstLoadEnded)
{
    server.queueReplies ({ LocalHttpServer::Reply::status (200, "none"), answerOf (pngBytes (6, 6)) });
    component->setURL (at ("/first"), {});
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return ! component->isWaiting(); }));
    // The spinner ends through a message that can arrive before the thread has returned, and
    // starting a thread that still runs does nothing.
    ASSERT_TRUE (quelbrane_testing::waitUntil ([this] { return ! component->isThreadRunning(); }));
    component->setURL (at ("/second"), {});
    EXPECT_TRUE (component->isWaiting());
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return ! component->isWaiting(); }));
    // Width 6 belongs to the second answer; the first was text.
    EXPECT_EQ (component->getImage().getWidth(), 6);
}

TEST_F (ImageURLComponentTest, TheDecoratorShowsTheSharedPictureAtItsOwnBounds)
{
    remote_media::ImageURLComponentDecorator decorator (component);
    EXPECT_EQ (&decorator.getShared(), component.get());
    decorator.setBounds (7, 9, 60, 40);
    EXPECT_EQ (component->getBounds(), juce::Rectangle<int> (7, 9, 60, 40));

    server.queueReplies ({ answerOf (pngBytes (6, 4)) });
    decorator.setURL (at ("/art.png"), "X-Test: 2");
    EXPECT_EQ (component->getURL(), at ("/art.png"));
    EXPECT_TRUE (component->isWaiting());
    // The corner is white from the spinner's background; later the middle (30, 20) shows the 6 x 4
    // picture, scaled up to 60 x 40.
    EXPECT_TRUE (near (snapshot (decorator).getPixelAt (0, 0), juce::Colours::white));

    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return ! component->isWaiting(); }));
    EXPECT_TRUE (near (snapshot (decorator).getPixelAt (30, 20), pictureColour));
    EXPECT_EQ (server.getRequests().at (0).headers.getValue ("X-Test", {}), "2");
}
} // namespace image_url_component_tests
