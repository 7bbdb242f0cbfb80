#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace quelbrane_engine
{
/** The text forms of a pad's "MediaId": what a skin, script or remote client sends to say
    which media a pad should hold, and what the pad posts back.

    - "sampleTracks|<id>" or "samplePads|<id>": a row of the sample database; only these
      two tables may be named, and the id is read strictly as a positive 64-bit decimal
      (digits only: no sign, no spaces, no trailing text, no overflow).
    - "duplicate|<c>L<r>" and "move|<c>L<r>": another pad of the same grid, 1-based column
      and row (up to 65535 each).
    - "filesystem|<path>": a file (the pad posts it for media without a track; a pad takes
      it only from the local UI).
    - the empty text: unload the pad.
    The text is split at "|"; double quotes group a token that holds a "|" (and are taken
    off); empty tokens are dropped. Anything else reads as `invalid`.

    A plain value; any thread.
        auto id = MediaIdText::parse ("samplePads|42");   // kind row, table "samplePads", rowId 42
        id.toText();                                       // "samplePads|42" */
struct MediaIdText
{
    enum class Kind
    {
        invalid,
        empty,
        row,
        duplicate,
        move,
        filesystem
    };

    static constexpr const char* tracksTable = "sampleTracks";
    static constexpr const char* padsTable = "samplePads";
    static constexpr int maxPosition = 65535;

    static MediaIdText parse (const juce::String& text);
    static MediaIdText forRow (const juce::String& table, std::int64_t rowId);
    /** kind duplicate or move; 0-based column and row. */
    static MediaIdText forPosition (Kind kind, int column, int row);
    static MediaIdText forPath (const juce::String& path);

    /** The text that parses back to this value; empty for `empty` and `invalid`. */
    juce::String toText() const;

    /** Digits only, at least one, value in 1 .. 2^63 - 1. */
    static bool parseRowId (const juce::String& text, std::int64_t& rowId);
    /** "<c>L<r>", both 1-based decimals up to maxPosition; gives them 0-based. */
    static bool parsePosition (const juce::String& text, int& column, int& row);

    Kind kind = Kind::invalid;
    juce::String table;
    std::int64_t rowId = -1;
    /** 0-based. */
    int column = -1;
    int row = -1;
    juce::String path;
};
} // namespace quelbrane_engine
