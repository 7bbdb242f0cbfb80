#pragma once

#include "foundation/core/Notifier.h"
#include "foundation/trelm/Id.h"
#include "mapping/core/MappingPreset.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <mutex>
#include <vector>

namespace mapping
{
/** Finds the presets a preset list offers by their ids; the keyboard and MIDI
    sides supply one over their registries. */
class IdentifiablePresetListAdaptor
{
public:
    virtual ~IdentifiablePresetListAdaptor() = default;
    /** Null for an id the adaptor does not know. */
    virtual MappingPreset* getPreset (trelm::Id id) = 0;
};

/** Told when a preset list's selection, or the options of the preset shown, changed. */
class MappingPresetListener
{
public:
    virtual ~MappingPresetListener() = default;
    virtual void presetSelected (MappingPreset* preset) = 0;
    virtual void presetOptionsChanged (MappingPreset* preset) = 0;
};

/** The listener list of a preset list or an options panel. */
class MappingPresetNotifier : public core::Notifier<MappingPreset, MappingPresetListener>
{
protected:
    void notifyPresetSelected (MappingPreset* preset);
    void notifyPresetOptionsChanged (MappingPreset* preset);
};

/** The presets a learn window offers for a captured event, one row each, and the
    selected one. Subclasses (the keyboard and MIDI lists) choose the ids; the
    presets themselves come from the adaptor, which the model owns.

    A list box shows the model: a selected row is white on orange, another black
    on white. Listeners hear of every change of the selection.

    Threads: the model, its listeners and its list box belong to the message
    thread. A selection asked for on another thread (a live mapper that hands
    controller events over late) is carried to the message thread and made there,
    so listeners are always told on the message thread. */
class PresetListModel : public juce::ListBoxModel,
                        public MappingPresetNotifier,
                        private juce::AsyncUpdater
{
public:
    explicit PresetListModel (std::unique_ptr<IdentifiablePresetListAdaptor> adaptor);
    ~PresetListModel() override;

    int getNumRows() override;
    /** Paints the row's preset name centred, without ellipsis, in the current
        font; a row past the list or of an unknown id is not painted. */
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void selectedRowsChanged (int lastRowSelected) override;

    /** Selects the preset of the row (none for -1) and tells the listeners when it
        differs from the selected one, or always when `force` is set. */
    virtual void selectRow (int row, bool force);
    /** Selects the preset and tells the listeners when it differs from the selected one. */
    void setSelectedPreset (MappingPreset* preset);
    /** Selects the row (none for -1) with the instance's options loaded into the preset's
        editors, then tells the listeners. Every editor is made first: a preset loads only
        into editors that exist, and the learn windows show them all. */
    void selectRowWithOptions (int row, const PresetInstance& instance);
    MappingPreset* getSelectedPreset() const noexcept { return selected; }

    /** Offers these presets. A selected preset that is still offered stays
        selected without a notification; otherwise the first offered one (none for
        an empty list) becomes selected. */
    void setPresetIds (const std::vector<trelm::Id>& ids);
    const std::vector<trelm::Id>& getPresetIds() const noexcept { return ids; }

    /** The first offered preset, in row order, with exactly that display name; null when none. */
    MappingPreset* findPresetByName (const juce::String& name) const;
    /** The id of a row; the null id past the list. */
    trelm::Id getIdAt (int row) const;
    /** The first row with the id; -1 when none. */
    int indexOfId (trelm::Id id) const;
    /** The row of the selected preset; -1 when none is selected or it is not offered. */
    int getSelectedRow() const;
    /** The adaptor's preset for a row; null past the list. */
    MappingPreset* getPresetAt (int row) const;

private:
    /** A selection asked for off the message thread. */
    struct PendingSelection
    {
        bool byRow = false;
        int row = -1;
        bool force = false;
        MappingPreset* preset = nullptr;
    };

    void postSelection (const PendingSelection& selection);
    void handleAsyncUpdate() override;
    void select (MappingPreset* preset, bool force);

    std::vector<trelm::Id> ids;
    MappingPreset* selected = nullptr;
    std::unique_ptr<IdentifiablePresetListAdaptor> adaptor;

    std::mutex pendingLock;
    PendingSelection pending;

    JUCE_DECLARE_NON_COPYABLE (PresetListModel)
};
} // namespace mapping
