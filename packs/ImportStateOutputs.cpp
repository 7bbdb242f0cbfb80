/*
 * Counts the live import contexts and turns their beginnings, steps and endings into two
 * control-centre states, a running flag and a text. A state change takes sequenceLock first and
 * then lock for the stored values, and it posts with lock released but sequenceLock still held. An
 * ending can also hand a pack id to a loader, which runs after both locks are released.
 */
#include "packs/ImportStateOutputs.h"

#include "control/centre/ControlCenter.h"
#include "engine/session/Session.h"

namespace quelbrane_engine
{
namespace import_state_outputs
{
/** The session's pack load belongs to the message thread; a context ends on a pool thread. */
void loadOnMessageThread (std::int64_t packId)
{
    // Only the id is captured. The session is looked up when the message runs, so one that has
    // gone by then means no load.
    juce::MessageManager::callAsync ([packId] {
        if (auto* session = Session::getInstance())
            session->loadSamplePack (packId);
    });
}
} // namespace import_state_outputs

ImportStateOutputs::ImportStateOutputs (int controlFamily, int controlInstance)
    : family (controlFamily), instance (controlInstance)
{
}

void ImportStateOutputs::setImportState (bool shouldRun, const juce::String& text)
{
    const std::lock_guard<std::mutex> order (sequenceLock);
    setImportStateInOrder (shouldRun, text);
}

void ImportStateOutputs::setImportStateInOrder (bool shouldRun, const juce::String& text)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        running = shouldRun;
    }
    // The flag is posted on each call, even when it is unchanged; only the text below is checked
    // for repeats.
    post (importRunningControl, true, shouldRun, {});
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (stateText.isNotEmpty() && stateText == text)
            return;
        stateText = text;
    }
    post (importStateControl, false, false, text);
}

bool ImportStateOutputs::isImportRunning() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return running;
}

juce::String ImportStateOutputs::getImportState() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return stateText;
}

int ImportStateOutputs::getLiveContexts() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return liveContexts;
}

void ImportStateOutputs::setPackLoader (PackLoader newLoader)
{
    const std::lock_guard<std::mutex> guard (lock);
    loader = std::move (newLoader);
}

void ImportStateOutputs::importBegan()
{
    const std::lock_guard<std::mutex> order (sequenceLock);
    {
        const std::lock_guard<std::mutex> guard (lock);
        ++liveContexts;
    }
    // Calls the in-order form because this thread already holds sequenceLock, and a std::mutex
    // must not be locked twice by one thread.
    setImportStateInOrder (true, {});
}

void ImportStateOutputs::importStepReported (const juce::String& text)
{
    setImportState (true, text);
}

void ImportStateOutputs::importEnded (std::int64_t packToLoad)
{
    PackLoader load;
    {
        const std::lock_guard<std::mutex> order (sequenceLock);
        bool last = false;
        {
            const std::lock_guard<std::mutex> guard (lock);
            // Contexts made before this sink was set end here too: the count never goes below 0.
            liveContexts = juce::jmax (0, liveContexts - 1);
            // With two contexts live, the first ending takes the count from 2 to 1 and posts
            // nothing; the second takes it to 0 and clears both states.
            last = liveContexts == 0;
            // Copied here so that the loader can be called without a lock held; it may then call
            // back into this object.
            load = loader;
        }
        // Another import still runs: its state stays on until it ends too.
        if (last)
            setImportStateInOrder (false, {});
    }
    if (packToLoad == -1)
        return;
    if (load)
        load (packToLoad);
    else
        import_state_outputs::loadOnMessageThread (packToLoad);
}

void ImportStateOutputs::post (int number, bool isLogic, bool logic, const juce::String& text) const
{
    // Without a centre the post is dropped, but the getters still give the new values, since
    // callers store before they post.
    auto* centre = control::ControlCenter::getInstanceWithoutCreating();
    if (centre == nullptr)
        return;
    const control::ControlAddress address (control::ControlFamily (static_cast<std::uint8_t> (family)),
                                           control::ControlInstance (static_cast<std::uint8_t> (instance)),
                                           control::ControlSubIndex (0),
                                           control::ControlNumber (static_cast<std::uint16_t> (number)));
    centre->postControlState (
        control::ControlState (address, isLogic ? control::ControlValue::logic (logic) : control::ControlValue::string (text)));
}
} // namespace quelbrane_engine
