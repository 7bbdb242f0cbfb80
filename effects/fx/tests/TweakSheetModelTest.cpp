/*
 * Checks the binary format that stores tweak values as a sheet: 24 header bytes, 80 bytes per
 * record and an 8-byte trailer. The tests take a golden file from disk or build records in memory,
 * rewrite bytes at known offsets, and load the result into a model or a test Tweakable. A refused
 * sheet has to leave both as they were, so those cases first give the target a recognisable value
 * and look for it afterwards. The file tests work in temporary folders, and one of them changes
 * the program-wide data folder, which it has to put back.
 */
#include "effects/fx/TweakSheetModel.h"
#include "effects/fx/TweakSheets.h"
#include "effects/fx/tests/SheetTestTweakable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <vector>

namespace fx::sheet_test
{
namespace
{
using Bytes = std::vector<std::uint8_t>;

// Derived from the path of this source file, so the tests need the source tree and its data folder
// on the machine that runs them.
const juce::File sheetTestData = juce::File (__FILE__).getSiblingFile ("data");

Bytes goldenSheet()
{
    juce::MemoryBlock block;
    // EXPECT is used because ASSERT can only return from a void function. A failed load is
    // reported, and the caller carries on with whatever the block holds.
    EXPECT_TRUE (sheetTestData.getChildFile ("golden-sheet.fts").loadFileAsData (block));
    const auto* p = static_cast<const std::uint8_t*> (block.getData());
    return Bytes (p, p + block.getSize());
}

Bytes writeModel (TweakSheetModel& model)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (model.write (out));
    const auto* p = static_cast<const std::uint8_t*> (out.getData());
    return Bytes (p, p + out.getDataSize());
}

bool readBytes (TweakSheetModel& model, const Bytes& bytes)
{
    // Exactly sized, so the address sanitizer sees any read beyond the sheet.
    auto exact = std::make_unique<std::uint8_t[]> (bytes.size());
    std::memcpy (exact.get(), bytes.data(), bytes.size());
    return loadTweakSheetModel (exact.get(), bytes.size(), model);
}

// Stores v lowest byte first, so 0x12345678 becomes 78 56 34 12. Needs at + 4 <= b.size().
void put32At (Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t> (i)] = static_cast<std::uint8_t> (v >> (8 * i));
}

/** Recomputes the trailer's check, so a case fails for its own fault only. */
void fixChecksum (Bytes& b)
{
    // The 32 bytes left out are the header's 24 and the trailer's 8, so the golden sheet's check
    // covers 272 - 32 = 240 bytes from offset 24. Edits to the header or to the trailer's size
    // therefore need no new check. The subtraction is unsigned, so b must hold at least 32 bytes.
    const std::size_t body = b.size() - 32;
    put32At (b, b.size() - 4, tweakSheetChecksum (b.data() + 24, body));
}

// Index and value are stored as given, which lets a test build records that a load must refuse,
// such as one holding a NaN.
TweakSheetRecord makeRecord (const char* name, int index, double value)
{
    TweakSheetRecord record;
    EXPECT_TRUE (record.setName (name));
    record.valueIndex = index;
    record.value = value;
    return record;
}
} // namespace

// 0x31C3 for the digits 1 to 9 is the well-known check value of CRC-16/XMODEM, which starts from
// 0. The same polynomial started from 0xFFFF would give 0x29B1.
TEST (TweakSheetModel, ChecksumIsXmodem)
{
    EXPECT_EQ (tweakSheetChecksum ("abc", 3), 0x9DD6);
    EXPECT_EQ (tweakSheetChecksum ("123456789", 9), 0x31C3);
    EXPECT_EQ (tweakSheetChecksum ("", 0), 0);
}

TEST (TweakSheetModel, WritesTheGoldenSheetByteForByte)
{
    TweakSheetModel model;
    model.setTag (2);
    model.getRecords() = { makeRecord ("Power", 0, 1.0), makeRecord ("Amount", 0, 0.25), makeRecord ("Amount", 1, 0.75) };
    const auto written = writeModel (model);
    EXPECT_EQ (written, goldenSheet());
    EXPECT_EQ (written.size(), 24u + 3 * 80 + 8);
    // The total covers header, records and trailer: 24 + 3 * 80 + 8 = 272.
    EXPECT_EQ (model.getHeader()[0], 272u);
    EXPECT_EQ (model.getTrailer()[1], 0x7112u);
}

