#pragma once

#include "database/core/Collection.h"
#include "database/tests/CollectionTestSupport.h"
#include "engine/pads/PreviewPad.h"
#include "engine/pads/tests/PadLoadWait.h"
#include "engine/session/tests/SessionTestRig.h"
#include "framework/program/Program.h"
#include "online/Service.h"
#include "online/ServiceManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace record_details_testing
{
/** What one fake service was handed to upload. */
struct Upload
{
    juce::String service;
    remote_media::UploadDetails details;
};

/** Every upload the fake services were handed since the last clear. Message thread. */
inline std::vector<Upload>& uploads()
{
    static std::vector<Upload> received;
    return received;
}

/** The service kinds the panel shares to, with the names their services answer. */
inline const std::vector<std::pair<juce::String, juce::String>>& sharedKinds()
{
    static const std::vector<std::pair<juce::String, juce::String>> kinds {
        { "SOUNDCLOUD", "SoundCloud" }, { "YOUTUBE", "Youtube" }, { "DAILYMOTION", "Dailymotion" }
    };
    return kinds;
}

/** A service that keeps the details it is handed and starts nothing (so no form or
    progress window shows). Its extensions come from "<KIND>_TEST_EXTENSIONS". */
template <int kindIndex>
class CapturingService : public remote_media::Service
{
public:
    explicit CapturingService (const juce::StringPairArray& settings)
    {
        const auto& [kind, serviceName] = sharedKinds()[(size_t) kindIndex];
        name = serviceName;
        supportedExtensions.addTokens (settings.getValue (kind + "_TEST_EXTENSIONS", ""), ";", "");
    }

    juce::String getName() override { return name; }
    bool canBrowse() override { return false; }
    bool canUpload() override { return true; }
    bool login (bool, bool) override { return true; }
    remote_media::UploadResult startUpload (const remote_media::UploadDetails& details) override
    {
        uploads().push_back ({ name, details });
        return remote_media::UploadResult (false);
    }

private:
    juce::String name;
};

/** The process-wide service manager with the three capturing services, each taking the
    extensions given ("wav;ogg"), for the fixture's lifetime. */
class ScopedCapturingServices
{
public:
    explicit ScopedCapturingServices (const std::map<juce::String, juce::String>& extensionsByKind)
    {
        remote_media::shutdownServices();
        remote_media::ServiceManager::setPluginFactory ("SOUNDCLOUD", remote_media::makePluginFactory<CapturingService<0>>());
        remote_media::ServiceManager::setPluginFactory ("YOUTUBE", remote_media::makePluginFactory<CapturingService<1>>());
        remote_media::ServiceManager::setPluginFactory ("DAILYMOTION", remote_media::makePluginFactory<CapturingService<2>>());
        juce::StringPairArray table;
        for (const auto& [kind, name] : sharedKinds())
        {
            table.set (kind + "_ENABLED", "true");
            const auto found = extensionsByKind.find (kind);
            table.set (kind + "_TEST_EXTENSIONS", found != extensionsByKind.end() ? found->second : juce::String ("wav"));
        }
        remote_media::ServiceManager::createInstance (table);
        uploads().clear();
    }

    ~ScopedCapturingServices()
    {
        remote_media::shutdownServices();
        for (const auto& kind : remote_media::ServiceManager::getServiceKinds())
            remote_media::ServiceManager::setPluginFactory (kind, nullptr);
        uploads().clear();
    }

    ScopedCapturingServices (const ScopedCapturingServices&) = delete;
    ScopedCapturingServices& operator= (const ScopedCapturingServices&) = delete;
};

/** The program object, for its company name and name. */
class NamedProgram final : public program::Program
{
public:
    NamedProgram()
        : Program ("Quelbrane", "Tarnweld", "com.tarnweld.quelbrane.test", {}, program::Version (3, 2, 1, {}), juce::URL(), juce::URL())
    {
    }
    int runWithOptions (trelm::Properties&, trelm::Values&) override { return 0; }
};

/** A session with the program's preview pad (the collection's database on its temporary
    folder), the program object and the capturing services. */
class RecordDetailsFixture
{
public:
    explicit RecordDetailsFixture (bool videoEdition, const std::map<juce::String, juce::String>& extensions = {})
        : rig (videoEdition ? session_rig::videoEdition (false) : session_rig::standardSwitches(), withRealParts()),
          services (extensions)
    {
    }

    static session_rig::SessionTestRig::Options withRealParts()
    {
        session_rig::SessionTestRig::Options options;
        options.realParts = true;
        return options;
    }

    samples::Database& db() { return *samples::Collection::getInstance().getDatabase(); }

    quelbrane_engine::PreviewPad& previewPad()
    {
        return *dynamic_cast<quelbrane_engine::PreviewPad*> (rig.session->getPreviewPadPart());
    }

    /** A recording row (name, description, bpm 120, the duration, the date, the file's size
        and path) of a WAV of that length written into the temporary folder. */
    int64_t addRecording (const juce::String& name, double seconds, const juce::String& fileName = "take.wav")
    {
        const auto file = rig.writeWav (fileName, seconds, 0.2f);
        return addRow (name, file.getFullPathName(), seconds * 1000.0, file.getSize());
    }

    int64_t addRow (const juce::String& name, const juce::String& path, double durationMs, int64_t size)
    {
        return db().insertOrFail ("sessionRecordings",
                                  { { "name", name },
                                    { "description", "Late set" },
                                    { "bpm", 120.0 },
                                    { "duration", durationMs },
                                    { "dateAdded", (juce::int64) recordedAt().toMilliseconds() / 1000 },
                                    { "size", (juce::int64) size },
                                    { "filePath", path } });
    }

    /** 21 Dec 2026, 18:07:09 local time. */
    static juce::Time recordedAt() { return juce::Time (2026, 11, 21, 18, 7, 9, 0, true); }

    juce::String queryValue (const juce::String& sql) { return collection_testing::queryValue (db(), sql); }

    NamedProgram program;
    session_rig::SessionTestRig rig;
    ScopedCapturingServices services;
};
} // namespace record_details_testing
