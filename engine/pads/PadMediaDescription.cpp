// The description of the pad's media kept in its track row (name, key, instrument, sample
// type, video category, artwork), the drum pad's mixer channel kept in its pad row, the
// recorded track, and the outputs that show them.

#include "engine/pads/Pad.h"

#include "database/core/Collection.h"
#include "database/rows/LookupRows.h"
#include "database/rows/SamplePad.h"
#include "database/rows/SampleTrack.h"
#include "engine/pads/PadSession.h"

#include <algorithm>

namespace quelbrane_engine
{
void Pad::repostString (int number, const juce::String& text)
{
    {
        const std::lock_guard<std::mutex> guard (cachedStringsLock);
        cachedStrings[static_cast<std::uint16_t> (number)] = text;
    }
    sendOutputValue (number, control::ControlValue::string (text));
}

void Pad::postMediaDescription()
{
    juce::String resolution;
    juce::String category;
    juce::String artwork;
    juce::String artworkThumb;
    std::int32_t categoryId = 0;
    if (trackRow != nullptr)
    {
        const int width = trackRow->getVideoWidth();
        const int height = trackRow->getVideoHeight();
        resolution = width < 0 || height < 0 ? juce::String ("~") : juce::String (width) + "x" + juce::String (height);
        categoryId = static_cast<std::int32_t> (trackRow->getVideoCategoryId());
        category = trackRow->getVideoCategoryName();
        artwork = trackRow->getArtworkFile (false);
        artworkThumb = trackRow->getArtworkFile (true);
    }
    mediaVideoCategoryId.store (categoryId);
    sendOutputValue (mediaVideoCategoryIdControl, control::ControlValue::integer (categoryId));
    postString (mediaVideoResolutionControl, resolution);
    postString (mediaVideoCategoryControl, category);
    postString (artworkThumbPathControl, artworkThumb);
    postString (artworkPathControl, artwork);
}

void Pad::setMediaName (const juce::String& name)
{
    if (! isOnMessageThread())
        return callOnMessageThread ([this, name] { setMediaName (name); });
    if (trackRow != nullptr)
        trackRow->setName (name, getPersist());
    postString (mediaNameControl, trackRow != nullptr ? trackRow->getName() : juce::String());
}

void Pad::setMediaKey (const juce::String& keyName)
{
    if (! isOnMessageThread())
        return callOnMessageThread ([this, keyName] { setMediaKey (keyName); });
    auto* collection = samples::Collection::getInstanceWithoutCreating();
    if (trackRow != nullptr && collection != nullptr)
    {
        // Only the keys the table is seeded with: a lookup by a name it does not hold would
        // add a row for any text a control sends.
        bool known = keyName.isEmpty();
        for (int i = 0; i < samples::SampleKey::keyCount && ! known; ++i)
            known = samples::SampleKey::getKeyName (i) == keyName;
        if (known)
        {
            const auto keyId = keyName.isEmpty() ? std::int64_t { -1 } : collection->getKeyId (keyName);
            if (keyName.isEmpty() || keyId >= 0)
                trackRow->setKeyId (keyId, getPersist());
        }
    }
    // A refused name is answered with the stored one, which the cache would otherwise hold back.
    repostString (mediaKeyControl, trackRow != nullptr ? trackRow->getKeyName() : juce::String());
}

void Pad::setMediaInstrumentId (std::int32_t id)
{
    if (! isOnMessageThread())
        return callOnMessageThread ([this, id] { setMediaInstrumentId (id); });
    auto* described = trackRow != nullptr ? trackRow.get() : substituteRow.get();
    if (described != nullptr)
    {
        described->setInstrumentId (id, getPersist());
        mediaInstrumentId.store (static_cast<std::int32_t> (described->getInstrumentId()));
        postString (mediaInstrumentControl, described->getInstrumentName());
    }
    sendOutputValue (mediaInstrumentIdControl, control::ControlValue::integer (mediaInstrumentId.load()));
}

void Pad::setMediaSampleTypeId (std::int32_t id)
{
    if (! isOnMessageThread())
        return callOnMessageThread ([this, id] { setMediaSampleTypeId (id); });
    auto* described = trackRow != nullptr ? trackRow.get() : substituteRow.get();
    if (described != nullptr)
    {
        described->setTypeId (id, getPersist());
        mediaSampleTypeId.store (static_cast<std::int32_t> (described->getTypeId()));
    }
    sendOutputValue (mediaSampleTypeIdControl, control::ControlValue::integer (mediaSampleTypeId.load()));
}

void Pad::setMediaVideoCategoryId (std::int32_t id)
{
    if (! isOnMessageThread())
        return callOnMessageThread ([this, id] { setMediaVideoCategoryId (id); });
    if (auto* described = trackRow != nullptr ? trackRow.get() : substituteRow.get())
        if (described->setVideoCategoryId (id, getPersist()))
            callListeners (3, 0.0);
    postMediaDescription();
}

void Pad::setArtworkPath (const juce::File& imageFile)
{
    jassert (isOnMessageThread());
    if (trackRow != nullptr && imageFile.existsAsFile())
        trackRow->setArtworkFromImage (imageFile, getPersist());
    postMediaDescription();
}

void Pad::setArtworkPathFromControl (const juce::String& path)
{
    juce::ignoreUnused (path);
    // A control carries no origin: an image path from the control chain is never read.
    repostString (artworkPathControl, getCachedString (artworkPathControl));
}

void Pad::setDrumMixerChannel (std::int32_t channel)
{
    if (! isOnMessageThread())
        return callOnMessageThread ([this, channel] { setDrumMixerChannel (channel); });
    const int count = drumChannelCount();
    if (kind != drumPad || count <= 0)
        return;
    // The grid routes the pad's processor from its next block (it queues nothing when the
    // pad sounds there already) and answers the channel it chose: the pad keeps and posts
    // that one, which the loaded pack's column count may have bounded further.
    const int assigned = session.assignDrumPad (*this, std::clamp<int> (channel, 0, count - 1));
    if (padRow != nullptr && padRow->setMixerChannel (assigned, false) && getPersist())
        padRow->saveNow();
    if (mixerChannel.exchange (assigned) == assigned)
        return;
    sendOutputValue (colorIdControl, control::ControlValue::integer (getColumnColorId()));
    sendOutputValue (mixerChannelControl, control::ControlValue::integer (assigned));
    sendOutputValue (padColorStateControl, control::ControlValue::integer (getPadColorState()));
}

void Pad::reloadMedia()
{
    if (! isOnMessageThread())
        return callOnMessageThread ([this] { reloadMedia(); });
    if (mediaPath.isEmpty() && audioSubstitutePath.isEmpty())
        return;
    for (int slot : { 2, 1, 3, 4 })
        callListeners (slot, slot == 1 && playing.load() ? 1.0 : 0.0);
}

std::int64_t Pad::insertRecordedTrack()
{
    jassert (isOnMessageThread());
    auto* database = getPadDatabase();
    auto* description = recordingDescription.getDynamicObject();
    if (database == nullptr || description == nullptr)
        return -1;
    return database->insertOrFail (samples::SampleTrack::tableName, description->getProperties());
}

juce::String Pad::getMediaName() const
{
    if (substituteRow != nullptr)
        return substituteRow->getFile();
    if (trackRow != nullptr)
        return trackRow->getFile();
    return mediaPath;
}

juce::String Pad::getTrackName() const
{
    return trackRow != nullptr ? trackRow->getFile() : juce::String();
}
} // namespace quelbrane_engine
