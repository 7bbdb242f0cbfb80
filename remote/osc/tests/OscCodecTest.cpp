/*
 * Checks the OSC codec from both directions: messages are encoded and read back, and encoded bytes
 * are compared with packets that PacketBuilder assembles piece by piece, so an error shared by
 * encoder and decoder still shows. Malformed packets must be refused with the caller's message
 * untouched. The last test damages valid packets from a fixed seed and requires whatever still
 * decodes to survive another encode and decode. Packets to be refused or damaged are copied to
 * buffers of their exact size, which lets a sanitizer build see a read past the end.
 */
#include "remote/osc/OscCodec.h"
#include "remote/osc/tests/OscTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
using namespace osc_testing;

// Bytes count up from 0xA0, so 3 bytes are A0 A1 A2. None is zero in the first 96, which keeps
// content and zero padding distinct in the short blobs; after that the values wrap.
juce::MemoryBlock blobOf (size_t size)
{
    juce::MemoryBlock blob (size);
    for (size_t i = 0; i < size; ++i)
        blob[i] = (char) (0xA0 + i);
    return blob;
}

// Uses EXPECT because a fatal assertion can't be used in a function that returns a value. After a
// failure the test goes on with whatever message the decoder left.
juce::OSCMessage decodeOrFail (const Bytes& bytes)
{
    auto message = emptyMessage();
    EXPECT_EQ (osc::decodePacket (bytes.data(), bytes.size(), message), osc::PacketKind::message);
    return message;
}

// Holds a function rather than a message, so each message is built inside its own test.
struct RoundTripCase
{
    const char* name;
    std::function<juce::OSCMessage()> make;
};

class OscCodecRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

TEST_P (OscCodecRoundTrip, EncodedMessageDecodesToTheSameMessage)
{
    const auto original = GetParam().make();
    juce::MemoryBlock encoded;
    ASSERT_TRUE (osc::encodeMessage (original, encoded));
    // Every part of a packet is padded to four bytes, so the total must be a multiple of four too.
    EXPECT_EQ (encoded.getSize() % 4, 0u);
    EXPECT_TRUE (sameMessage (decodeOrFail (toBytes (encoded)), original));
}

// Appends the arguments in order. The C++ type of each picks its OSC type, which is why integers
// are cast to juce::int32 and text is wrapped in juce::String.
template <typename... Args>
juce::OSCMessage message (const char* address, Args... args)
{
    auto built = messageAt (address);
    (built.addArgument (juce::OSCArgument (args)), ...);
    return built;
}

// Copies the bits without a numeric conversion, which makes it possible to choose the payload of a
// NaN.
float floatFromBits (uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, 4);
    return value;
}

