#pragma once

#include "packs/jobs/PackJobPool.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace quelbrane_engine
{
/** Analyses a track's file again to give it its artwork: a video, live input, picture or
    generator gets the analyser's picture as its artwork (written over the old one), any
    other kind an empty artwork id. A track that is gone or a file the analyser cannot
    read changes nothing. The row is saved at once. Named "AnalyseTrackJob:" and the id.

        startAnalyseTrackJob (trackId);

    Threads: made on any thread, run and deleted on a pool thread. */
class AnalyseTrackJob final : public PackJob
{
public:
    explicit AnalyseTrackJob (std::int64_t trackId);

    JobStatus runJob() override;

    /** The job's work on the caller's thread; true when the row was changed and saved. */
    static bool analyseTrack (std::int64_t trackId);

private:
    const std::int64_t trackId;

    JUCE_DECLARE_NON_COPYABLE (AnalyseTrackJob)
};

/** Adds an analysis of the track to the collection's pool; false when there is no pool.
    Any thread. */
bool startAnalyseTrackJob (std::int64_t trackId);
} // namespace quelbrane_engine
