#pragma once

// Presets with real option editors, a preset list over them and the adapter that
// lets a learn engine use that list, for the tests of the learn windows.

#include "control/learn/SingleEventLiveMappingEngineAdapter.h"
#include "mapping/editors/LogicOptionEditors.h"
#include "mapping/editors/PresetListModel.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace learn_window_testing
{
/** A preset whose options are all inverters, one graph object each ("o0", "o1", ...). */
class InverterPreset : public mapping::MappingPreset
{
public:
    InverterPreset (const juce::String& name, uint64_t id, int options)
        : mapping::MappingPreset (name, trelm::Id (id), "<graph plugin=\"mapped\"/>"), optionCount (options)
    {
    }

    int getInputEventKind() const override { return 1; }
    int getControlKind() const override { return triggerControl; }
    int getOptionCount() const override { return optionCount; }

    void storeParameters (mapping::PresetInstance& instance) override
    {
        for (int i = 0; i < optionCount; ++i)
            if (auto* editor = getOptionEditor (i))
            {
                mapping::PresetParameters::ObjectParameters values;
                editor->storeParameters (values);
                instance.getParameters().setObjectParameters ("o" + juce::String (i), values);
            }
    }

    void loadParameters (const mapping::PresetInstance& instance) override
    {
        for (int i = 0; i < optionCount; ++i)
            if (auto* editor = getOptionEditor (i))
                editor->loadParameters (instance.getParameters().getObjectParameters ("o" + juce::String (i)));
    }

    mapping::InvertOptionEditor* getInverter (int index) const { return dynamic_cast<mapping::InvertOptionEditor*> (getOptionEditor (index)); }

protected:
    std::unique_ptr<mapping::MappingOptionEditor> createOptionEditor (int index) override
    {
        return index < optionCount ? std::make_unique<mapping::InvertOptionEditor>() : nullptr;
    }

private:
    const int optionCount;
};

/** Finds presets by id in a fixed table. */
class TableAdaptor : public mapping::IdentifiablePresetListAdaptor
{
public:
    explicit TableAdaptor (std::vector<mapping::MappingPreset*> presets)
    {
        for (auto* p : presets)
            byId[p->getId().getValue()] = p;
    }

    mapping::MappingPreset* getPreset (trelm::Id id) override
    {
        const auto found = byId.find (id.getValue());
        return found == byId.end() ? nullptr : found->second;
    }

private:
    std::map<uint64_t, mapping::MappingPreset*> byId;
};

/** Records every notification of a preset list or options panel. */
struct PresetNotifications : mapping::MappingPresetListener
{
    void presetSelected (mapping::MappingPreset* preset) override
    {
        selected.push_back (preset);
        selectedOnMessageThread.push_back (juce::MessageManager::getInstance()->isThisTheMessageThread());
    }
    void presetOptionsChanged (mapping::MappingPreset* preset) override { optionsChanged.push_back (preset); }

    std::vector<mapping::MappingPreset*> selected;
    std::vector<bool> selectedOnMessageThread;
    std::vector<mapping::MappingPreset*> optionsChanged;
};

inline std::vector<trelm::Id> idsOf (std::initializer_list<mapping::MappingPreset*> presets)
{
    std::vector<trelm::Id> ids;
    for (auto* p : presets)
        ids.push_back (p->getId());
    return ids;
}

/** The preset side of a learn window over a preset list, as a controller kind
    writes it: the list is the selector, the selected preset fills the instance. */
class ListAdapter : public control::SingleEventLiveMappingEngineAdapter
{
public:
    explicit ListAdapter (mapping::PresetListModel& listToUse) : list (listToUse) {}

    mapping::PresetListModel* getSelector() override { return &list; }
    void eventCaptured (const control::Event&) override {}
    void showPreset (const control::EventMapping&, const mapping::PresetInstance& preset) override
    {
        const int row = list.indexOfId (preset.getPresetId());
        list.selectRow (row, false);
        if (auto* selected = list.getSelectedPreset())
            selected->loadParameters (preset);
        list.selectRow (row, true);
    }
    bool getSelectedPreset (mapping::PresetInstance& preset) override
    {
        auto* selected = list.getSelectedPreset();
        if (selected == nullptr)
            return false;
        selected->fillInstance (preset);
        return true;
    }

private:
    mapping::PresetListModel& list;
};
} // namespace learn_window_testing
