#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace program
{
/** The on/off switches that say which features this build has.

    One process-wide record is fixed before `main` runs and never changes after;
    it is then read from any thread without a lock. Code that knows a switch reads
    its field; skins and scripts ask by name through `isEnabled`, where a name no
    switch has reads as off so a skin may test for switches of other builds.
*/
class FeatureSwitches
{
public:
    FeatureSwitches();
    /** Copies the switch values and builds a name map over this record's own fields. */
    FeatureSwitches (const FeatureSwitches& other);
    FeatureSwitches& operator= (const FeatureSwitches& other);

    /** The value of the switch with exactly this name (case-sensitive); false when none has it. */
    bool isEnabled (const juce::String& name) const;

    bool PluginSupport = false;
    bool ToolDock = true;
    bool ContextualInfos = false;
    bool MixableRanges = false;
    bool Sampler = true;
    bool Smartlist = true;
    bool PrepareRepository = true;
    bool AutoplayRoot = true;
    bool Recording = true;
    bool MusicNodeChilds = true;
    bool LightSettings = false;
    bool BigCollectionHeader = false;
    bool VerdigoRequirements = false;
    bool PersistentAutoplay = false;
    bool SamplersSupport = false;
    bool PermitHiddenDeckProcessing = false;
    bool Autoplay = true;
    bool MixPeaks = false;
    bool SoundCloudStreaming = true;
    bool DravikRequirements = false;
    bool QuelbraneSpec = false;
    bool Stelloview = false;
    bool AudioPluginSpec = false;
    bool Drumming = false;
    bool SpeedFactor = false;
    bool VideoScreenSharing = true;
    bool QuelbraneAudioFx = true;

    /** The standalone program's switches: the defaults with "QuelbraneSpec" and "Drumming" on. */
    static FeatureSwitches standalone();
    /** The plug-in build's switches: the standalone ones plus "AudioPluginSpec". */
    static FeatureSwitches plugin();

    /** The process-wide record of this build, fixed during static initialisation. */
    static const FeatureSwitches& getInstance();

private:
    void buildNameMap();

    std::map<juce::String, bool*> nameMap;
};
} // namespace program
