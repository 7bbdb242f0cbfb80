/*
 * Keeps the offered preset ids and the one selected preset, and reports changes of that selection.
 * Rows are resolved to presets through the adaptor. Requests by row or by preset end in select,
 * which drops those that change nothing unless they are forced. Requests from another thread are
 * parked in a slot guarded by a mutex and replayed by handleAsyncUpdate on the message thread, so
 * that ids and selected are not touched by the requesting thread.
 */
#include "mapping/editors/PresetListModel.h"

#include <algorithm>

namespace mapping
{
void MappingPresetNotifier::notifyPresetSelected (MappingPreset* preset)
{
    core::NullaryNotification<MappingPreset, MappingPresetListener, &MappingPresetListener::presetSelected> notification;
    notify (preset, notification);
}

void MappingPresetNotifier::notifyPresetOptionsChanged (MappingPreset* preset)
{
    core::NullaryNotification<MappingPreset, MappingPresetListener, &MappingPresetListener::presetOptionsChanged> notification;
    notify (preset, notification);
}

PresetListModel::PresetListModel (std::unique_ptr<IdentifiablePresetListAdaptor> adaptorToUse) : adaptor (std::move (adaptorToUse)) {}

PresetListModel::~PresetListModel()
{
    // An update still queued would otherwise run against a model that is being destroyed.
    cancelPendingUpdate();
}

int PresetListModel::getNumRows()
{
    return (int) ids.size();
}

MappingPreset* PresetListModel::getPresetAt (int row) const
{
    if (row < 0 || row >= (int) ids.size())
        return nullptr;
    return adaptor->getPreset (ids[(size_t) row]);
}

void PresetListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    auto* preset = getPresetAt (row);
    if (preset == nullptr)
        return;

    g.fillAll (rowIsSelected ? juce::Colours::orange : juce::Colours::white);
    g.setColour (rowIsSelected ? juce::Colours::white : juce::Colours::black);
    g.drawText (preset->getName(), 0, 0, width, height, juce::Justification::centred, false);
}

void PresetListModel::selectedRowsChanged (int lastRowSelected)
{
    // Not forced, so a list box that merely follows the model's selection ends in select without a
    // second round of notifications. A cleared selection arrives as -1 and selects none.
    selectRow (lastRowSelected, false);
}

void PresetListModel::selectRow (int row, bool force)
{
    if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        // Only the row number is carried over; it is looked up in the ids that are current when
        // the message thread handles the request.
        postSelection ({ true, row, force, nullptr });
        return;
    }
    select (row == -1 ? nullptr : getPresetAt (row), force);
}

void PresetListModel::setSelectedPreset (MappingPreset* preset)
{
    if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        postSelection ({ false, -1, false, preset });
        return;
    }
    select (preset, false);
}

void PresetListModel::selectRowWithOptions (int row, const PresetInstance& instance)
{
    // Makes the row's preset the selected one, so that the lines below fill the editors of the
    // right preset. Listeners may already hear of it here, before the options are loaded.
    selectRow (row, false);
    if (auto* preset = getSelectedPreset())
    {
        for (int i = 0; i < preset->getOptionCount(); ++i)
            preset->getOrCreateOptionEditor (i);
        preset->loadParameters (instance);
    }
    // Forced because the preset is already selected by now: without it select would return early
    // and listeners would not learn of the loaded options.
    selectRow (row, true);
}

void PresetListModel::select (MappingPreset* preset, bool force)
{
    if (! force && preset == selected)
        return;
    selected = preset;
    notifyPresetSelected (preset);
}

void PresetListModel::postSelection (const PendingSelection& selection)
{
    {
        const std::lock_guard<std::mutex> lock (pendingLock);
        // There is one slot, not a queue: if rows 2 and 5 are requested before the update runs,
        // only row 5 is selected.
        pending = selection;
    }
    triggerAsyncUpdate();
}

void PresetListModel::handleAsyncUpdate()
{
    // Copied out so that the lock is not held while listeners run; a listener or another thread
    // can then post a new selection without blocking.
    PendingSelection selection;
    {
        const std::lock_guard<std::mutex> lock (pendingLock);
        selection = pending;
    }
    if (selection.byRow)
        selectRow (selection.row, selection.force);
    else
        setSelectedPreset (selection.preset);
}

void PresetListModel::setPresetIds (const std::vector<trelm::Id>& newIds)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (&newIds != &ids)
        ids = newIds;

    // Compared by id, not by row: with B selected, going from {B, C} to {A, B} keeps B although
    // its row moves from 0 to 1.
    if (! ids.empty() && selected != nullptr && indexOfId (selected->getId()) >= 0)
        return;
    setSelectedPreset (ids.empty() ? nullptr : adaptor->getPreset (ids.front()));
}

MappingPreset* PresetListModel::findPresetByName (const juce::String& name) const
{
    for (int row = 0; row < (int) ids.size(); ++row)
        if (auto* preset = getPresetAt (row); preset != nullptr && preset->getName() == name)
            return preset;
    return nullptr;
}

trelm::Id PresetListModel::getIdAt (int row) const
{
    return row >= 0 && row < (int) ids.size() ? ids[(size_t) row] : trelm::Id();
}

int PresetListModel::indexOfId (trelm::Id id) const
{
    const auto found = std::find (ids.begin(), ids.end(), id);
    return found == ids.end() ? -1 : (int) (found - ids.begin());
}

int PresetListModel::getSelectedRow() const
{
    return selected == nullptr ? -1 : indexOfId (selected->getId());
}
} // namespace mapping