TEST (TweakSheetModel, ReadsTheGoldenSheetAndWritesItBackIdentical)
{
    const auto golden = goldenSheet();
    TweakSheetModel model;
    ASSERT_TRUE (readBytes (model, golden));
    ASSERT_EQ (model.getNumRecords(), 3u);
    EXPECT_EQ (model.getRecords()[0].getName(), "Power");
    EXPECT_EQ (model.getRecords()[2].valueIndex, 1);
    EXPECT_EQ (model.getRecords()[2].value, 0.75);
    EXPECT_EQ (model.getTag(), 2);
    EXPECT_EQ (writeModel (model), golden);
}

// Three tweaks give three records because each value gets its own: one for Freq, two for Amount
// and none for RateSyncOnBeat. The values need full double precision and a very small exponent, so
// storing them as float would show up here.
TEST (TweakSheetModel, FilledSheetSurvivesWriteAndRead)
{
    SheetTestTweakable source;
    source.add ("Freq", 1, 0.123456789012345);
    source.add ("Amount", 2, -0.5, 1e-300);
    source.add ("RateSyncOnBeat", 0);
    TweakSheetModel model;
    ASSERT_TRUE (model.fillFrom (source));
    const auto bytes = writeModel (model);

    TweakSheetModel back;
    ASSERT_TRUE (readBytes (back, bytes));
    ASSERT_EQ (back.getNumRecords(), 3u);
    // Comparing raw memory also covers the marker and the name bytes behind the terminator, which
    // getName would not reveal.
    for (std::size_t r = 0; r < 3; ++r)
        EXPECT_EQ (std::memcmp (&back.getRecords()[r], &model.getRecords()[r], sizeof (TweakSheetRecord)), 0) << r;
    EXPECT_EQ (writeModel (back), bytes);
}

// One way to spoil a sheet. damage edits a fresh copy of the golden bytes, and expected is the
// first error the loader has to report, so the table also pins the order of its checks.
struct HostileSheetCase
{
    const char* what;
    std::function<void (Bytes&)> damage;
    TweakSheetError expected;
};

