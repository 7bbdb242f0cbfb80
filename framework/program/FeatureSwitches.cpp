/*
 * Keeps the on/off values as plain fields and, beside them, a map from text name to the address of
 * the field, so a lookup by name reads the same storage as direct access. Because the map points
 * into its own object, copying rebuilds it and then carries the values over name by name. The
 * plug-in preset extends the standalone one, and the shared record is made from one of the two,
 * chosen at compile time.
 */
#include "framework/program/FeatureSwitches.h"

namespace program
{
FeatureSwitches::FeatureSwitches()
{
    buildNameMap();
}

FeatureSwitches::FeatureSwitches (const FeatureSwitches& other)
{
    *this = other;
}

FeatureSwitches& FeatureSwitches::operator= (const FeatureSwitches& other)
{
    if (this == &other)
        return *this;

    // Rebuilt before the copy loop, since the copy constructor arrives here with an empty map and
    // the loop would then copy nothing.
    buildNameMap();
    // The map's layout is fixed, so each of our fields is paired with the other's by name.
    for (auto& [name, field] : nameMap)
        *field = *other.nameMap.at (name);
    return *this;
}

bool FeatureSwitches::isEnabled (const juce::String& name) const
{
    auto found = nameMap.find (name);
    return found != nameMap.end() && *found->second;
}

// Each switch needs an entry here: a field left out reads as off by name and is skipped when a
// record is copied, so the copy keeps its old or default value.
void FeatureSwitches::buildNameMap()
{
    nameMap.clear();
    nameMap["PluginSupport"] = &PluginSupport;
    nameMap["ToolDock"] = &ToolDock;
    nameMap["ContextualInfos"] = &ContextualInfos;
    nameMap["MixableRanges"] = &MixableRanges;
    nameMap["Sampler"] = &Sampler;
    nameMap["Smartlist"] = &Smartlist;
    nameMap["PrepareRepository"] = &PrepareRepository;
    nameMap["AutoplayRoot"] = &AutoplayRoot;
    nameMap["Recording"] = &Recording;
    nameMap["MusicNodeChilds"] = &MusicNodeChilds;
    nameMap["LightSettings"] = &LightSettings;
    nameMap["BigCollectionHeader"] = &BigCollectionHeader;
    nameMap["VerdigoRequirements"] = &VerdigoRequirements;
    nameMap["PersistentAutoplay"] = &PersistentAutoplay;
    nameMap["SamplersSupport"] = &SamplersSupport;
    nameMap["PermitHiddenDeckProcessing"] = &PermitHiddenDeckProcessing;
    nameMap["Autoplay"] = &Autoplay;
    nameMap["MixPeaks"] = &MixPeaks;
    nameMap["SoundCloudStreaming"] = &SoundCloudStreaming;
    nameMap["DravikRequirements"] = &DravikRequirements;
    nameMap["QuelbraneSpec"] = &QuelbraneSpec;
    nameMap["Stelloview"] = &Stelloview;
    nameMap["AudioPluginSpec"] = &AudioPluginSpec;
    nameMap["Drumming"] = &Drumming;
    nameMap["SpeedFactor"] = &SpeedFactor;
    nameMap["VideoScreenSharing"] = &VideoScreenSharing;
    nameMap["QuelbraneAudioFx"] = &QuelbraneAudioFx;
}

FeatureSwitches FeatureSwitches::standalone()
{
    FeatureSwitches switches;
    switches.QuelbraneSpec = true;
    switches.Drumming = true;
    return switches;
}

FeatureSwitches FeatureSwitches::plugin()
{
    auto switches = standalone();
    switches.AudioPluginSpec = true;
    return switches;
}

const FeatureSwitches& FeatureSwitches::getInstance()
{
    // A function-local static, so that readers in other static initialisers never
    // see the record before it is built.
#ifdef QUELBRANE_PLUGIN_BUILD
    static const FeatureSwitches instance (plugin());
#else
    static const FeatureSwitches instance (standalone());
#endif
    return instance;
}
} // namespace program
