/*
 * Runs a track's media file through ImportAnalyser again and rewrites the row's artwork id from
 * the result. The pool job's runJob calls the static analyseTrack, which works on any caller's
 * thread too, and ignores its result, so only a direct caller learns of a failure.
 */
#include "packs/jobs/AnalyseTrackJob.h"

#include "database/core/Collection.h"
#include "database/rows/SampleTrack.h"
#include "packs/exchange/ImportAnalyser.h"
#include "packs/exchange/SampleImport.h"

namespace quelbrane_engine
{
AnalyseTrackJob::AnalyseTrackJob (std::int64_t id) : PackJob ("AnalyseTrackJob:" + juce::String (id)), trackId (id)
{
}

juce::ThreadPoolJob::JobStatus AnalyseTrackJob::runJob()
{
    samples::Collection::ScopedJobDatabase jobDatabase;
    analyseTrack (trackId);
    return jobHasFinished;
}

bool AnalyseTrackJob::analyseTrack (std::int64_t trackId)
{
    auto* db = samples::Collection::getInstance().getDatabase();
    auto item = db != nullptr ? db->getTrackItem (trackId) : nullptr;
    if (item == nullptr)
        return false;
    samples::SampleTrack track (item);
    const auto path = track.getFile();
    ImportAnalyser analyser (path, db->getEdition().video);
    // Leaving before the setters keeps the old artwork id when the file cannot be analysed.
    if (! analyser.analyse())
        return false;

    switch (analyser.getMediaType())
    {
        case samples::SampleTrack::videoMedia:
        case samples::SampleTrack::liveMedia:
        case samples::SampleTrack::pictureMedia:
        case samples::SampleTrack::generatorMedia:
            track.setArtworkId (storeArtworkImage (analyser.getPreviewImage(), path), false);
            break;
        // An empty id detaches artwork that an earlier analysis had given the row.
        default:
            track.setArtworkId ({}, false);
            break;
    }
    return track.saveNow();
}

bool startAnalyseTrackJob (std::int64_t trackId)
{
    return PackJobPool::addToCurrent (new AnalyseTrackJob (trackId));
}
} // namespace quelbrane_engine