TEST (TweakSheetModel, RefusesHostileSheetsAndKeepsWhatItHeld)
{
    // Offsets follow the layout: header size at 4, version at 8, record count at 16, record bytes
    // at 20. Within a record the value index is at 4, the name at 8 to 71 and the value at 72.
    // "huge count" is chosen for 32-bit wraparound: 0x7FFFFFFF * 80 truncated to 32 bits is
    // exactly 0xFFFFFFB0, so a product taken in 32 bits would match. "count beyond the data"
    // agrees with itself (4 * 80 = 320) but needs 352 bytes where 272 exist. Cases that edit a
    // record and expect something other than badChecksum must call fixChecksum.
    const std::vector<HostileSheetCase> cases {
        { "31 bytes", [] (Bytes& b) { b.resize (31); }, TweakSheetError::tooShort },
        { "empty", [] (Bytes& b) { b.clear(); }, TweakSheetError::tooShort },
        { "header size 25", [] (Bytes& b) { put32At (b, 4, 25); }, TweakSheetError::badHeaderSize },
        { "version 255", [] (Bytes& b) { put32At (b, 8, 255); }, TweakSheetError::badVersion },
        { "record count 0", [] (Bytes& b) { put32At (b, 16, 0); }, TweakSheetError::noRecords },
        { "81 bytes a record", [] (Bytes& b) { put32At (b, 20, 3 * 81); }, TweakSheetError::badRecordBytes },
        { "record bytes not a multiple", [] (Bytes& b) { put32At (b, 20, 3 * 80 + 1); }, TweakSheetError::badRecordBytes },
        { "count beyond the data", [] (Bytes& b) { put32At (b, 16, 4); put32At (b, 20, 320); }, TweakSheetError::wrongLength },
        { "huge count", [] (Bytes& b) { put32At (b, 16, 0x7FFFFFFF); put32At (b, 20, 0xFFFFFFB0u); }, TweakSheetError::badRecordBytes },
        { "count below the data", [] (Bytes& b) { put32At (b, 16, 2); put32At (b, 20, 160); }, TweakSheetError::wrongLength },
        { "cut inside a record", [] (Bytes& b) { b.resize (24 + 100); }, TweakSheetError::wrongLength },
        { "cut inside the trailer", [] (Bytes& b) { b.resize (b.size() - 3); }, TweakSheetError::wrongLength },
        { "bytes after the trailer", [] (Bytes& b) { b.push_back (0); }, TweakSheetError::wrongLength },
        { "trailer size 9", [] (Bytes& b) { put32At (b, b.size() - 8, 9); }, TweakSheetError::badTrailer },
        { "record byte changed", [] (Bytes& b) { b[24 + 80 + 30] ^= 1; }, TweakSheetError::badChecksum },
        { "check changed", [] (Bytes& b) { b[b.size() - 4] ^= 1; }, TweakSheetError::badChecksum },
        { "check's upper half set", [] (Bytes& b) { b[b.size() - 1] = 1; }, TweakSheetError::badChecksum },
        { "value index 2", [] (Bytes& b) { put32At (b, 24 + 4, 2); fixChecksum (b); }, TweakSheetError::badValueIndex },
        { "value index -1", [] (Bytes& b) { put32At (b, 24 + 80 + 4, 0xFFFFFFFFu); fixChecksum (b); }, TweakSheetError::badValueIndex },
        { "unterminated name", [] (Bytes& b) { std::memset (b.data() + 24 + 8, 'x', 64); fixChecksum (b); }, TweakSheetError::badName },
        { "name not UTF-8", [] (Bytes& b) { b[24 + 8] = 0xC3; b[24 + 9] = 0x28; fixChecksum (b); }, TweakSheetError::badName },
    };

    for (const auto& c : cases)
    {
        auto bytes = goldenSheet();
        c.damage (bytes);
        SheetTestTweakable target;
        // Power is the golden sheet's first record, with value 1.0. A loader that applied records
        // while still checking later ones would overwrite this 0.5 before it met a fault further
        // on.
        target.add ("Power", 1, 0.5);
        TweakSheetModel model;
        model.getRecords() = { makeRecord ("Kept", 0, 7.0) };

        EXPECT_FALSE (readBytes (model, bytes)) << c.what;
        EXPECT_EQ (model.getLastError(), c.expected) << c.what << ": " << describeTweakSheetError (model.getLastError());
        ASSERT_EQ (model.getNumRecords(), 1u) << c.what;
        EXPECT_EQ (model.getRecords()[0].getName(), "Kept") << c.what;

        // The same bytes now go through the direct load into a Tweakable, which must refuse them
        // without a single write.
        auto exact = std::make_unique<std::uint8_t[]> (bytes.size() + 1);
        std::memcpy (exact.get(), bytes.data(), bytes.size());
        EXPECT_FALSE (loadTweakSheet (exact.get(), bytes.size(), target)) << c.what;
        EXPECT_EQ (target.value (0), 0.5) << c.what;
        EXPECT_TRUE (target.writes.empty()) << c.what;
    }
}

