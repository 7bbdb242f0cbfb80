// Samples imported beside a session of the video edition: a picture or video sample without
// an artwork of its own gets the preview picture the session's video object gives.

#include "database/core/Collection.h"
#include "engine/session/tests/SessionTestRig.h"
#include "packs/exchange/ImportContext.h"
#include "packs/exchange/SampleImport.h"

#include <gtest/gtest.h>

namespace sample_import_session_test
{
using quelbrane_engine::ImportContext;

struct PreviewArtworkCase
{
    const char* mediaName;
    bool described; // through a sample description, or as a bare media file
    int mediaType;
};

TEST (SampleImportSession, PicturesAndVideosWithoutArtworkTakeTheVideoObjectsPreview)
{
    session_rig::SessionTestRig rig (session_rig::videoEdition (false));
    auto& collection = samples::Collection::getInstance();
    if (collection.getDatabase() == nullptr)
        collection.openOrRecover();
    auto* db = collection.getDatabase();
    ASSERT_NE (nullptr, db);
    ASSERT_TRUE (db->getEdition().video);
    rig.parts.video->previewPicture = juce::Image (juce::Image::RGB, 400, 300, true);

    const PreviewArtworkCase cases[] {
        { "photo.png", true, 4 },
        { "clip.mp4", true, 2 },
        { "still.jpg", false, 4 },
        { "movie.mp4", false, 2 },
    };
    const auto samples = rig.temp.file ("Pack").getChildFile ("samples");
    ASSERT_TRUE (samples.createDirectory());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mediaName);
        const auto media = samples.getChildFile (c.mediaName);
        // Not readable as audio: only the name and the video object say what it is.
        ASSERT_TRUE (media.replaceWithText ("no media here"));
        ImportContext context;
        std::int64_t id = -1;
        if (c.described)
        {
            auto* object = new juce::DynamicObject();
            object->setProperty ("name", c.mediaName);
            object->setProperty ("attack", 0.0);
            const auto description = samples.getChildFile (media.getFileNameWithoutExtension() + ".json");
            id = quelbrane_engine::importSampleDescription (context, juce::var (object), description, 4);
        }
        else
            id = quelbrane_engine::importMediaFile (context, media);
        ASSERT_NE (-1, id);

        auto item = db->getTrackItem (id);
        ASSERT_NE (nullptr, item);
        EXPECT_EQ (c.mediaType, static_cast<int> (item->getValue ("mediaTypeId")));
        const auto artworkId = item->getValue ("artworkId").toString();
        ASSERT_TRUE (artworkId.isNotEmpty());
        const auto artworks = samples::SampleTrack::getArtworksFolder();
        const auto thumbnail = juce::ImageFileFormat::loadFrom (artworks.getChildFile (artworkId + "_thumb.png"));
        EXPECT_EQ (400, juce::ImageFileFormat::loadFrom (artworks.getChildFile (artworkId + ".png")).getWidth());
        EXPECT_EQ (200, thumbnail.getWidth());
        EXPECT_EQ (150, thumbnail.getHeight());
    }
}
} // namespace sample_import_session_test
