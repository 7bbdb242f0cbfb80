#pragma once

#include "control/controllers/ControllerMapping.h"
#include "control/mappings/EventMappingSet.h"
#include "foundation/core/RefCounted.h"
#include "skin/core/LayoutManager.h"

#include <juce_events/juce_events.h>

namespace control
{
class ControlCenter;
}

namespace quelbrane_program
{
/** Marks on the grid the key that launches each pad: sets the "key" template argument of
    every pad element "pad-C-R" (C the column, R the row, both from 1) to the text of the
    key the keyboard mapping assigns to that pad's "State", or to nothing when no key does,
    and its "keyLook" argument to the class of the mark's plate (`keyLookWithKey`, or
    `keyLookWithoutKey` for a pad without a key).

    It follows the keyboard mapping (the control centre's first one when the object is
    made): a change of layout or of one key re-labels the grid asynchronously. It labels a
    page as soon as the layout manager has loaded it, so a reloaded skin is labelled too.

    Made by the program object next to the menu bar, after the engine start made the
    keyboard mapping, and deleted before the mapping and the control centre go.

        padKeyLabels = std::make_unique<PadKeyLabels> (*getControlCenter());

    Message thread only; the mapping set's notice may come from any thread (it only
    triggers the asynchronous relabelling). */
class PadKeyLabels : public control::EventMappingSetListener,
                     public sorvane::LayoutManagerListener,
                     private juce::AsyncUpdater
{
public:
    static constexpr int columns = 10;
    static constexpr int rows = 10;
    static constexpr const char* keyLookWithKey = "gridPadKeyShown";
    static constexpr const char* keyLookWithoutKey = "gridPadKeyHidden";

    explicit PadKeyLabels (control::ControlCenter& centre);
    ~PadKeyLabels() override;

    /** The address a pad's key drives: the pad's "State" (column and row from 1). */
    static control::ControlAddress padStateAddress (int column, int row);
    /** The text of the first key `keys` assigns to the pad's "State"; empty when none. */
    static juce::String keyTextFor (control::EventMappingSet& keys, int column, int row);

    /** Labels every pad of the loaded page now. */
    void relabel();

    void mappingsChanged (control::EventMappingSet* set) override;
    void pageLoaded (sorvane::LayoutManager&) override;

private:
    void handleAsyncUpdate() override;

    // Held so that the set heard lives as long as the object listens to it.
    core::Ref<control::ControllerMapping> keyboardMapping;
    control::EventMappingSet* keyboardKeys = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadKeyLabels)
};
} // namespace quelbrane_program