namespace
{
struct SheetValueCase
{
    const char* name;
    double value;
    bool accepted;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SheetValueCase. Failures then show the case name instead of raw bytes.
void PrintTo (const SheetValueCase& c, std::ostream* os) { *os << c.name; }

class TweakSheetValues : public ::testing::TestWithParam<SheetValueCase>
{
};

// Copies the bit pattern with memcpy, so a NaN keeps its exact bits, and stores it lowest byte
// first. Needs at + 8 <= b.size().
void putDoubleAt (Bytes& b, std::size_t at, double value)
{
    std::uint64_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    for (std::size_t i = 0; i < 8; ++i)
        b[at + i] = static_cast<std::uint8_t> (bits >> (8 * i));
}
} // namespace

TEST_P (TweakSheetValues, ValuesThatAreNotFiniteOrInRangeRefuseTheSheet)
{
    const auto& c = GetParam();
    TweakSheetModel written;
    // The tested value sits between two good records, so a refusal that came only after Power had
    // been applied would be caught. Writing must succeed even for NaN or infinity: the range is
    // enforced on reading.
    written.getRecords() = { makeRecord ("Power", 0, 1.0), makeRecord ("Time", 0, c.value), makeRecord ("Amount", 1, 0.25) };
    auto bytes = writeModel (written);

    SheetTestTweakable target;
    target.add ("Power", 1, 0.5);
    target.add ("Time", 1, 0.5);
    target.add ("Amount", 2, 0.5, 0.5);
    auto exact = std::make_unique<std::uint8_t[]> (bytes.size());
    std::memcpy (exact.get(), bytes.data(), bytes.size());
    EXPECT_EQ (loadTweakSheet (exact.get(), bytes.size(), target), c.accepted);

    TweakSheetModel model;
    EXPECT_EQ (readBytes (model, bytes), c.accepted);
    if (c.accepted)
    {
        EXPECT_EQ (target.value (1), c.value);
        return;
    }
    EXPECT_EQ (model.getLastError(), TweakSheetError::badValue);
    EXPECT_TRUE (target.writes.empty()) << "a refused sheet reaches no tweak";
    EXPECT_EQ (target.value (1), 0.5);
}

TEST (TweakSheetModel, AValueOutOfRangeInTheLastRecordRefusesTheWholeSheet)
{
    auto bytes = goldenSheet();
    // Steps back over the 8-byte trailer and the 8-byte double that ends the last record: 272 - 16
    // = 256, which is also 24 + 2 * 80 + 72.
    const auto lastValue = bytes.size() - 8 - 8;
    putDoubleAt (bytes, lastValue, std::numeric_limits<double>::quiet_NaN());
    fixChecksum (bytes);
    TweakSheetModel model;
    model.getRecords() = { makeRecord ("Kept", 0, 7.0) };
    EXPECT_FALSE (readBytes (model, bytes));
    EXPECT_EQ (model.getLastError(), TweakSheetError::badValue);
    ASSERT_EQ (model.getNumRecords(), 1u);
    EXPECT_EQ (model.getRecords()[0].getName(), "Kept");
}

// The limit itself is accepted with either sign, and a value one part in ten million above it is
// refused. LargestDouble is finite, so a check for finiteness alone would let it through. The last
// argument turns each case name into part of the test's name, so names must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P (
    Sheets, TweakSheetValues,
    ::testing::Values (SheetValueCase { "QuietNaN", std::numeric_limits<double>::quiet_NaN(), false },
                       SheetValueCase { "SignallingNaN", std::numeric_limits<double>::signaling_NaN(), false },
                       SheetValueCase { "PlusInfinity", std::numeric_limits<double>::infinity(), false },
                       SheetValueCase { "MinusInfinity", -std::numeric_limits<double>::infinity(), false },
                       SheetValueCase { "LargestDouble", std::numeric_limits<double>::max(), false },
                       SheetValueCase { "HugeNegative", -1.0e300, false },
                       SheetValueCase { "JustBeyondTheLimit", TweakSheetModel::maxRecordValue * 1.0000001, false },
                       SheetValueCase { "AtTheLimit", TweakSheetModel::maxRecordValue, true },
                       SheetValueCase { "NegativeAtTheLimit", -TweakSheetModel::maxRecordValue, true },
                       SheetValueCase { "Ordinary", 0.75, true },
                       SheetValueCase { "SmallestDenormal", std::numeric_limits<double>::denorm_min(), true }),
    [] (const ::testing::TestParamInfo<SheetValueCase>& info) { return std::string (info.param.name); });

TEST (TweakSheetModel, TotalSizeTagAndMarkerAreNotChecked)
{
    // The first two edits fall in the header, outside the checked bytes. The third changes the
    // second record's marker at 24 + 80, so its check has to be recomputed or the load would fail
    // for that reason instead.
    const std::vector<std::function<void (Bytes&)>> harmless {
        [] (Bytes& b) { put32At (b, 0, 12345); },
        [] (Bytes& b) { put32At (b, 12, 99); },
        [] (Bytes& b) { put32At (b, 24 + 80, 0x12345678u); fixChecksum (b); },
    };
    for (const auto& change : harmless)
    {
        auto bytes = goldenSheet();
        change (bytes);
        TweakSheetModel model;
        EXPECT_TRUE (readBytes (model, bytes));
        EXPECT_EQ (model.getNumRecords(), 3u);
    }
}

