/*
 * Checks the converters between a driver's sample bytes and floats for the listed sample types,
 * with the byte-by-byte code in AsioSampleEncoding.h as reference. The read test encodes with the
 * reference and decodes with the converter, and the write tests go the other way. The round trip
 * uses the converter alone, so it would miss a mistake made alike in both directions. The table of
 * literal bytes at the end does not depend on the reference. The backend mode is shared by the
 * whole program, so whatever changes it has to put it back.
 */
#include "engine/graph/device/asio/AsioSampleConverters.h"
#include "engine/graph/device/asio/tests/AsioSampleEncoding.h"

#include "effects/zelp/Backend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using pace::AsioSampleType;

// The loops below run over this list, so a sample type missing here goes untested by them. The
// depth test compares its own table with this one by size.
const std::vector<AsioSampleType> everyAsioSampleType {
    AsioSampleType::int16MSB, AsioSampleType::int24MSB, AsioSampleType::int32MSB, AsioSampleType::float32MSB,
    AsioSampleType::float64MSB, AsioSampleType::int32MSB16, AsioSampleType::int32MSB18, AsioSampleType::int32MSB20,
    AsioSampleType::int32MSB24, AsioSampleType::int16LSB, AsioSampleType::int24LSB, AsioSampleType::int32LSB,
    AsioSampleType::float32LSB, AsioSampleType::float64LSB, AsioSampleType::int32LSB16, AsioSampleType::int32LSB18,
    AsioSampleType::int32LSB20, AsioSampleType::int32LSB24
};

/** Runs each test in both modes of the vector primitives, putting the program's mode back. */
class AsioConverterModeTest : public ::testing::TestWithParam<int>
{
protected:
    // The old mode is saved before the switch is tried. If the assertion fails, GoogleTest skips
    // the test body but still runs TearDown, which then has the right mode to restore.
    void SetUp() override
    {
        previousMode = zelp::Backend::instance()->getMode();
        ASSERT_TRUE (zelp::Backend::instance()->setMode (GetParam()));
    }
    void TearDown() override { zelp::Backend::instance()->setMode (previousMode); }

    int previousMode = 0;
};

std::vector<std::uint8_t> asioDriverBytes (AsioSampleType type, int numSamples)
{
    return std::vector<std::uint8_t> ((size_t) (asio_test::layoutOf (type).bytes * numSamples), 0);
}

/** Sample codes near the ends and middle of a type's range, plus full scale. */
std::vector<double> asioExactValues (AsioSampleType type)
{
    // The precision is capped at 24 bits because a float holds no more, so each value is exact
    // both as a float and in the driver's type. For 16 bits lsb is 2^-15 and the largest value is
    // 32767/32768. For 32 bits lsb stays at 2^-23, which is 256 steps of the integer code. The
    // last two values are 63/512 and -449/512, coarse enough for 16 bits.
    const auto layout = asio_test::layoutOf (type);
    const int bits = layout.isFloat ? 24 : std::min (layout.valueBits, 24);
    const double lsb = std::ldexp (1.0, 1 - bits);
    return { 0.0, 0.5, -0.5, -1.0, 1.0 - lsb, lsb, -lsb, 0.123046875, -0.876953125 };
}
} // namespace

TEST (AsioSampleConverter, EveryTypeTheDeviceListsHasAConverterWithItsBitDepth)
{
    // The Int32-with-N types report 24 bits whatever their N is, while the plain 32-bit integers
    // report 32.
    const std::vector<std::pair<AsioSampleType, int>> depths {
        { AsioSampleType::int16MSB, 16 }, { AsioSampleType::int24MSB, 24 }, { AsioSampleType::int32MSB, 32 },
        { AsioSampleType::float32MSB, 32 }, { AsioSampleType::float64MSB, 64 }, { AsioSampleType::int32MSB16, 24 },
        { AsioSampleType::int32MSB18, 24 }, { AsioSampleType::int32MSB20, 24 }, { AsioSampleType::int32MSB24, 24 },
        { AsioSampleType::int16LSB, 16 }, { AsioSampleType::int24LSB, 24 }, { AsioSampleType::int32LSB, 32 },
        { AsioSampleType::float32LSB, 32 }, { AsioSampleType::float64LSB, 64 }, { AsioSampleType::int32LSB16, 24 },
        { AsioSampleType::int32LSB18, 24 }, { AsioSampleType::int32LSB20, 24 }, { AsioSampleType::int32LSB24, 24 }
    };
    // Catches a type that was added to only one of the two lists.
    ASSERT_EQ (depths.size(), everyAsioSampleType.size());

    for (const auto& [type, depth] : depths)
    {
        const auto converter = pace::getAsioSampleConverter (type);
        ASSERT_TRUE (converter.isValid()) << (int) type;
        EXPECT_EQ (converter.bitDepth, depth) << (int) type;
        EXPECT_EQ (converter.bytesPerSample, asio_test::layoutOf (type).bytes) << (int) type;
    }

    // A type code without a converter has to be reported through isValid.
    EXPECT_FALSE (pace::getAsioSampleConverter ((AsioSampleType) 5).isValid());
    EXPECT_FALSE (pace::getAsioSampleConverter ((AsioSampleType) 32).isValid());
}

