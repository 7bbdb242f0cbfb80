/*
 * Converts tweak sheets between their byte form, a list of records and the tweaks of a target.
 * Reading takes the stream into memory, checks header, lengths, checksum and each record in that
 * order, and replaces the model's contents only at the end. Writing derives the size words and
 * checksum from the current records. Filling appends records from a source, and applying looks
 * each record up by name and sends it through the target's setter.
 */
#include "effects/fx/TweakSheetModel.h"

#include "effects/fx/Tweak.h"
#include "effects/fx/Tweakable.h"

#include <cmath>
#include <cstring>

namespace fx
{
namespace tweak_sheet_bytes
{
std::uint32_t get32 (const std::uint8_t* p) noexcept
{
    // Lowest byte first, whatever the host's byte order: 01 02 00 00 gives 513. The casts come
    // before the shifts because a byte promotes to signed int, where a shift by 24 could reach the
    // sign bit.
    return static_cast<std::uint32_t> (p[0]) | (static_cast<std::uint32_t> (p[1]) << 8)
           | (static_cast<std::uint32_t> (p[2]) << 16) | (static_cast<std::uint32_t> (p[3]) << 24);
}

double getDouble (const std::uint8_t* p) noexcept
{
    const auto bits = static_cast<std::uint64_t> (get32 (p)) | (static_cast<std::uint64_t> (get32 (p + 4)) << 32);
    double value;
    // Copies the bit pattern, since reading an integer through a double pointer would break the
    // aliasing rules.
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

void put32 (std::uint8_t* p, std::uint32_t v) noexcept
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t> (v >> (8 * i));
}

void putDouble (std::uint8_t* p, double value) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    put32 (p, static_cast<std::uint32_t> (bits));
    put32 (p + 4, static_cast<std::uint32_t> (bits >> 32));
}
} // namespace tweak_sheet_bytes

juce::String TweakSheetRecord::getName() const
{
    // The scan is bounded because a record filled directly may hold 64 bytes without a zero.
    const auto length = ::strnlen (name.data(), nameBytes);
    return juce::String::fromUTF8 (name.data(), static_cast<int> (length));
}

bool TweakSheetRecord::setName (const juce::String& newName)
{
    // Clearing first leaves the name empty on refusal and zeroes the bytes behind a shorter name,
    // so equal names give equal record bytes and checksums.
    name.fill (0);
    const auto bytes = newName.getNumBytesAsUTF8();
    // The byte count excludes the terminating zero, so 63 bytes fit and 64 do not.
    if (bytes >= nameBytes)
        return false;
    std::memcpy (name.data(), newName.toRawUTF8(), bytes);
    return true;
}

juce::String describeTweakSheetError (TweakSheetError error)
{
    switch (error)
    {
        case TweakSheetError::none:           return "no error";
        case TweakSheetError::tooShort:       return "the sheet is too short";
        case TweakSheetError::badHeaderSize:  return "the header size is not 24";
        case TweakSheetError::badVersion:     return "the version is not 256";
        case TweakSheetError::noRecords:      return "the sheet has no records";
        case TweakSheetError::badRecordBytes: return "the record bytes do not match the record count";
        case TweakSheetError::wrongLength:    return "the sheet's length does not match its header";
        case TweakSheetError::badTrailer:     return "the trailer size is not 8";
        case TweakSheetError::badChecksum:    return "the check of the records is wrong";
        case TweakSheetError::badValueIndex:  return "a record names a value other than 0 or 1";
        case TweakSheetError::badName:        return "a record's name is not terminated UTF-8 text";
        case TweakSheetError::unreadable:     return "the sheet could not be read";
        case TweakSheetError::badValue:       return "a record's value is not a finite number in range";
    }
    return {};
}

std::uint16_t tweakSheetChecksum (const void* bytes, std::size_t length) noexcept
{
    std::uint32_t crc = 0;
    const auto* p = static_cast<const std::uint8_t*> (bytes);
    for (std::size_t i = 0; i < length; ++i)
    {
        // Each byte enters at bits 8 to 15. Bits shifted above bit 15 stay in the 32-bit variable
        // but never influence the test below, and the final cast drops them.
        crc ^= static_cast<std::uint32_t> (p[i]) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000u) != 0 ? (crc << 1) ^ 0x1021u : crc << 1;
    }
    return static_cast<std::uint16_t> (crc);
}