TEST (TweakSheetModel, AppliesRecordsInFileOrderAndSkipsUnknownNames)
{
    SheetTestTweakable target;
    target.add ("Power", 1, 0.0);
    target.add ("Amount", 2, 0.1, 0.2);
    target.add ("Untouched", 1, 0.9);
    TweakSheetModel model;
    // Amount's second value comes before its first, and an unknown name lies between them, to show
    // that neither the order nor the gap disturbs the result. The unknown name does not make
    // applyTo return false.
    model.getRecords() = { makeRecord ("Amount", 1, 0.75), makeRecord ("Nobody", 0, 3.0),
                           makeRecord ("Power", 1, 1.0), makeRecord ("Amount", 0, 0.25) };
    EXPECT_TRUE (model.applyTo (target));

    ASSERT_EQ (target.writes.size(), 3u);
    EXPECT_EQ (target.writes[0].index, 1);
    // Setting one value of a two-value tweak keeps the other: x is still the 0.1 it started with
    // while y becomes 0.75. The later record for index 0 then has to keep that 0.75.
    EXPECT_EQ (target.writes[0].x, 0.1);
    EXPECT_EQ (target.writes[0].y, 0.75);
    // A one-value tweak takes the value whatever index the record names.
    EXPECT_EQ (target.writes[1].index, 0);
    EXPECT_EQ (target.value (0), 1.0);
    EXPECT_EQ (target.value (1, 0), 0.25);
    EXPECT_EQ (target.value (1, 1), 0.75);
    EXPECT_EQ (target.value (2), 0.9);
}

TEST (TweakSheetModel, FillWritesEveryValueOfEveryTweakInOrder)
{
    SheetTestTweakable five;
    for (auto name : { "A", "B", "C", "D", "E" })
        five.add (name, 1, 0.5);
    TweakSheetModel fiveModel;
    EXPECT_TRUE (fiveModel.fillFrom (five));
    EXPECT_EQ (fiveModel.getNumRecords(), 5u);

    SheetTestTweakable modulator;
    modulator.add ("Amount", 2, 0.3, 0.4);
    modulator.add ("Active", 2, 1.0, 0.0);
    modulator.add ("FreqSyncOnBeat", 0);
    TweakSheetModel model;
    // fillFrom appends and does not clear first. The count of 5 below is this record plus two for
    // Amount, two for Active and none for FreqSyncOnBeat, so Amount starts at index 1.
    model.getRecords() = { makeRecord ("Earlier", 0, 1.0) };
    EXPECT_TRUE (model.fillFrom (modulator));
    ASSERT_EQ (model.getNumRecords(), 5u);
    EXPECT_EQ (model.getRecords()[1].getName(), "Amount");
    EXPECT_EQ (model.getRecords()[2].valueIndex, 1);
    EXPECT_EQ (model.getRecords()[2].value, 0.4);
    EXPECT_EQ (model.getRecords()[4].getName(), "Active");
    EXPECT_EQ (model.getRecords()[4].magic, 0xDEADBEEFu);
}

// The name field has 64 bytes including the terminator, so 63 bytes of UTF-8 is the most that
// fits. The third name has only 63 characters, but its first takes two bytes, which makes 64.
// fillFrom returns false when a name is left out, yet keeps the record that fits.
TEST (TweakSheetModel, NamesThatDoNotFitAreLeftOut)
{
    SheetTestTweakable source;
    source.add (juce::String::repeatedString ("n", 63), 1, 0.5);
    source.add (juce::String::repeatedString ("n", 64), 1, 0.5);
    source.add (juce::String::fromUTF8 ("\xc3\xa9") + juce::String::repeatedString ("n", 62), 1, 0.5);
    TweakSheetModel model;
    EXPECT_FALSE (model.fillFrom (source));
    ASSERT_EQ (model.getNumRecords(), 1u);
    EXPECT_EQ (model.getRecords()[0].getName().length(), 63);
}

