#pragma once

#include <juce_core/juce_core.h>

namespace quelbrane_engine
{
/** The catalogue of downloadable packs: a thread "Inapplist" that fetches one JSON
    document from the catalogue server (StoreSettings), reads its products into the audio
    and the video pack lists, tells its listeners, and sleeps until asked again.

    Nothing is kept on disk. The document is fetched and read outside the catalogue lock
    and the lists are swapped in under it, so a reader (who gets copies) never waits for
    the network. Listeners are called on the catalogue thread (and by `addListener` on
    the caller's); `removeListener` waits for a call under way on another thread, so no
    listener is called once its removal has returned. Listeners must not wait for the
    message thread. */
class Inapplist : private juce::Thread
{
public:
    /** One catalogue entry; every text empty when its key is missing or not text. */
    struct Product
    {
        juce::String type;
        bool free = false;
        bool preload = false;
        juce::String title;
        juce::String author;
        double bpm = 0.0;
        juce::String key;
        juce::String resolution;
        juce::String dateCreation;
        juce::String dateNotification;
        juce::String productId;
        juce::String artwork272;
        juce::String artwork652;
        juce::String picto;
        juce::String preview;
        juce::String previewVideo;
        juce::String shortDescription;
        juce::String longDescription;
        juce::String resourceLink;
        juce::String externalStoreLink;
    };

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void inapplistUpdateStarted (Inapplist&) {}
        virtual void inapplistUpdated (Inapplist&) {}
        virtual void inapplistUpdateFailed (Inapplist&) {}
    };

    static constexpr const char* cataloguePath = "/orvenda/inapp/inapplist_desktop.json";
    static constexpr const char* betaCataloguePath = "/orvenda/inapp/inapplist_desktop_beta.json";
    static constexpr int stopTimeoutMs = 10000;
    static constexpr int fetchTimeoutMs = 10000;

    explicit Inapplist (bool betaBuild = false);
    ~Inapplist() override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);
    /** Starts the first cycle, or wakes the thread for one more (several wakes during a
        cycle give one further cycle). */
    void refresh();

    juce::URL getDownloadUrl (const juce::String& productId) const;

    int getNumPacks() const;
    Product getPack (int index) const;
    int getNumVideoPacks() const;
    Product getVideoPack (int index) const;
    juce::String getVersion() const;
    juce::String getDateCreated() const;
    juce::String getLastDateUpdated() const;
    juce::String getCatalogueType() const;

    bool isUpdateFinished() const noexcept { return updateFinished.load(); }
    bool didLastUpdateSucceed() const noexcept { return lastUpdateSucceeded.load(); }

    /** The content of one document; false when it is no catalogue (lists empty then). */
    struct Content
    {
        juce::Array<Product> packs, videoPacks;
        juce::String version, dateCreated, lastDateUpdated, catalogueType;
    };
    static bool readCatalogue (const juce::var& root, Content& content);
    static Product readProduct (const juce::var& element);

private:
    void run() override;
    /** 0: no document (keep what is there); 1: read; -1: not a catalogue. */
    int fetch (Content& content) const;
    template <typename Call>
    void callListeners (Call&& call);

    juce::CriticalSection listenerLock;
    juce::Array<Listener*> listeners;

    mutable juce::CriticalSection catalogueLock;
    Content content;

    const bool beta;
    std::atomic<bool> updateFinished { false };
    std::atomic<bool> lastUpdateSucceeded { false };

    JUCE_DECLARE_NON_COPYABLE (Inapplist)
};
} // namespace quelbrane_engine
