#pragma once

#include "framework/settings/SettingsManager.h"

#include <functional>
#include <vector>

namespace settings_testing
{
/** Declares the keys it is given, each through a function on its registrar. */
class TableProvider : public settings::SettingsProvider
{
public:
    using Declaration = std::function<void (settings::SettingsRegistrar&)>;

    void add (int key, Declaration declaration) { rows.push_back ({ key, std::move (declaration) }); }

    int getNumKeys() const override { return (int) rows.size(); }
    void getKeys (juce::Array<int>& keys) const override
    {
        for (auto& row : rows)
            keys.add (row.key);
    }
    void declareKey (int key, settings::SettingsRegistrar& registrar) const override
    {
        for (auto& row : rows)
            if (row.key == key)
                row.declaration (registrar);
    }

private:
    struct Row
    {
        int key;
        Declaration declaration;
    };
    std::vector<Row> rows;
};

/** Counts the modifications the manager reports. */
struct CountingManager : settings::SettingsManager
{
    void settingsModified() override { ++modifications; }
    int modifications = 0;
};

/** Records every settingChanged call with its key. */
struct KeyRecorder : settings::SettingsListener
{
    void settingChanged (settings::SettingsManager*, int key) override { keys.push_back (key); }
    std::vector<int> keys;
};
} // namespace settings_testing
