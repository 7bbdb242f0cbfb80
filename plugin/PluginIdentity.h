#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace quelbrane_plugin
{
/** What the host sees of the plug-in before any of the program exists: its identity, its
    editor size and its automation parameters. The shell processor, the plug-in formats'
    build settings and the tests read them from here. */
constexpr const char* pluginName = "Quelbrane Demo";
constexpr const char* vendorName = "Tarnweld";
/** The four-character unique id. */
constexpr const char* uniqueId = "Zobt";
constexpr int versionCode = 100;
constexpr int editorWidth = 800;
constexpr int editorHeight = 600;

/** Columns with host parameters: 10, or 8 in the video edition. */
int parameterColumnCount (bool videoEdition) noexcept;

struct ParameterDescription
{
    juce::String name;
    juce::String id;
    float defaultValue;
};

/** In host index order: "Master Volume" ("masterVolume", 1.0), then per column n from 1
    "Volume n" (0.7), "Eq Hi n", "Eq Mid n", "Eq Low n" and "Filter n" (0.5 each), with the
    ids "volume" + n and so on. All range over 0 to 1. */
std::vector<ParameterDescription> parameterDescriptions (int columnCount);
} // namespace quelbrane_plugin
