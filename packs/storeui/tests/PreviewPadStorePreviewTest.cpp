/*
 * Checks the preview player against a real session's preview pad instead of a fake. The fixture
 * builds a session rig with real parts, forSession() then finds that session without being handed
 * it, and the tests load a local file or a served one and compare what the player reports with the
 * state of the pad itself. Loading and playing finish asynchronously, so the tests wait for the
 * pad and pump messages before they check. The last test destroys the session first.
 */
#include "packs/storeui/PreviewPadStorePreview.h"

#include "engine/pads/tests/PadLoadWait.h"
#include "engine/session/tests/SessionTestRig.h"
#include "audio_engine/tests/WebMediaTestServer.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
/** What the player told, in order. */
class PreviewEvents final : public quelbrane_engine::StorePreview::Listener
{
public:
    void previewPlayingChanged (quelbrane_engine::StorePreview&, bool playing) override { events.add (playing ? "playing" : "stopped"); }
    // Positions stay out of the event list, so their number cannot disturb the checks on order.
    // The starting value -1 lies outside 0..1 and means that none was told.
    void previewPositionChanged (quelbrane_engine::StorePreview&, double position) override { lastPosition = position; }
    void previewLoadingChanged (quelbrane_engine::StorePreview&, bool loading) override { events.add (loading ? "loading" : "loaded"); }
    juce::StringArray events;
    double lastPosition = -1.0;
};

class PreviewPadStorePreviewTest : public ::testing::Test
{
protected:
    PreviewPadStorePreviewTest() : rig (std::make_unique<session_rig::SessionTestRig> (session_rig::standardSwitches(), withRealParts())) {}

    static session_rig::SessionTestRig::Options withRealParts()
    {
        session_rig::SessionTestRig::Options options;
        options.realParts = true;
        return options;
    }

    // Null when the session's part is not a PreviewPad. It reads through rig, so it must not be
    // called after rig.reset().
    quelbrane_engine::PreviewPad* pad() const { return dynamic_cast<quelbrane_engine::PreviewPad*> (rig->session->getPreviewPadPart()); }

    std::unique_ptr<session_rig::SessionTestRig> rig;
};

TEST_F (PreviewPadStorePreviewTest, APreviewLoadsIntoTheSessionsPreviewPadAndPlaysOnceLoaded)
{
    auto preview = quelbrane_engine::PreviewPadStorePreview::forSession();
    ASSERT_NE (preview, nullptr);
    ASSERT_NE (pad(), nullptr);
    rig->prepare();
    PreviewEvents heard;
    preview->addListener (&heard);

    const auto file = rig->writeWav ("preview.wav", 0.5, 0.3f);
    preview->loadAndPlay (file.getFullPathName());
    ASSERT_TRUE (pad_load_wait::waitForPadLoad (*pad()));
    EXPECT_EQ (preview->getMediaPath(), file.getFullPathName());
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return pad()->getFreePlay(); })) << "played once loaded";
    EXPECT_TRUE (heard.events.contains ("loading"));
    EXPECT_TRUE (heard.events.contains ("loaded"));
    // indexOf gives -1 for a missing text, which would pass as smaller, so both events are first
    // checked to be present.
    EXPECT_LT (heard.events.indexOf ("loading"), heard.events.indexOf ("loaded"));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return heard.events.contains ("playing"); }));
    EXPECT_TRUE (preview->isPlaying());

    preview->setPlaying (false);
    EXPECT_FALSE (pad()->getFreePlay());
    // Locals are destroyed in reverse order, so heard goes before preview, which would be left
    // with a dangling listener.
    preview->removeListener (&heard);
}

TEST_F (PreviewPadStorePreviewTest, ACataloguePreviewAddressLoadsFromTheServer)
{
    auto preview = quelbrane_engine::PreviewPadStorePreview::forSession();
    ASSERT_NE (preview, nullptr);
    rig->prepare();
    web_media_test::WebMediaTestServer server;
    // As a row asks for it: the catalogue's address with the product id in the query.
    const juce::String path = "/deep.wav?productID=com.tarnweld.quelbrane.deep";
    // The file is registered under the path with its query, the same string the address is made
    // from.
    server.serveFile (path, rig->writeWav ("served.wav", 0.5, 0.3f));
    const auto address = server.address (path);
    preview->loadAndPlay (address);
    ASSERT_TRUE (pad_load_wait::waitForPadLoad (*pad()));
    EXPECT_EQ (preview->getMediaPath(), address);
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return pad()->getFreePlay(); }));
}

TEST_F (PreviewPadStorePreviewTest, ASessionWithoutThePadLeavesThePlayerInert)
{
    auto preview = quelbrane_engine::PreviewPadStorePreview::forSession();
    ASSERT_NE (preview, nullptr);
    // The session (and its preview pad) goes first, as at the program's end.
    rig.reset();
    EXPECT_EQ (preview->getMediaPath(), "");
    EXPECT_FALSE (preview->isPlaying());
    EXPECT_DOUBLE_EQ (preview->getMediaProgress(), 0.0);
    // Nothing is asserted on these two calls: they have to return quietly with no pad behind them.
    preview->loadAndPlay ("/nowhere.wav");
    preview->setPlaying (true);
    preview.reset();
    EXPECT_EQ (quelbrane_engine::PreviewPadStorePreview::forSession(), nullptr);
}
} // namespace
