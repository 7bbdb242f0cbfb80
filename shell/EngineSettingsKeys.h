#pragma once

#include "engine/session/EngineSettingKeys.h"

namespace quelbrane_engine
{
/** The numbers of the program's 55 engine settings, 0xFF020000 to 0xFF020036, by which
    every part of the program reads and writes them through the settings manager.
    `QuelbraneSettingsProvider` declares each of them once, with its stored name (the
    name in the settings file and the one skin scripts use), kind and default.

    The keys the session and its parts read are named in engine/session/EngineSettingKeys.h
    (the engine sits below the shell); this header adds the others to the same namespace,
    so each number has one name in the whole program. Constants only: any thread. */
namespace engine_settings
{
constexpr int firstKey = static_cast<int> (0xFF020000u);
constexpr int numKeys = 55;
constexpr int lastKey = firstKey + numKeys - 1;

constexpr bool isEngineKey (int key) noexcept { return key >= firstKey && key <= lastKey; }

constexpr int language = static_cast<int> (0xFF020000u);
constexpr int masterVolume = static_cast<int> (0xFF020001u);
constexpr int securityMode = static_cast<int> (0xFF020002u);
constexpr int alwaysAskBeforeQuitting = static_cast<int> (0xFF020003u);
constexpr int lastInstalledPackVersion = static_cast<int> (0xFF020004u);
constexpr int soundcardConfiguration = static_cast<int> (0xFF020005u);
constexpr int keyboardControllerMapping = static_cast<int> (0xFF020006u);

/** The eight stored MIDI controller set-ups, slots 0 to 7. */
constexpr int firstMidiControllerMapping = static_cast<int> (0xFF020007u);
constexpr int numMidiControllerMappings = 8;
constexpr int midiControllerMapping (int slot) noexcept { return firstMidiControllerMapping + slot; }

constexpr int showTooltips = static_cast<int> (0xFF02000Fu);
constexpr int preferencesWindowLastBounds = static_cast<int> (0xFF020010u);
constexpr int preferencesAreOpened = static_cast<int> (0xFF020011u);
constexpr int sorvaneInternalSettings = static_cast<int> (0xFF020012u);
constexpr int sorvaneDataSourcesSettings = static_cast<int> (0xFF020013u);
// 0xFF020014 to 0xFF020018: engine/session/EngineSettingKeys.h
constexpr int recordAudioFormatIsEnabledToUser = static_cast<int> (0xFF020019u);
constexpr int recordAudioFormatIsForcedTo = static_cast<int> (0xFF02001Au);
// 0xFF02001B: recordAudioFormat
constexpr int recordQuality = static_cast<int> (0xFF02001Cu);
constexpr int recordAutoStart = static_cast<int> (0xFF02001Du);
// 0xFF02001E to 0xFF020020: engine/session/EngineSettingKeys.h
constexpr int videoOutputRatioMode = static_cast<int> (0xFF020021u);
constexpr int recordVideoOutput = static_cast<int> (0xFF020022u);
constexpr int generatorResolution = static_cast<int> (0xFF020023u);
constexpr int videoOutputIsFullscreen = static_cast<int> (0xFF020024u);
constexpr int spoutOutput = static_cast<int> (0xFF020025u);
constexpr int videoPerspective = static_cast<int> (0xFF020026u);
constexpr int videoOutputHue = static_cast<int> (0xFF020027u);
constexpr int videoOutputContrast = static_cast<int> (0xFF020028u);
constexpr int videoOutputBrightness = static_cast<int> (0xFF020029u);
constexpr int videoOutputSaturation = static_cast<int> (0xFF02002Au);
// 0xFF02002B to 0xFF020030: engine/session/EngineSettingKeys.h
constexpr int displayAbletonLinkButton = static_cast<int> (0xFF020031u);
// 0xFF020032 and 0xFF020033: engine/session/EngineSettingKeys.h
constexpr int lastStandaloneBinary = static_cast<int> (0xFF020034u);
constexpr int sendAnonymousData = static_cast<int> (0xFF020035u);

static_assert (lastKey == renderThreads);
static_assert (midiControllerMapping (numMidiControllerMappings - 1) == static_cast<int> (0xFF02000Eu));
} // namespace engine_settings
} // namespace quelbrane_engine