TEST (AsioSampleConverter, AlignedInt32TypesShiftByThirtyTwoMinusTheirBits)
{
    // The shift is the distance from the top of an N-bit value to the top of its 32-bit word: 32 -
    // 20 = 12 for the 20-bit types, and 0 when the value fills the word.
    const std::vector<std::pair<AsioSampleType, int>> shifts {
        { AsioSampleType::int32MSB16, 16 }, { AsioSampleType::int32MSB18, 14 }, { AsioSampleType::int32MSB20, 12 },
        { AsioSampleType::int32MSB24, 8 }, { AsioSampleType::int32LSB16, 16 }, { AsioSampleType::int32LSB18, 14 },
        { AsioSampleType::int32LSB20, 12 }, { AsioSampleType::int32LSB24, 8 }, { AsioSampleType::int32LSB, 0 },
        { AsioSampleType::int32MSB, 0 }
    };
    for (const auto& [type, shift] : shifts)
        EXPECT_EQ (pace::getAsioSampleConverter (type).shift, shift) << (int) type;
}

TEST_P (AsioConverterModeTest, ReadsEachTypesBytesAsTheValueTheyHold)
{
    for (const auto type : everyAsioSampleType)
    {
        const auto values = asioExactValues (type);
        auto bytes = asioDriverBytes (type, (int) values.size());
        const int size = asio_test::layoutOf (type).bytes;
        for (size_t i = 0; i < values.size(); ++i)
            asio_test::encodeValue (type, values[i], bytes.data() + i * (size_t) size);

        // 99 lies far outside -1..1, so a sample that read leaves untouched cannot pass for a
        // converted one.
        std::vector<float> row (values.size(), 99.0f);
        pace::getAsioSampleConverter (type).read (row.data(), bytes.data(), (int) values.size());

        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ (row[i], (float) values[i]) << "type " << (int) type << " sample " << i;
    }
}

TEST_P (AsioConverterModeTest, WritesBytesTheDriverReadsAsTheFloatValue)
{
    for (const auto type : everyAsioSampleType)
    {
        const auto layout = asio_test::layoutOf (type);
        const auto values = asioExactValues (type);
        std::vector<float> row (values.begin(), values.end());
        auto bytes = asioDriverBytes (type, (int) row.size());

        pace::getAsioSampleConverter (type).write (bytes.data(), row.data(), (int) row.size());

        // The plain 16-bit conversion scales by 32767 and truncates (one step at most).
        const bool plainInt16 = GetParam() == 0 && ! layout.isFloat && layout.bytes == 2;
        // For example 0.5 * 32767 = 16383.5 is cut to 16383, which the reference decodes as
        // 16383/32768, one step of 2^-15 below 0.5. All other cases have to match exactly.
        const double tolerance = plainInt16 ? std::ldexp (1.0, -15) : 0.0;
        for (size_t i = 0; i < row.size(); ++i)
            EXPECT_NEAR (asio_test::decodeValue (type, bytes.data() + i * (size_t) layout.bytes), values[i], tolerance)
                << "type " << (int) type << " sample " << i;
    }
}

TEST_P (AsioConverterModeTest, IntegerTypesClipAtFullScaleInsteadOfWrapping)
{
    // Plus 1.0 counts as an over: in 16 bits it would be code 32768, one past the top, and would
    // wrap to the most negative value if it were not clipped.
    const std::vector<float> overs { 1.0f, 1.5f, 1000.0f, -1.0f, -1.5f, -1000.0f };

    for (const auto type : everyAsioSampleType)
    {
        const auto layout = asio_test::layoutOf (type);
        if (layout.isFloat)
            continue;

        auto bytes = asioDriverBytes (type, (int) overs.size());
        pace::getAsioSampleConverter (type).write (bytes.data(), overs.data(), (int) overs.size());

        // For 18 bits these are 131071 and -131072. The 64-bit shift is needed because 1 << 31
        // does not fit a signed 32-bit int.
        const std::int64_t top = (std::int64_t { 1 } << (layout.valueBits - 1)) - 1;
        const std::int64_t bottom = -(std::int64_t { 1 } << (layout.valueBits - 1));
        const bool plainInt16 = GetParam() == 0 && layout.bytes == 2;

        for (size_t i = 0; i < overs.size(); ++i)
        {
            // decodeCode reads the whole stored word and not just its low N bits, so a missing
            // sign extension in an Int32-with-N type shows up as a wrong code.
            const auto code = asio_test::decodeCode (type, bytes.data() + i * (size_t) layout.bytes);
            if (overs[i] > 0)
                EXPECT_EQ (code, top) << "type " << (int) type << " value " << overs[i];
            else if (plainInt16 && overs[i] == -1.0f)
                EXPECT_EQ (code, -32767) << "type " << (int) type;
            else
                EXPECT_EQ (code, bottom) << "type " << (int) type << " value " << overs[i];
        }
    }
}

