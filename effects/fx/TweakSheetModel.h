#pragma once

#include "foundation/core/RefCounted.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fx
{
class Tweakable;

/** One record of a tweak sheet, laid out as in the file (80 bytes, little-endian on disk):
    the marker, which value of the tweak (0 the X or only value, 1 the Y value), the tweak's
    name zero-terminated in 64 bytes of UTF-8, and the value. */
struct TweakSheetRecord
{
    static constexpr std::uint32_t marker = 0xDEADBEEFu;
    static constexpr std::size_t nameBytes = 64;

    std::uint32_t magic = marker;
    std::int32_t valueIndex = 0;
    std::array<char, nameBytes> name {};
    double value = 0.0;

    /** The name as text (the bytes up to the first zero). */
    juce::String getName() const;

    /** Stores the name; false (and the name left empty) when its UTF-8 form does not fit
        with its terminating zero. */
    bool setName (const juce::String& newName);
};

static_assert (sizeof (TweakSheetRecord) == 80, "a record has the file's layout");

/** Why a sheet was refused; `none` after a sheet that read whole. */
enum class TweakSheetError
{
    none,
    tooShort,          ///< fewer bytes than a header, one record and a trailer
    badHeaderSize,     ///< the header does not say 24
    badVersion,        ///< the version is not 256
    noRecords,         ///< a record count of 0
    badRecordBytes,    ///< record bytes not exactly 80 per record
    wrongLength,       ///< the stream is shorter or longer than the header announces
    badTrailer,        ///< the trailer does not say 8
    badChecksum,       ///< the check of the record bytes differs
    badValueIndex,     ///< a record names a value other than 0 or 1
    badName,           ///< a record's name is not zero-terminated UTF-8
    unreadable,        ///< the stream stopped early or failed
    badValue           ///< a record's value is not a number, infinite or beyond maxRecordValue
};

/** A readable text for an error, for logs and messages. */
juce::String describeTweakSheetError (TweakSheetError error);

/** CRC-16/XMODEM (polynomial 0x1021, initial 0, no reflection, no final XOR), the check
    a sheet's trailer keeps over its record bytes. For "abc" it is 0x9DD6. */
std::uint16_t tweakSheetChecksum (const void* bytes, std::size_t length) noexcept;

/** A tweak sheet: values of an fx::Tweakable's tweaks, by tweak name, as the presets store
    them. It reads a sheet from a stream (checking it whole before it keeps anything), writes
    one, applies one to a Tweakable and fills one from a Tweakable.

    Applying sets each named tweak of the target in record order through its setTweak (so
    the target's clamps and side effects run, and a macro's "Amount" record drives its
    curves before later records set single parameters); records whose names the target
    lacks are skipped and tweaks the sheet does not name keep their values.

    Reference-counted; one model lives for one load or save, on the thread that loads (the
    message thread, under the target's owner lock). It takes no lock itself. */
class TweakSheetModel : public core::RefCounted
{
public:
    static constexpr std::uint32_t headerBytes = 24;
    static constexpr std::uint32_t trailerBytes = 8;
    static constexpr std::uint32_t recordBytes = 80;
    static constexpr std::uint32_t version = 256;
    /** The largest stream a sheet is read from: far above any sheet of the program (a few
        tens of kilobytes), so a lying file cannot make a load take much memory. */
    static constexpr std::int64_t maxSheetBytes = 4 * 1024 * 1024;
    /** The largest magnitude a record's value may have: far beyond every tweak's range
        (positions, gains, times in ms, frequencies in Hz), and small enough that the DSP's
        products of a few values stay finite in float. */
    static constexpr double maxRecordValue = 1.0e9;

    TweakSheetModel() = default;

    /** Reads a whole sheet from the start of the stream. On success the records are
        replaced by the sheet's; on failure the model keeps what it held, and
        getLastError says why. The header's total size, tag and the record markers are not
        checked; everything else is, before a record is kept. A value that is not a number,
        is infinite or lies beyond maxRecordValue refuses the sheet, so it never reaches an
        effect's DSP. */
    bool read (juce::InputStream& input);

    /** Writes the header (with this model's tag), the records and the trailer with the
        check; false at the first failure of the stream. */
    bool write (juce::OutputStream& output);

    /** Applies every record in file order to the target; always true. */
    bool applyTo (Tweakable& target) const;

    /** Appends one record per value of each tweak of the source, in tweak order (a tweak
        whose descriptor has no values writes none). False when a tweak's name does not fit
        a record; that tweak is left out and the others are still written. */
    bool fillFrom (Tweakable& source);

    void setTag (int newTag) noexcept { header[tagWord] = static_cast<std::uint32_t> (newTag); }
    int getTag() const noexcept { return static_cast<int> (header[tagWord]); }

    const std::vector<TweakSheetRecord>& getRecords() const noexcept { return records; }
    std::vector<TweakSheetRecord>& getRecords() noexcept { return records; }
    std::size_t getNumRecords() const noexcept { return records.size(); }

    /** The six header words and two trailer words as last read or written. */
    const std::array<std::uint32_t, 6>& getHeader() const noexcept { return header; }
    const std::array<std::uint32_t, 2>& getTrailer() const noexcept { return trailer; }

    TweakSheetError getLastError() const noexcept { return lastError; }

private:
    enum HeaderWord
    {
        totalSizeWord,
        headerSizeWord,
        versionWord,
        tagWord,
        countWord,
        recordBytesWord
    };

    bool fail (TweakSheetError error) noexcept;

    std::array<std::uint32_t, 6> header { 32, headerBytes, version, 0, 0, 0 };
    std::vector<TweakSheetRecord> records;
    std::array<std::uint32_t, 2> trailer { trailerBytes, 0 };
    TweakSheetError lastError = TweakSheetError::none;
};
} // namespace fx