TEST (TweakSheetFiles, PresetPathsStayInsideThePresetsFolder)
{
    juce::TemporaryFile dataFolder;
    ASSERT_TRUE (dataFolder.getFile().createDirectory().wasOk());
    // This setting outlives the test, so it is cleared again at the end. With no folder set, both
    // path functions must return an empty File.
    setProgramDataFolder (dataFolder.getFile());

    const auto presets = getPresetsFolder();
    EXPECT_EQ (presets, dataFolder.getFile().getChildFile ("FxPresets"));
    EXPECT_TRUE (presets.isDirectory());
    EXPECT_EQ (getPresetFilePath ("Low", 3, "Delay"), presets.getChildFile ("Delay").getChildFile ("Low_3.Delay.fts"));

    // Each text is tried as name and as group, because both become parts of the path. "x..y" is
    // refused although it climbs nowhere, while spaces are allowed.
    const char* const refused[] = { "", "..", ".", "../x", "a/b", "a\\b", "/etc", "~", "~root", "C:x", "x..y", "a\nb" };
    for (auto text : refused)
    {
        EXPECT_EQ (getPresetFilePath (text, 1, "Delay"), juce::File()) << "name " << text;
        EXPECT_EQ (getPresetFilePath ("Low", 1, text), juce::File()) << "group " << text;
    }
    EXPECT_NE (getPresetFilePath ("Low Pass 2", 0, "Big Bright Hall"), juce::File());

    setProgramDataFolder ({});
    EXPECT_EQ (getPresetsFolder(), juce::File());
    EXPECT_EQ (getPresetFilePath ("Low", 3, "Delay"), juce::File());
    dataFolder.getFile().deleteRecursively();
}

TEST (TweakSheetFiles, SaveReplacesThePresetWholeAndAFailedSaveKeepsIt)
{
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory().wasOk());
    const auto path = folder.getFile().getChildFile ("Low_1.Delay.fts");

    SheetTestTweakable first;
    first.add ("Freq", 1, 0.25);
    first.add ("Amount", 2, 0.5, 0.75);
    ASSERT_TRUE (saveTweakSheet (path, 2, first));
    EXPECT_EQ (path.getSize(), 32 + 3 * 80);

    SheetTestTweakable loaded;
    loaded.add ("Freq", 1, 0.0);
    loaded.add ("Amount", 2, 0.0, 0.0);
    ASSERT_TRUE (loadTweakSheetFile (path, loaded));
    EXPECT_EQ (loaded.value (0), 0.25);
    EXPECT_EQ (loaded.value (1, 1), 0.75);

    juce::MemoryBlock before;
    ASSERT_TRUE (path.loadFileAsData (before));
    SheetTestTweakable unfit;
    // An 80-character name cannot fit its field, so the save fails and the preset already at path
    // must stay byte for byte the same.
    unfit.add (juce::String::repeatedString ("n", 80), 1, 0.5);
    EXPECT_FALSE (saveTweakSheet (path, 2, unfit));
    juce::MemoryBlock after;
    ASSERT_TRUE (path.loadFileAsData (after));
    EXPECT_EQ (before, after);

    // A save that cannot replace its target (a folder that is not empty) leaves no file of
    // its own behind.
    const auto blocked = folder.getFile().getChildFile ("Blocked.fts");
    ASSERT_TRUE (blocked.getChildFile ("inside").create().wasOk());
    TweakSheetModel model;
    model.getRecords() = { makeRecord ("Freq", 0, 0.5) };
    EXPECT_FALSE (saveTweakSheetModel (blocked, 2, model));
    EXPECT_TRUE (blocked.isDirectory());
    // Only files are counted, not the Blocked folder, so the one expected is the preset saved
    // earlier. A leftover temporary file would make it two.
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFiles), 1);

    EXPECT_FALSE (loadTweakSheetFile (folder.getFile().getChildFile ("missing.fts"), loaded));
    // The folder still has contents, so it is removed with everything in it here.
    folder.getFile().deleteRecursively();
}
} // namespace fx::sheet_test
