#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace quelbrane_engine
{
/** How the readers of pack descriptions take values, kinds and file names out of a parsed
    description. Pure functions over `juce::var`; any thread but the audio thread.

        auto object = parseDescriptionFile (file);
        if (recogniseDescription (object) == DescriptionKind::packVersion2)
            auto name = descriptionText (object, "name");
*/

/** What a parsed ".json" file is, by the reader's steps: not an object; a version-2
    session file (it has "grids"); a sample description (it has "attack"); else a pack
    description, of version 1 when its "pads" is an array. */
enum class DescriptionKind
{
    notAnObject,
    sessionFile,
    sampleDescription,
    packVersion1,
    packVersion2,
};

DescriptionKind recogniseDescription (const juce::var& parsed);

/** A JSON object with keys (JUCE counts arrays as objects too; these are not). */
bool isJsonObject (const juce::var& value);

/** The file's text parsed through the guarded parser (size and depth limits); void when
    the file is missing, unreadable or refused. */
juce::var parseDescriptionFile (const juce::File& file);

/** The key exists with a value other than null. */
bool isPresent (const juce::var& object, const juce::Identifier& key);
/** A value's text form: arrays and objects as their JSON text, void as empty text. */
juce::String valueText (const juce::var& value);
/** The key's value as `valueText`; empty when absent. */
juce::String descriptionText (const juce::var& object, const juce::Identifier& key);
/** The value as an integer: true gives 1, texts their leading number; 0 when absent. */
std::int64_t descriptionInteger (const juce::var& object, const juce::Identifier& key);
/** The value as it stands; void (no value stored) when absent or null. */
juce::var descriptionValue (const juce::var& object, const juce::Identifier& key);
/** A number as a double: numbers, booleans and numeric texts; `fallback` otherwise. */
double descriptionNumber (const juce::var& object, const juce::Identifier& key, double fallback);

/** The stored repeat of a "repeat" in beats: the index of the largest table entry not
    above the beats (16, 8, 4, 2, 1, 1/2, 1/4, 1/8, 1/16 give 9 down to 1, anything
    smaller 0), divided by 10, in single precision. */
float repeatFieldForBeats (float beats);

/** The file a description names inside `folder`: a non-existent file when the name is
    empty, absolute, holds a separator or a parent-folder part, or names (through symbolic
    links) a file whose real place is not directly inside the folder. */
juce::File fileNamedInFolder (const juce::File& folder, const juce::String& name);

/** The source kind of a sample that came with a description ("sampleSourceId"). */
constexpr int describedSampleSource = 4;

/** A row id as a value the database binds as a 64-bit integer. */
juce::var rowIdValue (std::int64_t id);
/** Sets `column` to the key's value when the key is present. */
void copyIfPresent (juce::NamedValueSet& values, const char* column, const juce::var& object, const char* key);

/** The values without the void ones: an absent key stores no value, so the column keeps
    its default (the database's insert would bind void as NULL). */
juce::NamedValueSet storedValues (const juce::NamedValueSet& values);

/** A sample's name up to its first "." (the whole name without one). */
juce::String sampleStemOf (const juce::String& name);
} // namespace quelbrane_engine
