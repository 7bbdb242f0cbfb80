#pragma once

#include "packs/exchange/ImportContext.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <mutex>

namespace quelbrane_engine
{
/** The collection's import outputs, ImportRunning (13) and ImportState (14), fed by the
    life of every import context (the collection sets it as the contexts' state sink).

    ImportRunning is true from the first context made until the last live one is
    destroyed, so one import that ends while another runs leaves it on; ImportState holds
    the text of the latest step and empties with the last context. A context that ends
    asking for its pack to be loaded hands the pack id to the pack loader (by default a
    post to the message thread that asks the session to load it).

    Threads: any thread (pool threads, the message thread). */
class ImportStateOutputs final : public ImportContext::StateSink
{
public:
    using PackLoader = std::function<void (std::int64_t packId)>;

    /** `controlFamily`/`controlInstance`: the collection's identity. */
    ImportStateOutputs (int controlFamily, int controlInstance);

    /** Stores `running` and posts it as ImportRunning; then stores and posts `text` as
        ImportState, unless the stored text is not empty and equals it. */
    void setImportState (bool running, const juce::String& text);
    bool isImportRunning() const;
    juce::String getImportState() const;
    /** How many import contexts live now. */
    int getLiveContexts() const;

    /** Replaces the pack loader (tests); an empty function restores the default. */
    void setPackLoader (PackLoader loader);

    void importBegan() override;
    void importStepReported (const juce::String& text) override;
    void importEnded (std::int64_t packToLoad) override;

    static constexpr int importStateControl = 14;
    static constexpr int importRunningControl = 13;

private:
    /** The body of setImportState; sequenceLock held. */
    void setImportStateInOrder (bool running, const juce::String& text);
    void post (int number, bool isLogic, bool logic, const juce::String& text) const;

    const int family, instance;
    // Held from a change's decision to its posts, so the states reach the centre in the
    // order the changes were made (a context ending on one thread, another beginning on
    // another). The control centre only queues the posts; it calls the getters, which take
    // `lock` alone, on its own thread.
    std::mutex sequenceLock;
    mutable std::mutex lock;
    bool running = false;   // under lock
    juce::String stateText; // under lock
    int liveContexts = 0;   // under lock
    PackLoader loader;      // under lock
};
} // namespace quelbrane_engine
