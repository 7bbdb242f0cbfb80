#pragma once

#include "packs/store/Inapplist.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace quelbrane_engine
{
class DownloadJob;
class ImportContext;

/** The process-wide manager of pack downloads: owns the catalogue, a pool of two download
    jobs and the listeners that follow each product's state (0.0 queued, then fractions,
    -2.0 importing, 1.0 installed, -1.0 failed or cancelled).

    One job per product id: a request for a product that has one already adds none.
    Listeners are called on the sending thread (pool threads for progress and results);
    `removeListener` waits for a call under way, so no listener is called once its
    removal returned. The store lock guards the list of jobs; it is never held while
    listeners are called nor while waiting for a job, so a listener may ask the store for
    states and a job that ends can always report. A listener must not start or cancel
    downloads from within its call. A job leaves the list as it reports its end, so the
    product may be requested again at once. Any thread unless said. */
class Store : private Inapplist::Listener
{
public:
    struct StoreItemListener
    {
        virtual ~StoreItemListener() = default;
        virtual void downloadStateChanged (Store& store, const juce::String& productId, double value) = 0;
    };

    /** Unpacks and imports a downloaded archive with the context's product id. */
    using ArchiveImporter = std::function<bool (ImportContext&, const juce::File&)>;

    static constexpr int numberOfThreads = 2;
    static constexpr int cancelAllTimeoutMs = 300000;
    static constexpr int destructionTimeoutMs = 10000;
    static constexpr double installed = 1.0, importing = -2.0, queued = -3.0, none = -1.0;

    /** The store over "Samples/_downloads" of the collection's user folder, made on first use. */
    static Store* getInstance();
    /** Cancels every download and deletes the store (the main editor's end). Message thread. */
    static void deleteInstance();
    /** Whether stores made from now on read the beta catalogue document: the program sets it
        from its version before the first getInstance. Any thread. */
    static void setBetaCatalogue (bool beta);
    static bool isBetaCatalogue();

    /** A store of its own, over the given folder; `startCatalogue` starts the first update. */
    explicit Store (const juce::File& downloadsFolder, bool startCatalogue = true);
    ~Store() override;

    Inapplist& getCatalogue() noexcept { return catalogue; }
    void refreshCatalogue() { catalogue.refresh(); }

    void addListener (StoreItemListener* listener);
    void removeListener (StoreItemListener* listener);

    double getDownloadState (const juce::String& productId);
    /** A click on a catalogue row: loads an installed pack, cancels a running download, or starts one. */
    void requestProduct (const juce::String& productId);
    void startDownload (const juce::String& productId);
    void download (const juce::String& productId, const juce::URL& url);
    /** Asks the product's job to stop; it reports -1.0 as it ends. Does not wait. */
    void cancelDownload (const juce::String& productId);
    double getProgress (const juce::String& productId);
    bool isDownloading (const juce::String& productId);
    bool isQueued (const juce::String& productId);
    /** Tells the user when any job is there, then stops them all and waits for them. */
    void cancelAllDownloads();

    const juce::File& getDownloadsFolder() const noexcept { return downloadsFolder; }

    // Seams (set before use): what unpacks an archive, what loads an installed pack,
    // whether a modifier key is held, and how the user is told of cancelled downloads.
    void setArchiveImporter (ArchiveImporter importer);
    void setPackLoader (std::function<void (const juce::String& productId)> loader);
    void setModifierProbe (std::function<bool()> probe);
    void setNotice (std::function<void (const juce::String& title, const juce::String& text)> notice);

private:
    friend class DownloadJob;

    DownloadJob* findJob (const juce::String& productId) const; // under `lock`
    void sendState (const juce::String& productId, double value);
    bool isModifierHeld() const;
    bool importArchive (ImportContext& context, const juce::File& archive) const;
    void jobGone (DownloadJob* job);
    void endJob (DownloadJob* job, double value);
    static bool packExists (const juce::String& productId);

    juce::CriticalSection listenerLock;
    juce::Array<StoreItemListener*> listeners;
    Inapplist catalogue;
    const juce::File downloadsFolder;
    mutable juce::CriticalSection lock;
    juce::Array<DownloadJob*> jobs;
    // Orders a job's end and a new job's 0.0 for the same product; never taken by readers.
    juce::CriticalSection sendOrder;

    ArchiveImporter archiveImporter;
    std::function<void (const juce::String&)> packLoader;
    std::function<bool()> modifierProbe;
    std::function<void (const juce::String&, const juce::String&)> notice;

    juce::ThreadPool pool;

    JUCE_DECLARE_NON_COPYABLE (Store)
};
} // namespace quelbrane_engine
