/*
 * Stores one small scalar or pointer as raw bytes next to a tag naming its kind. Writing goes
 * through the set template, which picks the tag from the C++ type at compile time; reading goes
 * through get, which ignores the tag. The named setters, getters and tests are thin wrappers that
 * fix the type. Since nothing is owned, overwriting, clearing or destroying a payload leaves a
 * pointed-to object alive, and whoever holds the payload must have it destroyed first.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace trelm
{
/** The payload of a typed value: a kind and 8 bytes of data read according to it.

    A payload owns nothing by itself: copying one copies kind and bytes only. The
    value's type (`trelm::Type`) copies and destroys what a pointer payload points to.
    Getters read the bytes as their kind without looking at the stored kind; callers
    ask the matching test first.
*/
class ValuePayload
{
public:
    // Each kind other than none stands for one C++ type, or for all pointers together, as kindOf
    // maps them.
    enum Kind : int32_t
    {
        kindNone = 0,
        kindPointer = 1,
        kindBool = 2,
        kindUint8 = 3,
        kindUint16 = 4,
        kindUint32 = 5,
        kindUint64 = 6,
        kindInt8 = 7,
        kindInt16 = 8,
        kindInt32 = 9,
        kindInt64 = 10,
        kindFloat = 11,
        kindDouble = 12,
    };

    /** The kind that holds a C++ type T inline. */
    template <typename T>
    static constexpr Kind kindOf();

    Kind getKind() const noexcept { return kind; }

    // T decides the kind, so set (5) stores an int32 while setInt64 (5) stores an int64. A type
    // that kindOf does not know fails to compile.
    template <typename T>
    void set (T value) noexcept
    {
        static_assert (sizeof (T) <= sizeof (data));
        // Clears what a wider earlier value left behind: after an int64 of -1, storing the uint8 7
        // leaves seven zero bytes instead of 0xFF ones.
        std::memset (data, 0, sizeof (data));
        std::memcpy (data, &value, sizeof (T));
        kind = kindOf<T>();
    }

    // Copies out the first sizeof (T) bytes without conversion. A float 1.0 read as uint32 gives
    // 0x3F800000, not 1.
    template <typename T>
    T get() const noexcept
    {
        static_assert (sizeof (T) <= sizeof (data));
        T value;
        // Copying bytes avoids the undefined behaviour of reading the buffer through a pointer to
        // another type.
        std::memcpy (&value, data, sizeof (T));
        return value;
    }

    void setPointer (void* p) noexcept { set (p); }
    void setBool (bool v) noexcept { set (v); }
    void setUint8 (uint8_t v) noexcept { set (v); }
    void setUint16 (uint16_t v) noexcept { set (v); }
    void setUint32 (uint32_t v) noexcept { set (v); }
    void setUint64 (uint64_t v) noexcept { set (v); }
    void setInt8 (int8_t v) noexcept { set (v); }
    void setInt16 (int16_t v) noexcept { set (v); }
    void setInt32 (int32_t v) noexcept { set (v); }
    void setInt64 (int64_t v) noexcept { set (v); }
    void setFloat (float v) noexcept { set (v); }
    void setDouble (double v) noexcept { set (v); }

    // The pointee's type is not recorded; the caller must cast to what was stored.
    void* getPointer() const noexcept { return get<void*>(); }
    bool getBool() const noexcept { return get<bool>(); }
    uint8_t getUint8() const noexcept { return get<uint8_t>(); }
    uint16_t getUint16() const noexcept { return get<uint16_t>(); }
    uint32_t getUint32() const noexcept { return get<uint32_t>(); }
    uint64_t getUint64() const noexcept { return get<uint64_t>(); }
    int8_t getInt8() const noexcept { return get<int8_t>(); }
    int16_t getInt16() const noexcept { return get<int16_t>(); }
    int32_t getInt32() const noexcept { return get<int32_t>(); }
    int64_t getInt64() const noexcept { return get<int64_t>(); }
    float getFloat() const noexcept { return get<float>(); }
    double getDouble() const noexcept { return get<double>(); }

    bool isNone() const noexcept { return kind == kindNone; }
    bool isPointer() const noexcept { return kind == kindPointer; }
    bool isBool() const noexcept { return kind == kindBool; }
    bool isUint8() const noexcept { return kind == kindUint8; }
    bool isUint16() const noexcept { return kind == kindUint16; }
    bool isUint32() const noexcept { return kind == kindUint32; }
    bool isUint64() const noexcept { return kind == kindUint64; }
    bool isInt8() const noexcept { return kind == kindInt8; }
    bool isInt16() const noexcept { return kind == kindInt16; }
    bool isInt32() const noexcept { return kind == kindInt32; }
    bool isInt64() const noexcept { return kind == kindInt64; }
    bool isFloat() const noexcept { return kind == kindFloat; }
    bool isDouble() const noexcept { return kind == kindDouble; }

    /** Any kind but none. */
    bool isSet() const noexcept { return kind != kindNone; }

    // Forgets a pointer without destroying its object, so the owner must have done that before.
    void clear() noexcept
    {
        std::memset (data, 0, sizeof (data));
        kind = kindNone;
    }

    // Moves kinds and bytes only; pointed-to objects stay where they are, so no ownership is
    // duplicated.
    void swap (ValuePayload& other) noexcept
    {
        std::swap (kind, other.kind);
        unsigned char temp[sizeof (data)];
        std::memcpy (temp, data, sizeof (data));
        std::memcpy (data, other.data, sizeof (data));
        std::memcpy (other.data, temp, sizeof (data));
    }

    /** Null for kind none, the stored pointer for kind pointer, otherwise the address
        of the inline data. */
    const void* getDataPointer() const noexcept
    {
        if (kind == kindNone)
            return nullptr;
        if (kind == kindPointer)
            return getPointer();
        // This address belongs to this payload object: a copy returns a different one, and it
        // dangles once the payload is gone.
        return data;
    }

private:
    Kind kind = kindNone;
    // Eight bytes hold the widest kinds, and the alignment lets the address from getDataPointer
    // serve for an int64 or a double.
    alignas (8) unsigned char data[8] {};
};

// Maps a C++ type to its kind at compile time. bool is tested before the integers because it
// counts as an unsigned integral type and would otherwise become kindUint8.
template <typename T>
constexpr ValuePayload::Kind ValuePayload::kindOf()
{
    if constexpr (std::is_pointer_v<T>)
        return kindPointer;
    else if constexpr (std::is_same_v<T, bool>)
        return kindBool;
    else if constexpr (std::is_same_v<T, float>)
        return kindFloat;
    else if constexpr (std::is_same_v<T, double>)
        return kindDouble;
    else
    {
        static_assert (std::is_integral_v<T> && sizeof (T) <= 8, "no payload kind holds this type");
        // Integers are told apart by sign and size, not by name, so a long becomes kindInt32 or
        // kindInt64 depending on its width on the platform.
        if constexpr (std::is_signed_v<T>)
            return sizeof (T) == 1 ? kindInt8 : sizeof (T) == 2 ? kindInt16 : sizeof (T) == 4 ? kindInt32 : kindInt64;
        else
            return sizeof (T) == 1 ? kindUint8 : sizeof (T) == 2 ? kindUint16 : sizeof (T) == 4 ? kindUint32 : kindUint64;
    }
}
} // namespace trelm
