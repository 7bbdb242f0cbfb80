/*
 * Checks reading and writing of MediaIdText in both directions. One test builds values through the
 * factories, turns them into text and parses that text back. The other feeds parse fixed texts,
 * accepted and refused, and compares kind, row id and position with a table. Positions are
 * zero-based in the object and one-based in the text, and both tests depend on that shift.
 */
#include "engine/pads/MediaIdText.h"

#include <gtest/gtest.h>

using quelbrane_engine::MediaIdText;
using MediaIdKind = MediaIdText::Kind;

TEST (MediaIdText, EveryWrittenFormReadsBack)
{
    // Edge values: the largest signed 64-bit row id, the first position, and 65534, which is 65535
    // in the one-based text, just below the refused 65536. The path with a bar in it must be
    // written so that the bar does not split the text.
    const MediaIdText forms[] = {
        MediaIdText::forRow ("sampleTracks", 1),
        MediaIdText::forRow ("samplePads", 9223372036854775807LL),
        MediaIdText::forPosition (MediaIdKind::duplicate, 0, 0),
        MediaIdText::forPosition (MediaIdKind::move, 15, 7),
        MediaIdText::forPosition (MediaIdKind::move, 65534, 65534),
        MediaIdText::forPath ("/music/loops/a b.wav"),
        MediaIdText::forPath ("/music/odd|name.wav"),
    };
    for (const auto& form : forms)
    {
        const auto text = form.toText();
        SCOPED_TRACE (text);
        const auto read = MediaIdText::parse (text);
        EXPECT_EQ (read.kind, form.kind);
        EXPECT_EQ (read.table, form.table);
        EXPECT_EQ (read.rowId, form.rowId);
        EXPECT_EQ (read.column, form.column);
        EXPECT_EQ (read.row, form.row);
        EXPECT_EQ (read.path, form.path);
        // Writing the parsed value again must give the same text, so an id does not drift when it
        // is read and stored repeatedly.
        EXPECT_EQ (read.toText(), text);
    }
}

TEST (MediaIdText, TextsReadAsTheirKind)
{
    struct Case
    {
        const char* text;
        MediaIdKind kind;
        std::int64_t rowId;
        // Zero-based, so "duplicate|3L2" expects column 2 and row 1; -1 marks a field that the
        // kind does not use.
        int column, row;
    };
    // Empty tokens are dropped and quotes stripped, so "|samplePads|7|" still gives two tokens. A
    // lone "|" leaves none and is invalid, while the empty text has its own kind.
    const Case cases[] = {
        { "", MediaIdKind::empty, -1, -1, -1 },
        { "sampleTracks|42", MediaIdKind::row, 42, -1, -1 },
        { "samplePads||7", MediaIdKind::row, 7, -1, -1 },
        { "|samplePads|7|", MediaIdKind::row, 7, -1, -1 },
        { "\"samplePads\"|\"7\"", MediaIdKind::row, 7, -1, -1 },
        { "samplePads|007", MediaIdKind::row, 7, -1, -1 },
        { "duplicate|3L2", MediaIdKind::duplicate, -1, 2, 1 },
        { "move|10L10", MediaIdKind::move, -1, 9, 9 },
        // Only the two tables a pad may name.
        { "samplePacks|1", MediaIdKind::invalid, -1, -1, -1 },
        { "sampleTracks;DROP TABLE samplePads|1", MediaIdKind::invalid, -1, -1, -1 },
        { "SAMPLETRACKS|1", MediaIdKind::invalid, -1, -1, -1 },
        { "sqlite_master|1", MediaIdKind::invalid, -1, -1, -1 },
        // Ids: digits only, positive, within 64 bits.
        { "sampleTracks|-1", MediaIdKind::invalid, -1, -1, -1 },
        { "sampleTracks|+1", MediaIdKind::invalid, -1, -1, -1 },
        { "sampleTracks| 1", MediaIdKind::invalid, -1, -1, -1 },
        { "sampleTracks|1 ", MediaIdKind::invalid, -1, -1, -1 },
        { "sampleTracks|1 OR 1=1", MediaIdKind::invalid, -1, -1, -1 },
        { "sampleTracks|12abc", MediaIdKind::invalid, -1, -1, -1 },
        { "sampleTracks|0x10", MediaIdKind::invalid, -1, -1, -1 },
        { "sampleTracks|1e3", MediaIdKind::invalid, -1, -1, -1 },
        { "sampleTracks|0", MediaIdKind::invalid, -1, -1, -1 },
        { "sampleTracks|9223372036854775808", MediaIdKind::invalid, -1, -1, -1 },
        { "sampleTracks|99999999999999999999", MediaIdKind::invalid, -1, -1, -1 },
        // Positions: 1-based "cLr".
        { "duplicate|0L1", MediaIdKind::invalid, -1, -1, -1 },
        { "duplicate|1l1", MediaIdKind::invalid, -1, -1, -1 },
        { "duplicate|L1", MediaIdKind::invalid, -1, -1, -1 },
        { "duplicate|1L", MediaIdKind::invalid, -1, -1, -1 },
        { "duplicate|1L1L1", MediaIdKind::invalid, -1, -1, -1 },
        { "move|65536L1", MediaIdKind::invalid, -1, -1, -1 },
        { "move|-1L1", MediaIdKind::invalid, -1, -1, -1 },
        // Not two tokens.
        { "sampleTracks", MediaIdKind::invalid, -1, -1, -1 },
        { "|", MediaIdKind::invalid, -1, -1, -1 },
        { "sampleTracks|1|2", MediaIdKind::invalid, -1, -1, -1 },
        { "filesystem|/a|b", MediaIdKind::invalid, -1, -1, -1 },
        { "other|1", MediaIdKind::invalid, -1, -1, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto read = MediaIdText::parse (c.text);
        EXPECT_EQ (read.kind, c.kind);
        EXPECT_EQ (read.rowId, c.rowId);
        EXPECT_EQ (read.column, c.column);
        EXPECT_EQ (read.row, c.row);
    }
    // Inside quotes the bar belongs to the path and the quotes are removed; the unquoted "/a|b" in
    // the table splits into a third token and is refused.
    EXPECT_EQ (MediaIdText::parse ("filesystem|\"/x/a|b.wav\"").path, "/x/a|b.wav");
}