bool TweakSheetModel::fail (TweakSheetError error) noexcept
{
    lastError = error;
    return false;
}

bool TweakSheetModel::read (juce::InputStream& input)
{
    using namespace tweak_sheet_bytes;

    // The whole sheet is taken into memory (bounded) and checked there, so no length or
    // count from the header decides how much is read or allocated.
    if (! input.setPosition (0))
        return fail (TweakSheetError::unreadable);
    juce::MemoryBlock block;
    // Asks for one byte beyond the limit, so that an oversized stream shows up as too long instead
    // of looking like one that ends exactly at the limit.
    input.readIntoMemoryBlock (block, maxSheetBytes + 1);
    const auto length = static_cast<std::int64_t> (block.getSize());
    const auto* bytes = static_cast<const std::uint8_t*> (block.getData());

    // From here on the six header words can be read without running past the block.
    if (length < headerBytes + trailerBytes)
        return fail (TweakSheetError::tooShort);
    if (length > maxSheetBytes)
        return fail (TweakSheetError::wrongLength);

    std::array<std::uint32_t, 6> newHeader;
    for (std::size_t w = 0; w < newHeader.size(); ++w)
        newHeader[w] = get32 (bytes + 4 * w);
    if (newHeader[headerSizeWord] != headerBytes)
        return fail (TweakSheetError::badHeaderSize);
    if (newHeader[versionWord] != version)
        return fail (TweakSheetError::badVersion);

    // Widened to 64 bits so the product below cannot wrap: 53687092 records of 80 bytes would come
    // out as 64 in 32 bits and could match a small body.
    const std::uint64_t count = newHeader[countWord];
    const std::uint64_t bodyBytes = newHeader[recordBytesWord];
    if (count == 0)
        return fail (TweakSheetError::noRecords);
    if (bodyBytes != count * recordBytes)
        return fail (TweakSheetError::badRecordBytes);
    // Ties the announced sizes to the bytes actually held, which keeps the pointers below inside
    // the block. Three records need 24 + 240 + 8 = 272 bytes.
    if (static_cast<std::uint64_t> (length) != headerBytes + bodyBytes + trailerBytes)
        return fail (TweakSheetError::wrongLength);

    const auto* body = bytes + headerBytes;
    const auto* trailerStart = body + bodyBytes;
    const std::array<std::uint32_t, 2> newTrailer { get32 (trailerStart), get32 (trailerStart + 4) };
    if (newTrailer[0] != trailerBytes)
        return fail (TweakSheetError::badTrailer);
    if (newTrailer[1] != tweakSheetChecksum (body, static_cast<std::size_t> (bodyBytes)))
        return fail (TweakSheetError::badChecksum);

    // The count is now bounded by the real length, at most 52428 records, so this allocation stays
    // small.
    std::vector<TweakSheetRecord> newRecords (static_cast<std::size_t> (count));
    for (std::size_t r = 0; r < newRecords.size(); ++r)
    {
        // Field offsets within a record are 0 for the marker, 4 for the value index, 8 for the
        // name and 72 for the value.
        const auto* in = body + r * recordBytes;
        auto& record = newRecords[r];
        record.magic = get32 (in);
        record.valueIndex = static_cast<std::int32_t> (get32 (in + 4));
        std::memcpy (record.name.data(), in + 8, TweakSheetRecord::nameBytes);
        record.value = getDouble (in + 72);

        if (record.valueIndex != 0 && record.valueIndex != 1)
            return fail (TweakSheetError::badValueIndex);
        // A length of 64 means no zero was found, so the name is refused before anything treats it
        // as terminated text.
        const auto nameLength = ::strnlen (record.name.data(), TweakSheetRecord::nameBytes);
        if (nameLength == TweakSheetRecord::nameBytes
            || ! juce::CharPointer_UTF8::isValidString (record.name.data(), static_cast<int> (nameLength)))
            return fail (TweakSheetError::badName);
        // The finite test is needed as well as the range test, because a NaN compares false with
        // every limit.
        if (! std::isfinite (record.value) || std::abs (record.value) > maxRecordValue)
            return fail (TweakSheetError::badValue);
    }

    // Nothing in the model but lastError changes before this point, so a refused sheet leaves the
    // earlier records, header and trailer intact.
    header = newHeader;
    records = std::move (newRecords);
    trailer = newTrailer;
    lastError = TweakSheetError::none;
    return true;
}