// The string and blob rows run through lengths 0 to 5, which covers each possible padding. The
// float rows hold values that a conversion could alter: negative zero, infinity, a denormal and a
// NaN with a payload. A NaN is unequal to itself, so that row needs sameMessage to compare bits.
INSTANTIATE_TEST_SUITE_P (
    Arguments, OscCodecRoundTrip,
    ::testing::Values (
        RoundTripCase { "NoArgument", [] { return message ("/play"); } },
        RoundTripCase { "IntZero", [] { return message ("/i", (juce::int32) 0); } },
        RoundTripCase { "IntExtremes", [] { return message ("/i", std::numeric_limits<juce::int32>::min(), std::numeric_limits<juce::int32>::max(), (juce::int32) -1); } },
        RoundTripCase { "FloatValues", [] { return message ("/f", 0.5f, -0.0f, std::numeric_limits<float>::infinity(), 1.0e-40f); } },
        RoundTripCase { "FloatNaNBits", [] { return message ("/f", floatFromBits (0x7FC01234u)); } },
        RoundTripCase { "StringsOfEachLength", [] { return message ("/s", juce::String(), juce::String ("a"), juce::String ("ab"), juce::String ("abc"), juce::String ("abcd"), juce::String ("abcde")); } },
        RoundTripCase { "StringUtf8", [] { return message ("/s", juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9 \xe2\x99\xab"))); } },
        RoundTripCase { "BlobsOfEachLength", [] { return message ("/b", blobOf (0), blobOf (1), blobOf (2), blobOf (3), blobOf (4), blobOf (5)); } },
        RoundTripCase { "Mixed", [] { return message ("/pad/1/volume", (juce::int32) 7, 0.25f, juce::String ("x"), blobOf (3), (juce::int32) -9); } },
        RoundTripCase { "DeepAddress", [] { return message ("/a/b/c/d/e_f-g.h"); } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (OscCodec, PadsStringsWithOneToFourZerosToAMultipleOfFour)
{
    // Lengths 0 to 8 go through the padding cycle twice and include both exact multiples, 4 and 8.
    for (size_t length = 0; length <= 8; ++length)
    {
        const std::string text (length, 'x');
        juce::MemoryBlock encoded;
        ASSERT_TRUE (osc::encodeMessage (message ("/a", juce::String (text)), encoded));
        const auto expected = PacketBuilder {}.text ("/a").text (",s").text (text).bytes;
        EXPECT_EQ (toBytes (encoded), expected) << "length " << length;
        // Checks the builder's own size by arithmetic: "/a" and ",s" take 4 bytes each, and the
        // text takes length / 4 + 1 words. Length 3 fits in 4 bytes, but length 4 needs 8 because
        // a terminating zero is always written.
        EXPECT_EQ (expected.size(), 8 + (length / 4 + 1) * 4);
    }
}

// Blobs carry their length and need no terminator, so 4 bytes get no padding where a string of 4
// would get four zeros; 5 bytes get three.
TEST (OscCodec, PadsBlobsWithZerosOnlyUpToAMultipleOfFour)
{
    for (size_t length = 0; length <= 8; ++length)
    {
        const auto blob = blobOf (length);
        juce::MemoryBlock encoded;
        ASSERT_TRUE (osc::encodeMessage (message ("/a", blob), encoded));
        Bytes content (static_cast<const uint8_t*> (blob.getData()), static_cast<const uint8_t*> (blob.getData()) + length);
        while (content.size() % 4 != 0)
            content.push_back (0);
        // The length word holds the size without padding, otherwise a reader would take the zeros
        // for content.
        const auto expected = PacketBuilder {}.text ("/a").text (",b").int32 ((uint32_t) length).raw (content).bytes;
        EXPECT_EQ (toBytes (encoded), expected) << "length " << length;
    }
}

TEST (OscCodec, WritesTheWireLayoutOfEachArgumentType)
{
    juce::MemoryBlock encoded;
    ASSERT_TRUE (osc::encodeMessage (message ("/pad", (juce::int32) -2, 1.0f, juce::String ("hi"), blobOf (1)), encoded));
    // Numbers are big-endian: -2 is FFFFFFFE and 1.0f is 3F800000. "/pad" fills a word and so
    // needs a second one for its terminator, and ",ifsb" is padded to 8 as well, giving 36 bytes
    // in all.
    const auto expected = PacketBuilder {}
                              .text ("/pad")
                              .text (",ifsb")
                              .int32 (0xFFFFFFFEu)
                              .int32 (0x3F800000u)
                              .text ("hi")
                              .int32 (1)
                              .raw ({ 0xA0, 0, 0, 0 })
                              .bytes;
    EXPECT_EQ (toBytes (encoded), expected);
}

// An empty name is legal inside the program but can't be sent as it is, so it travels as "/".
// Reading "/" must give back a message equal to the empty one.
TEST (OscCodec, WritesTheEmptyNameAsTheRootAddress)
{
    const auto empty = osc::makeMessage ({});
    ASSERT_TRUE (empty.has_value());
    EXPECT_TRUE (empty->getAddressPattern().toString().isEmpty());

    juce::MemoryBlock encoded;
    ASSERT_TRUE (osc::encodeMessage (*empty, encoded));
    EXPECT_EQ (toBytes (encoded), PacketBuilder {}.text ("/").text (",").bytes);
    EXPECT_TRUE (sameMessage (decodeOrFail (toBytes (encoded)), *empty));
}

// The packet has no type tag string at all. The decoder takes that as zero arguments and not as a
// packet cut short.
TEST (OscCodec, ReadsAPacketThatEndsAfterItsAddressAsAMessageWithoutArguments)
{
    const auto decoded = decodeOrFail (PacketBuilder {}.text ("/ping").bytes);
    EXPECT_EQ (decoded.getAddressPattern().toString(), "/ping");
    EXPECT_EQ (decoded.size(), 0);
}

TEST (OscCodec, RecognisesBundlesWithoutReadingThem)
{
    // A valid message is placed inside, so a decoder that looked into the bundle would have
    // something to return and would change `decoded`.
    const auto inner = PacketBuilder {}.text ("/a").text (",i").int32 (1).bytes;
    // The header is "#bundle" with its zero, 8 bytes, then an 8-byte time tag and the element's
    // size, here 12.
    const auto bundle = PacketBuilder {}.text ("#bundle").int32 (0).int32 (1).int32 ((uint32_t) inner.size()).raw (inner).bytes;
    auto decoded = message ("/untouched");
    EXPECT_EQ (osc::decodePacket (bundle.data(), bundle.size(), decoded), osc::PacketKind::bundle);
    EXPECT_EQ (decoded.getAddressPattern().toString(), "/untouched");

    // The header alone is enough to be classed as a bundle, with no time tag or element behind it.
    const auto bare = PacketBuilder {}.text ("#bundle").bytes;
    EXPECT_EQ (osc::decodePacket (bare.data(), bare.size(), decoded), osc::PacketKind::bundle);
}

// One malformed packet, with a name that becomes part of the test's name.
struct InvalidCase
{
    const char* name;
    Bytes bytes;
};

class OscCodecInvalid : public ::testing::TestWithParam<InvalidCase>
{
};

TEST_P (OscCodecInvalid, IsRefusedAndLeavesTheMessageAlone)
{
    const auto& bytes = GetParam().bytes;
    // An exact-size copy, so a read past the end is caught by the sanitizer build.
    std::unique_ptr<uint8_t[]> exact (new uint8_t[std::max<size_t> (bytes.size(), 1)]);
    std::copy (bytes.begin(), bytes.end(), exact.get());
    auto decoded = message ("/untouched");
    // The real size is passed, so the "Empty" row hands over size 0 with a valid pointer; the
    // buffer is at least one byte for that reason.
    EXPECT_EQ (osc::decodePacket (exact.get(), bytes.size(), decoded), osc::PacketKind::invalid);
    // Some rows fail only in their last argument, so the decoder may not touch the caller's
    // message until the whole packet has been accepted.
    EXPECT_EQ (decoded.getAddressPattern().toString(), "/untouched");
    EXPECT_EQ (decoded.size(), 0);
}

// `tags` includes the comma, and `arguments` is appended exactly as given, so a row can stop in
// the middle of a value or its padding.
Bytes withArgs (const std::string& tags, const Bytes& arguments)
{
    return PacketBuilder {}.text ("/a").text (tags).raw (arguments).bytes;
}

// Most cut rows lack just a few bytes: a blob of 5 needs 8 with padding and gets 6. In
// BlobLengthNearFourGiB, rounding FFFFFFFD up to a multiple of four wraps to 0 in 32 bits, so a
// bounds check made after such rounding would let it through. The last row is well formed and is
// refused for its total size alone.
INSTANTIATE_TEST_SUITE_P (
    Packets, OscCodecInvalid,
    ::testing::Values (
        InvalidCase { "Empty", {} },
        InvalidCase { "AddressWithoutTerminator", PacketBuilder {}.text ("/abc", false).bytes },
        InvalidCase { "AddressCutInItsPadding", PacketBuilder {}.text ("/abcd", false).raw ({ 0, 0 }).bytes },
        InvalidCase { "AddressWithoutSlash", PacketBuilder {}.text ("abc").bytes },
        InvalidCase { "EmptyAddress", PacketBuilder {}.text ("").bytes },
        InvalidCase { "AddressWithSpace", PacketBuilder {}.text ("/a b").bytes },
        InvalidCase { "AddressWithHash", PacketBuilder {}.text ("/a#b").bytes },
        InvalidCase { "AddressWithControlCharacter", PacketBuilder {}.text ("/a\x01").bytes },
        InvalidCase { "AddressOutsideAscii", PacketBuilder {}.text ("/caf\xc3\xa9").bytes },
        InvalidCase { "TagsWithoutComma", PacketBuilder {}.text ("/a").text ("i").int32 (1).bytes },
        InvalidCase { "UnknownTag", withArgs (",d", PacketBuilder {}.int32 (0).int32 (0).bytes) },
        InvalidCase { "TrueTagNotAccepted", withArgs (",T", {}) },
        InvalidCase { "TagsWithoutTerminator", PacketBuilder {}.text ("/a").text (",iii", false).bytes },
        InvalidCase { "IntCutShort", withArgs (",i", { 0, 0, 1 }) },
        InvalidCase { "IntMissing", withArgs (",ii", PacketBuilder {}.int32 (1).bytes) },
        InvalidCase { "FloatCutShort", withArgs (",f", { 0x3F }) },
        InvalidCase { "StringWithoutTerminator", withArgs (",s", PacketBuilder {}.text ("abcd", false).bytes) },
        InvalidCase { "StringCutInItsPadding", withArgs (",s", PacketBuilder {}.text ("abcdef", false).raw ({ 0 }).bytes) },
        InvalidCase { "BlobLongerThanThePacket", withArgs (",b", PacketBuilder {}.int32 (8).raw ({ 1, 2, 3, 4 }).bytes) },
        InvalidCase { "BlobLengthNearFourGiB", withArgs (",b", PacketBuilder {}.int32 (0xFFFFFFFDu).raw ({ 1, 2, 3, 4 }).bytes) },
        InvalidCase { "BlobLengthNegative", withArgs (",b", PacketBuilder {}.int32 (0x80000000u).bytes) },
        InvalidCase { "BlobPaddingCutShort", withArgs (",b", PacketBuilder {}.int32 (5).raw ({ 1, 2, 3, 4, 5, 0 }).bytes) },
        InvalidCase { "BlobLengthCutShort", withArgs (",b", { 0, 0 }) },
        InvalidCase { "StringArgumentNotUtf8", withArgs (",s", PacketBuilder {}.text ("a\xff\xfe").bytes) },
        InvalidCase { "OverTheSizeCap", withArgs (",b", PacketBuilder {}.int32 ((uint32_t) osc::maxPacketSize).raw (Bytes (osc::maxPacketSize, 7)).bytes) }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (OscCodec, ReadsAPacketOfExactlyTheSizeCap)
{
    // The address, the tags and the length word take 4 bytes each, so the blob may have the cap
    // minus 12. It gets no padding here, which relies on the cap being a multiple of four.
    const auto headerSize = PacketBuilder {}.text ("/a").text (",b").int32 (0).bytes.size();
    const auto blobSize = osc::maxPacketSize - headerSize;
    const auto bytes = withArgs (",b", PacketBuilder {}.int32 ((uint32_t) blobSize).raw (Bytes (blobSize, 7)).bytes);
    ASSERT_EQ (bytes.size(), osc::maxPacketSize);
    const auto decoded = decodeOrFail (bytes);
    ASSERT_EQ (decoded.size(), 1);
    EXPECT_EQ (decoded[0].getBlob().getSize(), blobSize);
}

TEST (OscCodec, RefusesToEncodeWhatDoesNotFitOrIsNotAnOscOneArgument)
{
    struct Case
    {
        const char* name;
        juce::OSCMessage message;
    };
    // The blob fills the cap before its header is counted. Each of the two strings would fit
    // alone, but together with terminators and header they exceed it, so the check must cover the
    // sum. A colour is not one of the four supported types: int, float, string and blob.
    const std::vector<Case> cases {
        { "BlobOfTheSizeCap", message ("/a", blobOf (osc::maxPacketSize)) },
        { "StringsOverTheCap", message ("/a", juce::String::repeatedString ("x", (int) osc::maxPacketSize / 2), juce::String::repeatedString ("y", (int) osc::maxPacketSize / 2)) },
        { "Colour", message ("/a", juce::OSCColour::fromInt32 (0x11223344u)) },
    };
    for (const auto& testCase : cases)
    {
        // Starts with content so that the size check shows a failed encode clears the buffer;
        // stale bytes could otherwise be sent as a packet.
        juce::MemoryBlock encoded ("left over", 9);
        EXPECT_FALSE (osc::encodeMessage (testCase.message, encoded)) << testCase.name;
        EXPECT_EQ (encoded.getSize(), 0u) << testCase.name;
    }
}

TEST (OscCodec, MakesMessagesOnlyFromNamesJuceAccepts)
{
    struct Case
    {
        const char* name;
        const char* expectedAddress; // nullptr: refused
    };
    // Names come without the leading slash, which makeMessage adds. A name it can't use gives an
    // empty optional.
    const std::vector<Case> cases {
        { "", "" },
        { "play", "/play" },
        { "pad/1/volume", "/pad/1/volume" },
        { "with space", nullptr },
        { "hash#tag", nullptr },
        { "tab\there", nullptr },
        { "caf\xc3\xa9", nullptr },
    };
    for (const auto& testCase : cases)
    {
        // Read explicitly as UTF-8, so the last row arrives as one accented letter rather than two
        // stray bytes.
        const auto made = osc::makeMessage (juce::String (juce::CharPointer_UTF8 (testCase.name)));
        if (testCase.expectedAddress == nullptr)
            EXPECT_FALSE (made.has_value()) << testCase.name;
        else
        {
            // Fatal, because the lines below dereference the optional.
            ASSERT_TRUE (made.has_value()) << testCase.name;
            EXPECT_EQ (made->getAddressPattern().toString(), testCase.expectedAddress);
            EXPECT_EQ (made->size(), 0);
        }
    }
}

/** Damages valid packets the ways packets get damaged or forged, from a seed. */
class PacketMutator
{
public:
    // The same seed gives the same sequence, so a mutant number in a failure message can be
    // reproduced.
    explicit PacketMutator (juce::int64 seed) : random (seed) {}

    // Works on its own copy, which leaves the seed packet intact for later rounds. One of five
    // kinds of damage is chosen each time.
    Bytes mutate (Bytes bytes)
    {
        switch (random.nextInt (5))
        {
            case 0:
                // Overwrites one to six bytes; positions may repeat, and a byte may receive the
                // value it had.
                for (int n = 1 + random.nextInt (6); --n >= 0 && ! bytes.empty();)
                    bytes[(size_t) random.nextInt ((int) bytes.size())] = (uint8_t) random.nextInt (256);
                break;
            // Cuts the packet to any length from zero to its full size, so now and then it stays
            // whole.
            case 1: bytes.resize ((size_t) random.nextInt ((int) bytes.size() + 1)); break;
            case 2: inflateLength (bytes); break;
            // Inserts one to seven copies of one byte, possibly at the very end. Any number but
            // four shifts what follows off its alignment.
            case 3: bytes.insert (bytes.begin() + random.nextInt ((int) bytes.size() + 1), (size_t) (1 + random.nextInt (7)), (uint8_t) random.nextInt (256)); break;
            default:
                // nextInt needs a limit above zero, so an empty packet is left alone.
                if (! bytes.empty())
                    bytes.erase (bytes.begin() + random.nextInt ((int) bytes.size()));
                break;
        }
        return bytes;
    }

private:
    /** Overwrites an aligned word (a blob length, a value) with a large or edge value. */
    void inflateLength (Bytes& bytes)
    {
        if (bytes.size() < 4)
            return;
        static constexpr uint32_t values[] = { 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x00100000u, 0x0000FFFFu, 4096, 64, 5 };
        // Picks a whole word: in 10 bytes the offset is 0 or 4, and the last two bytes are never
        // chosen.
        const auto word = (size_t) random.nextInt ((int) bytes.size() / 4) * 4;
        // Half of the time the value comes from the table, otherwise it is any 32-bit number.
        const auto value = random.nextBool() ? values[random.nextInt ((int) std::size (values))] : (uint32_t) random.nextInt();
        // Writes the highest byte first, the order the decoder reads, so a length field takes on
        // exactly the chosen value.
        for (int i = 0; i < 4; ++i)
            bytes[word + (size_t) i] = (uint8_t) (value >> (24 - 8 * i));
    }

    juce::Random random;
};

TEST (OscCodec, DamagedPacketsDecodeOrAreRefusedAndWhatDecodesEncodesAgain)
{
    std::vector<Bytes> seeds;
    // The seeds cover mixed arguments, blobs and strings with and without content, and a message
    // without arguments, so damage can land in each kind of field.
    for (const auto& original : { message ("/pad/1/volume", (juce::int32) 7, 0.25f, juce::String ("text"), blobOf (6)),
                                  message ("/b", blobOf (13), blobOf (0)),
                                  message ("/s", juce::String ("abc"), juce::String()),
                                  message ("/i") })
    {
        juce::MemoryBlock encoded;
        ASSERT_TRUE (osc::encodeMessage (original, encoded));
        seeds.push_back (toBytes (encoded));
    }
    // A bundle whose element is 8 bytes long, "/a" and "," at 4 each.
    seeds.push_back (PacketBuilder {}.text ("#bundle").int32 (0).int32 (1).int32 (8).text ("/a").text (",").bytes);

    PacketMutator mutator (0x0C0DEC);
    constexpr int mutants = 20000;
    // With 20000 mutants each of the two counts must exceed 1000 at the end.
    int decodedCount = 0, refusedCount = 0;
    for (int i = 0; i < mutants; ++i)
    {
        // Takes the five seeds in turn, 4000 mutants from each.
        const auto mutant = mutator.mutate (seeds[(size_t) i % seeds.size()]);
        // An exact-size copy, so a read past the end is caught by the sanitizer build.
        std::unique_ptr<uint8_t[]> exact (new uint8_t[std::max<size_t> (mutant.size(), 1)]);
        std::copy (mutant.begin(), mutant.end(), exact.get());

        auto decoded = emptyMessage();
        const auto kind = osc::decodePacket (exact.get(), mutant.size(), decoded);
        // Mutants recognised as bundles count as refused too, since they give no message to check.
        if (kind != osc::PacketKind::message)
        {
            ++refusedCount;
            continue;
        }
        ++decodedCount;
        juce::MemoryBlock again;
        // Whatever the decoder accepts must lie within what the encoder can write.
        ASSERT_TRUE (osc::encodeMessage (decoded, again)) << "mutant " << i;
        auto reread = emptyMessage();
        ASSERT_EQ (osc::decodePacket (again.getData(), again.getSize(), reread), osc::PacketKind::message) << "mutant " << i;
        // Compares messages and not bytes, because two packets can mean the same: one that ends
        // after its address is written back with an empty tag string.
        ASSERT_TRUE (sameMessage (reread, decoded)) << "mutant " << i;
    }
    // Both outcomes must be exercised, or the run proves little.
    EXPECT_GT (decodedCount, mutants / 20);
    EXPECT_GT (refusedCount, mutants / 20);
}
} // namespace
