#pragma once

#include "ui_kit/files/Download.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace quelbrane_engine
{
class Store;

/** Fetches one product's archive into the downloads folder (resumed unless a modifier
    key is held when it starts), then unpacks and imports it with the product id, and
    reports each state to the store's listeners. Made by the store, run and deleted by
    its pool. */
class DownloadJob : public juce::ThreadPoolJob, public kelt::Download::DownloadOwner
{
public:
    DownloadJob (Store& owner, const juce::String& productId, const juce::URL& url, const juce::File& folder);
    ~DownloadJob() override;

    JobStatus runJob() override;

    bool shouldStopDownload (kelt::Download&) override { return shouldExit(); }
    void downloadProgress (kelt::Download&, double fraction) override { progress (fraction); }

    /** Keeps the state and, unless stopping, tells the listeners. */
    void progress (double value);
    double getProgress() const noexcept { return progressValue.load(); }
    const juce::String& getProductId() const noexcept { return productId; }

private:
    void reportEnd (double value);

    Store& store;
    const juce::String productId;
    kelt::Download download;
    std::atomic<double> progressValue { 0.0 };
    bool endReported = false;

    JUCE_DECLARE_NON_COPYABLE (DownloadJob)
};
} // namespace quelbrane_engine
