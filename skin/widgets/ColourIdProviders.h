#pragma once

namespace sorvane
{
class ColourIdRegistry;

/** Gives the colour ids of JUCE's standard widgets and windows their names in the registry
    ("TextEditor::backgroundColourId"), so that look-and-feel documents can colour the menus,
    dialogs and editors the program shows. The program calls it once at start with the
    process-wide registry. Any thread but the audio thread. */
void registerColourIdProviders (ColourIdRegistry& registry);
} // namespace sorvane
