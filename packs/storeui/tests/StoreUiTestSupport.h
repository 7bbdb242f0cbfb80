#pragma once

#include "packs/storeui/StorePreview.h"
#include "packs/store/Store.h"
#include "packs/store/StoreSettings.h"

#include "database/tests/SampleRowsFixture.h"
#include "testing/LocalHttpServer.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace storeui_testing
{
/** A preview player the test drives: it holds what it was told and reports what the test says. */
class FakePreview final : public quelbrane_engine::StorePreview
{
public:
    juce::String getMediaPath() const override { return media; }
    bool isPlaying() const override { return playing; }
    double getMediaProgress() const override { return progress; }
    void setPlaying (bool play) override
    {
        playCalls.push_back (play);
        playing = play;
        tellPlaying (play);
    }
    void loadAndPlay (const juce::String& address) override
    {
        loads.add (address);
        media = address;
        progress = 0.0;
        playing = true;
        tellPlaying (true);
    }

    void reportPlaying (bool play) { playing = play; tellPlaying (play); }
    void reportPosition (double position) { progress = position; tellPosition (position); }
    void reportLoading (bool loading) { tellLoading (loading); }

    juce::String media;
    bool playing = false;
    double progress = 0.0;
    juce::StringArray loads;
    std::vector<bool> playCalls;
};

/** Counts the catalogue's results; the list and the footer that were added after it hear
    each result before it does (the catalogue calls the last added first). */
class CatalogueResults final : public quelbrane_engine::Inapplist::Listener
{
public:
    void inapplistUpdated (quelbrane_engine::Inapplist&) override { ++results; }
    void inapplistUpdateFailed (quelbrane_engine::Inapplist&) override { ++results; }
    std::atomic<int> results { 0 };
};

constexpr const char* threePacks = R"({"last date updated":"2026-12-01 10:00","inapp":[
    {"type":"pack","title":"Deep Space","inapplink":"com.tarnweld.orvenda.deep","short description":"Pads from far away",
     "bpm":120,"key":"Am","artwork_272":"http://127.0.0.1:1/a.png","preview":"https://cdn.example.com/deep.mp3"},
    {"type":"pack_video","title":"Neon","inapplink":"v.neon"},
    {"type":"pack","title":"Half Step","inapplink":"half","bpm":92.5,"key":"C#m","preview":"https://cdn.example.com/p?x=1"},
    {"type":"bundle","title":"Bundle","inapplink":"bundle"},
    {"type":"pack","title":"Odd","inapplink":"odd","bpm":128.1234567}]})";

/** The collection's database, a manual timer source, a store over a temporary folder whose
    catalogue comes from the local server. */
class StoreUiFixture : public rows_testing::SampleRowsFixture
{
protected:
    void SetUp() override
    {
        SampleRowsFixture::SetUp();
        quelbrane_engine::StoreSettings::setCatalogueAddress (server.getAddress());
        const auto downloads = temp.folder.getChildFile ("Samples/_downloads");
        ASSERT_TRUE (downloads.createDirectory());
        store = std::make_unique<quelbrane_engine::Store> (downloads, false);
        store->getCatalogue().addListener (&results);
    }

    void TearDown() override
    {
        store->getCatalogue().removeListener (&results);
        store.reset();
        quelbrane_engine::StoreSettings::setCatalogueAddress ({});
        SampleRowsFixture::TearDown();
    }

    /** Serves the document as the next catalogue, runs a cycle and delivers what the
        components heard of it. */
    bool loadCatalogue (const juce::String& document)
    {
        server.queueReplies ({ quelbrane_testing::LocalHttpServer::Reply::status (200, document) });
        return runCycle();
    }

    /** A cycle that fails (the server gives an empty body). */
    bool failCatalogue()
    {
        server.queueReplies ({ quelbrane_testing::LocalHttpServer::Reply::status (500, "") });
        return runCycle();
    }

    bool runCycle()
    {
        const int before = results.results.load();
        store->refreshCatalogue();
        return quelbrane_testing::waitUntil ([&] { return results.results.load() > before; })
               && quelbrane_testing::flushPostedMessages();
    }

    quelbrane_testing::LocalHttpServer server;
    CatalogueResults results;
    std::unique_ptr<quelbrane_engine::Store> store;
};
} // namespace storeui_testing