TEST_P (AsioConverterModeTest, EveryTypeRoundTripsThroughTheDriverLayout)
{
    for (const auto type : everyAsioSampleType)
    {
        const auto layout = asio_test::layoutOf (type);
        const auto values = asioExactValues (type);
        const std::vector<float> source (values.begin(), values.end());
        auto bytes = asioDriverBytes (type, (int) source.size());
        std::vector<float> back (source.size(), 99.0f);

        const auto converter = pace::getAsioSampleConverter (type);
        converter.write (bytes.data(), source.data(), (int) source.size());
        converter.read (back.data(), bytes.data(), (int) back.size());

        // The 16-bit write of mode 0 may lose one step, which reading back cannot restore, so the
        // write test's tolerance applies here too.
        const bool plainInt16 = GetParam() == 0 && ! layout.isFloat && layout.bytes == 2;
        for (size_t i = 0; i < source.size(); ++i)
            EXPECT_NEAR (back[i], source[i], plainInt16 ? std::ldexp (1.0, -15) : 0.0) << "type " << (int) type << " sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (BothPrimitiveModes, AsioConverterModeTest, ::testing::Values (0, 1));

TEST (AsioSampleConverter, BigEndianTypesPutTheMostSignificantByteFirst)
{
    struct Case
    {
        AsioSampleType type;
        float value;
        std::vector<std::uint8_t> bytes;
    };
    // 0.5 is 0x4000 in 16 bits and -0.5 is 0xC00000 in 24. int32LSB16 stores -0.5 as the word
    // 0xFFFFC000, lowest byte first, so its last two bytes are sign extension. int32MSB16 keeps
    // its value in the last two bytes, not the first two.
    const std::vector<Case> cases {
        { AsioSampleType::int16MSB, 0.5f, { 0x40, 0x00 } },
        { AsioSampleType::int16LSB, 0.5f, { 0x00, 0x40 } },
        { AsioSampleType::int24MSB, -0.5f, { 0xC0, 0x00, 0x00 } },
        { AsioSampleType::int24LSB, -0.5f, { 0x00, 0x00, 0xC0 } },
        { AsioSampleType::int32MSB, 0.25f, { 0x20, 0x00, 0x00, 0x00 } },
        { AsioSampleType::int32MSB16, 0.5f, { 0x00, 0x00, 0x40, 0x00 } },
        { AsioSampleType::int32LSB16, -0.5f, { 0x00, 0xC0, 0xFF, 0xFF } },
        { AsioSampleType::int32MSB24, 0.5f, { 0x00, 0x40, 0x00, 0x00 } },
        { AsioSampleType::float32MSB, 1.0f, { 0x3F, 0x80, 0x00, 0x00 } },
        { AsioSampleType::float32LSB, 1.0f, { 0x00, 0x00, 0x80, 0x3F } },
        { AsioSampleType::float64MSB, -2.0f, { 0xC0, 0x00, 0, 0, 0, 0, 0, 0 } },
    };

    const auto previousMode = zelp::Backend::instance()->getMode();
    // Mode 1 is needed for exact bytes, as the plain 16-bit path of mode 0 would turn 0.5 into
    // 0x3FFF.
    ASSERT_TRUE (zelp::Backend::instance()->setMode (1));
    for (const auto& c : cases)
    {
        auto bytes = asioDriverBytes (c.type, 1);
        pace::getAsioSampleConverter (c.type).write (bytes.data(), &c.value, 1);
        // An EXPECT and not an ASSERT, so that a mismatch still reaches the line that restores the
        // mode. There is no fixture here to do it.
        EXPECT_EQ (bytes, c.bytes) << "type " << (int) c.type;
    }
    zelp::Backend::instance()->setMode (previousMode);
}
