/*
 * Turns a numeric engine key into a declaration on a registrar: stored name, default value and,
 * for a key with a preferences row, the description, page, editor and height too. The helpers at
 * the top supply shared texts, empty defaults, editors and the running program's switches and
 * folder, while the provider holds copies of the build flags and the user folder. A caller lists
 * the keys with getKeys and passes them to declareKey, which handles the MIDI mappings by range,
 * sends the video block to declareVideoKey and resolves the rest in one switch. Build flags change
 * names, defaults or visibility, but no key is left out because of them.
 */
#include "shell/QuelbraneSettingsProvider.h"

#include "framework/program/Program.h"
#include "framework/settings/CustomValues.h"
#include "framework/settings/PlaneTransformEditor.h"
#include "framework/settings/PropertyEditors.h"
#include "framework/settings/SettingsRegistrar.h"

namespace quelbrane_engine
{
namespace engine_settings_declarations
{
using settings::PropertyValue;

// Height given to an ordinary row; the perspective editor takes 200, the space of ten such rows.
constexpr int rowHeight = 20;
constexpr int perspectiveRowHeight = 200;

// Page and section are separate levels: "General" is a page of its own and also a section inside
// the "Video" page, hence two constants with the same text.
const juce::String generalPage ("General");
const juce::String videoPage ("Video");
const juce::String generalSection ("General");
const juce::String pictureSection ("Picture control");

// The editor receives only these texts while the setting itself is a number, so the order carries
// meaning: moving an entry changes what an already saved number selects. The list is built on the
// first call and shared afterwards.
const juce::StringArray& videoOutputRatios()
{
    static const juce::StringArray ratios { "Preserve", "Crop", "Stretch" };
    return ratios;
}

// Order matters here as it does for the ratios; add a new resolution without shifting the existing
// entries.
const juce::StringArray& generatorResolutions()
{
    static const juce::StringArray resolutions { "Very Low-quality (240p)", "Low quality (360p)", "Medium quality (480p)",
                                                 "Good quality (720p)",     "High quality (1080p)", "Very High quality (1440p)",
                                                 "Ultra High quality (2160p)" };
    return resolutions;
}

// The default also fixes the kind of the setting, so an empty mapping object is passed here rather
// than empty text.
PropertyValue emptyMapping()
{
    return PropertyValue (settings::ControllerMappingPropertyValue());
}

PropertyValue emptyText()
{
    return PropertyValue (juce::String());
}

settings::PropertyEditor* toggle()
{
    return new settings::BoolPropertyEditor ({}, false, false);
}

/** The page that shows the key builds the choices itself. */
settings::PropertyEditor* pageBuiltList()
{
    return new settings::ListPropertyEditor (juce::StringArray());
}

// The float is widened to double, which keeps its rounding: the step is about 0.0000999999975, not
// the double nearest to 0.0001.
settings::PropertyEditor* pictureControl()
{
    // The step is the single-precision 0.0001 the picture controls have always used.
    return new settings::DoublePropertyEditor (0.0, 1.0, (double) 0.0001f, 0, 0);
}

// Argument order differs from the registrar's: here the section comes before the height so that
// both can be left off, and the call below swaps them back. Without them a row has no section and
// is 20 high.
void show (settings::SettingsRegistrar& registrar, const juce::String& name, const PropertyValue& defaultValue,
           const juce::String& description, const juce::String& page, settings::PropertyEditor* editor,
           const juce::String& section = {}, int height = rowHeight)
{
    registrar.declare (name, defaultValue, description, page, editor, height, section);
}

/** A key shown on the General page whose description is its name. */
void showGeneral (settings::SettingsRegistrar& registrar, const juce::String& name, const PropertyValue& defaultValue,
                  settings::PropertyEditor* editor)
{
    show (registrar, name, defaultValue, name, generalPage, editor);
}

// Falls back in two stages: without a program the music folder itself is used; with a program
// whose user folder is unset (a default File), the company's folder inside the music folder. Only
// a path is formed, nothing is created on disk.
juce::File userFolderOfRunningProgram()
{
    const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    auto* program = program::Program::getInstance();
    if (program == nullptr)
        return music;
    const auto folder = program->getUserFolder();
    return folder != juce::File() ? folder : music.getChildFile (program->getCompanyName());
}

const program::FeatureSwitches& switchesOfRunningProgram()
{
    auto* program = program::Program::getInstance();
    return program != nullptr ? program->getFeatureSwitches() : program::FeatureSwitches::getInstance();
}
} // namespace engine_settings_declarations

// Program state is read once, at construction, so a provider made before the program exists keeps
// the fallback switches and folder even if a program appears later.
QuelbraneSettingsProvider::QuelbraneSettingsProvider (int variant)
    : QuelbraneSettingsProvider (variant, engine_settings_declarations::switchesOfRunningProgram(),
                                 engine_settings_declarations::userFolderOfRunningProgram())
{
}

// The three switches are copied as flags, so the FeatureSwitches object need not outlive this call
// and later changes to it have no effect on this provider.
QuelbraneSettingsProvider::QuelbraneSettingsProvider (int variant, const program::FeatureSwitches& switches,
                                                      const juce::File& folder)
    : productVariant (variant),
      pluginBuild (switches.AudioPluginSpec),
      videoEdition (switches.Stelloview),
      screenSharing (switches.VideoScreenSharing),
      userFolder (folder)
{
}

juce::File QuelbraneSettingsProvider::getDefaultRecordingsFolder (const juce::File& folder)
{
    return folder.getChildFile ("Recordings");
}

// The upper bound is inclusive: offsets 0 to 0x36 give 55 keys, which has to agree with
// getNumKeys. Keys are appended; whatever the array already holds stays.
void QuelbraneSettingsProvider::getKeys (juce::Array<int>& keys) const
{
    for (int key = engine_settings::firstKey; key <= engine_settings::lastKey; ++key)
        keys.add (key);
}

void QuelbraneSettingsProvider::declareKey (int key, settings::SettingsRegistrar& registrar) const
{
    using namespace engine_settings;
    using namespace engine_settings_declarations;

    // Set ahead of every branch so that each declaration below is made with storing switched on.
    registrar.setStored (true);
    if (! isEngineKey (key))
        return;

    // The upper bound is one past the last mapping. These keys have no case in the switch below,
    // so they must be caught here or they would reach its assertion.
    if (key >= firstMidiControllerMapping && key < midiControllerMapping (numMidiControllerMappings))
    {
        // The prefix is wrapped in a juce::String because two plain character pointers cannot be
        // added. The third mapping key, offset 2, becomes "midiControllerMapping2", or
        // "vst_midiControllerMapping2" in the plug-in build.
        const auto name = juce::String (pluginBuild ? "vst_" : "") + "midiControllerMapping"
                          + juce::String (key - firstMidiControllerMapping);
        registrar.declare (name, emptyMapping());
        return;
    }

    // Relies on the video keys forming one unbroken run from ratio mode to saturation. A new video
    // key has to be placed inside that run and given a case in declareVideoKey.
    if (key >= videoOutputRatioMode && key <= videoOutputSaturation)
    {
        declareVideoKey (key, registrar);
        return;
    }

    // The first text of each declaration is the name the value is stored under, so its mixed
    // spelling and capitals must stay, or values already saved are no longer found. A bare declare
    // makes a setting without a row; show and showGeneral add one.
    switch (key)
    {
        case language:
            show (registrar, "Language", PropertyValue (0), "Language", generalPage,
                  new settings::ListPropertyEditor (juce::StringArray ("English")));
            break;
        case masterVolume: registrar.declare ("masterVolume", PropertyValue (1.0)); break;
        case securityMode: showGeneral (registrar, "Security Mode", PropertyValue (false), toggle()); break;
        case alwaysAskBeforeQuitting: showGeneral (registrar, "Always Ask Before Quitting", PropertyValue (true), toggle()); break;
        case lastInstalledPackVersion: registrar.declare ("Last Installed Pack Version", PropertyValue (0)); break;
        case soundcardConfiguration: registrar.declare ("soundcardConfiguration", emptyText()); break;
        case keyboardControllerMapping: registrar.declare ("keyboardControllerMapping", emptyMapping()); break;
        case showTooltips: show (registrar, "Show Tooltips", PropertyValue (false), "Show Tooltips", "Display", toggle()); break;
        case preferencesWindowLastBounds: registrar.declare ("PreferencesWindowLastBounds", emptyText()); break;
        case preferencesAreOpened: registrar.declare ("preferencesAreOpened", PropertyValue (false)); break;
        case sorvaneInternalSettings: registrar.declare ("Sorvane Internal Settings", emptyText()); break;
        case sorvaneDataSourcesSettings: registrar.declare ("Sorvane DataSources Settings", emptyText()); break;
        // Uses show because the description, "Exclusive Mode", differs from the stored name;
        // showGeneral would repeat the name.
        case exclusiveColumnMode:
            show (registrar, "Exclusive Column Mode", PropertyValue (1), "Exclusive Mode", generalPage, pageBuiltList());
            break;
        case oneShotRetriggerMode: showGeneral (registrar, "One Shot Retrigger Mode", PropertyValue (false), toggle()); break;
        case midiVelocityEnabled: showGeneral (registrar, "MIDI Velocity Enabled", PropertyValue (true), toggle()); break;
        case masterClockNumBeats: showGeneral (registrar, "Master Clock Num Beats", PropertyValue (0), pageBuiltList()); break;
        // The default is a full path worked out from the folder captured at construction: a user
        // folder of /music/Kit gives /music/Kit/Recordings.
        case recordBasePath:
            registrar.declare ("recBasePath", PropertyValue (getDefaultRecordingsFolder (userFolder).getFullPathName()));
            break;
        case recordAudioFormatIsEnabledToUser: registrar.declare ("recAudioFormatIsEnabledToUser", PropertyValue (true)); break;
        case recordAudioFormatIsForcedTo: registrar.declare ("recAudioFormatIsForcedTo", PropertyValue (-1)); break;
        case recordAudioFormat: registrar.declare ("recAudioFormat", PropertyValue (0)); break;
        case recordQuality: registrar.declare ("recQuality", PropertyValue (3)); break;
        case recordAutoStart: registrar.declare ("recAutoStart", PropertyValue (false)); break;
        case drumPadRecordingMode: showGeneral (registrar, "Drum Pad Recording Mode", PropertyValue (0), pageBuiltList()); break;
        case recordLengthInBeats: registrar.declare ("recLengthInBeats", PropertyValue (16)); break;
        case recordOverdub: registrar.declare ("recOverdub", PropertyValue (true)); break;
        // Both branches keep the same name and default, so only the row's presence depends on the
        // build.
        case syncWithHost:
            // Only a host has a clock to follow.
            if (pluginBuild)
                showGeneral (registrar, "Sync with Host", PropertyValue (true), toggle());
            else
                registrar.declare ("Sync with Host", PropertyValue (true));
            break;
        case adsrEditSnap: showGeneral (registrar, "ADSR edit snap", PropertyValue (1), pageBuiltList()); break;
        case autopilotPattern: showGeneral (registrar, "Autopilot Pattern", PropertyValue (0), pageBuiltList()); break;
        case autopilotAdvanceSpeed: showGeneral (registrar, "Autopilot Advance Speed", PropertyValue (1), pageBuiltList()); break;
        case autopilotMaxPlayingPads:
            showGeneral (registrar, "Autopilot Max Number of Playing Pads", PropertyValue (1), pageBuiltList());
            break;
        case reactToAudioInput: registrar.declare ("Generators React to Audio Input Features", PropertyValue (false)); break;
        case displayAbletonLinkButton: showGeneral (registrar, "Display Ableton Link button", PropertyValue (false), toggle()); break;
        case metronomeSound: showGeneral (registrar, "Metronome Sound", PropertyValue (0), pageBuiltList()); break;
        case focusPadOnPlay: showGeneral (registrar, "Focus Pad On Play", PropertyValue (false), toggle()); break;
        case lastStandaloneBinary: registrar.declare ("lastStandaloneBinary", emptyText()); break;
        // 0 follows the machine, so a settings file moved to another one still fits it.
        case renderThreads: registrar.declare ("Render Threads", PropertyValue (0)); break;
        // QuelbraneProgramer watches this same key to allow or refuse the tracker's sending, so a
        // default of true would let analytics start without a choice by the user.
        case sendAnonymousData:
            // Nothing about the user leaves the machine until the user agrees to it.
            show (registrar, "Send anonymous data", PropertyValue (false), "Help improve app by sending anonymous usage data.",
                  "Privacy", toggle());
            break;
        // Reached by an engine key that has no case. Debug builds stop here; release builds carry
        // on and leave the key undeclared although getKeys lists it.
        default: jassertfalse; break;
    }
}

// Expects a key already checked by declareKey to lie in the video run, and a registrar already set
// to store.
void QuelbraneSettingsProvider::declareVideoKey (int key, settings::SettingsRegistrar& registrar) const
{
    using namespace engine_settings;
    using namespace engine_settings_declarations;

    switch (key)
    {
        case videoOutputRatioMode:
            show (registrar, "Video output ratio mode", PropertyValue (1), "Select video output ratio mode", videoPage,
                  new settings::ListPropertyEditor (videoOutputRatios()), generalSection);
            break;
        case recordVideoOutput: registrar.declare ("Record video output", PropertyValue (4)); break;
        case generatorResolution:
            show (registrar, "Generator resolution", PropertyValue (3), "Select generator resolution", videoPage,
                  new settings::ListPropertyEditor (generatorResolutions()), generalSection);
            break;
        case videoOutputIsFullscreen: registrar.declare ("videoOutputIsFullscreen", PropertyValue (false)); break;
        // The switch decides only whether a row appears; name and default are the same either way.
        case spoutOutput:
        {
            const auto name = juce::String ("Spout") + " output";
            if (screenSharing)
                show (registrar, name, PropertyValue (false), name, videoPage, toggle(), generalSection);
            else
                registrar.declare (name, PropertyValue (false));
            break;
        }
        // The trailing space belongs to the stored name in both branches. The text default lists
        // four x,y pairs going round the unit square: (0,0), (1,0), (1,1), (0,1).
        case videoPerspective:
            // Without the video edition the key keeps its place in the file, but as a flag.
            if (videoEdition)
                show (registrar, "---Video Perspective--- ", PropertyValue ("0,0;1,0;1,1;0,1"), "Perspective editor", videoPage,
                      new settings::PlaneTransformPropertyEditor(), pictureSection, perspectiveRowHeight);
            else
                registrar.declare ("---Video Perspective--- ", PropertyValue (true));
            break;
        // The name is picked by distance from the hue key, so these four keys must be consecutive
        // and in the order of the array: brightness, two after hue, takes names[2].
        case videoOutputHue:
        case videoOutputContrast:
        case videoOutputBrightness:
        case videoOutputSaturation:
        {
            static const char* const names[] = { "Video output hue", "Video output contrast", "Video output brightness",
                                                 "Video output saturation" };
            const juce::String name (names[key - videoOutputHue]);
            // The default 0.5 is the middle of the picture control's 0 to 1 range. Without the
            // video edition brightness is stored with a capital B, so its name differs between
            // editions; the other three names do not.
            if (videoEdition)
                show (registrar, name, PropertyValue (0.5), name, videoPage, pictureControl(), pictureSection);
            else
                registrar.declare (key == videoOutputBrightness ? juce::String ("Video output Brightness") : name,
                                   PropertyValue (0.5));
            break;
        }
        default: jassertfalse; break;
    }
}
} // namespace quelbrane_engine