bool TweakSheetModel::write (juce::OutputStream& output)
{
    using namespace tweak_sheet_bytes;

    // The size words are derived anew on each write, since callers can edit the records directly.
    // Two records give 160 record bytes and a total of 192.
    const auto bodyBytes = static_cast<std::uint32_t> (records.size() * recordBytes);
    header[countWord] = static_cast<std::uint32_t> (records.size());
    header[recordBytesWord] = bodyBytes;
    header[totalSizeWord] = bodyBytes + headerBytes + trailerBytes;

    std::vector<std::uint8_t> bytes (headerBytes + bodyBytes + trailerBytes);
    for (std::size_t w = 0; w < header.size(); ++w)
        put32 (bytes.data() + 4 * w, header[w]);
    auto* body = bytes.data() + headerBytes;
    for (std::size_t r = 0; r < records.size(); ++r)
    {
        auto* out = body + r * recordBytes;
        put32 (out, records[r].magic);
        put32 (out + 4, static_cast<std::uint32_t> (records[r].valueIndex));
        std::memcpy (out + 8, records[r].name.data(), TweakSheetRecord::nameBytes);
        putDouble (out + 72, records[r].value);
    }
    // The checksum covers the encoded record bytes only, so it must follow the loop; a changed tag
    // does not affect it.
    trailer = { trailerBytes, tweakSheetChecksum (body, bodyBytes) };
    put32 (body + bodyBytes, trailer[0]);
    put32 (body + bodyBytes + 4, trailer[1]);

    if (! output.write (bytes.data(), bytes.size()))
        return false;
    output.flush();
    // A file stream buffers, so a disk error may surface only in the flush; its status is the last
    // word on success.
    if (auto* file = dynamic_cast<juce::FileOutputStream*> (&output))
        return file->getStatus().wasOk();
    return true;
}

bool TweakSheetModel::applyTo (Tweakable& target) const
{
    for (const auto& record : records)
    {
        const auto index = target.findTweak (record.getName());
        if (index < 0)
            continue;

        const auto& current = target.getTweak (index);
        if (current.isSingleValue())
        {
            // The record's value index is ignored here, so a Y record also sets a one-value tweak.
            MultiTweak<1> value;
            value.assign (current);
            value.setDouble (record.value, 0);
            target.setTweak (index, value);
        }
        else if (record.valueIndex == 0 || record.valueIndex == 1)
        {
            // Starts from the current pair so the other axis keeps its value: a Y record of 0.5
            // turns (0.2, 0.7) into (0.2, 0.5).
            MultiTweak<2> value;
            value.assign (current);
            value.setDouble (record.value, record.valueIndex);
            target.setTweak (index, value);
        }
    }
    return true;
}

bool TweakSheetModel::fillFrom (Tweakable& source)
{
    bool allFit = true;
    for (int i = 0; i < source.getNumTweaks(); ++i)
    {
        const auto& descriptor = source.getTweakDescriptor (i);
        for (int j = 0; j < descriptor.valueCount; ++j)
        {
            TweakSheetRecord record;
            if (! record.setName (descriptor.name))
            {
                // The name is the same for each value, so it already fails at the first and no
                // partial set of records is left behind.
                allFit = false;
                break;
            }
            record.valueIndex = j;
            record.value = source.getTweak (i).getDouble (j);
            // Existing records are kept, so filling a model twice doubles them.
            records.push_back (record);
        }
    }
    return allFit;
}
} // namespace fx
