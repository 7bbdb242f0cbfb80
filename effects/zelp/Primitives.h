/*
 * Routes each memory, arithmetic and conversion call through a table of function pointers, so the
 * implementation can be changed at run time without touching callers. OperationTable defines the
 * slots, detail::operations is the one shared instance, and a fill function overwrites it with a
 * complete set. The inline functions at the end each forward their arguments to one slot and
 * return its result. They check nothing themselves, so what happens on null pointers or empty
 * input is decided by the set in force. Since the table is read without a lock, filling it must be
 * finished before other threads call in.
 */
#pragma once

#include <cstdint>

/** The vector primitives every audio buffer and sample loop of the program goes through.

    One process-wide table holds an entry per operation, in a fixed order. It holds the
    plain set from the start of the process (constant-initialised, so even code run by
    static initialisers finds it filled); zelp::Backend switches it to the optimised set
    at start-up (see Backend.h).
    Callers use the free functions below and never see which set is in force.

    The table is written on the message thread before any audio thread starts and is
    read-only afterwards, so every function here may be called from any thread without a
    lock. Counts are element counts; a count of 0 does nothing.
*/
namespace zelp
{
/** allocate, copy, move (overlap allowed), set, zero for one element type. */
template <typename T>
struct ElementFamily
{
    // The count is in elements, so 10 doubles ask for 80 bytes. The caller owns the block and
    // gives it back through the table's free entry. The optimised set uses 32-byte alignment
    // whatever is asked for.
    T* (*alloc) (int count, int alignment);
    // Only move promises to handle overlap. The optimised set happens to use memmove for both, but
    // a caller that relies on this for copy depends on one particular set.
    void (*copy) (T* dst, const T* src, int count);
    void (*move) (T* dst, const T* src, int count);
    // The value is written per element, not per byte as memset would do, so an int16 value of
    // 0x0102 arrives intact in each element.
    void (*set) (T* dst, T value, int count);
    // In the optimised set this clears all bits, which for float and double is +0.0.
    void (*zero) (T* dst, int count);
};

/** The 132 entries, in table order. */
struct OperationTable
{
    // Here the count is in bytes and the result is untyped. In the optimised set it otherwise acts
    // like the alloc of the bytes family.
    void* (*allocBytes) (int count, int alignment);                    // 0
    // One release function serves the blocks of all the families, so no element type is needed
    // when freeing.
    void (*free) (void* block);                                        // 1
    // A family takes five consecutive numbers in the order alloc, copy, move, set, zero. For int8
    // that makes alloc entry 2 and zero entry 6; for floats, which start at 42, set is entry 45.
    ElementFamily<std::int8_t> int8;                                   // 2-6
    ElementFamily<std::uint8_t> bytes;                                 // 7-11
    ElementFamily<std::int16_t> int16;                                 // 12-16
    ElementFamily<std::uint16_t> uint16;                               // 17-21
    ElementFamily<std::int32_t> int32;                                 // 22-26
    ElementFamily<std::uint32_t> uint32;                               // 27-31
    ElementFamily<std::int64_t> int64;                                 // 32-36
    ElementFamily<std::uint64_t> uint64;                               // 37-41
    ElementFamily<float> floats;                                       // 42-46
    ElementFamily<double> doubles;                                     // 47-51

    // The optimised set returns 0 for a null or empty input, which looks the same as a real
    // extreme of 0. Callers that care must test the count first.
    std::int16_t (*minInt16) (const std::int16_t*, int);               // 52
    std::int16_t (*maxInt16) (const std::int16_t*, int);
    // Signed and unsigned need separate entries because the same bits order differently: 0x9C40 is
    // 40000 as uint16 but -25536 as int16.
    std::uint16_t (*minUInt16) (const std::uint16_t*, int);
    std::uint16_t (*maxUInt16) (const std::uint16_t*, int);
    std::int32_t (*minInt32) (const std::int32_t*, int);
    std::int32_t (*maxInt32) (const std::int32_t*, int);
    std::uint32_t (*minUInt32) (const std::uint32_t*, int);
    std::uint32_t (*maxUInt32) (const std::uint32_t*, int);
    // The optimised set ignores NaN here and returns NaN only if there is nothing else: {NaN, 2,
    // 1} gives 1.
    float (*minFloats) (const float*, int);
    // The optimised set doesn't mirror minFloats: a NaN in the first element is returned, and one
    // further on is ignored.
    float (*maxFloats) (const float*, int);
    double (*minDoubles) (const double*, int);
    double (*maxDoubles) (const double*, int);                         // 63

    // The outputs are the minimum, then the maximum. The optimised set writes neither if a pointer
    // is null or the count is not positive, so give both variables a value before the call.
    void (*minMaxBytes) (const std::uint8_t*, int, std::uint8_t*, std::uint8_t*);     // 64
    void (*minMaxInt16) (const std::int16_t*, int, std::int16_t*, std::int16_t*);
    void (*minMaxUInt16) (const std::uint16_t*, int, std::uint16_t*, std::uint16_t*);
    void (*minMaxInt32) (const std::int32_t*, int, std::int32_t*, std::int32_t*);
    void (*minMaxUInt32) (const std::uint32_t*, int, std::uint32_t*, std::uint32_t*);
    // In the optimised set a NaN in the first element is stored in both outputs, so the low end
    // can differ from what minFloats returns.
    void (*minMaxFloats) (const float*, int, float*, float*);
    void (*minMaxDoubles) (const double*, int, double*, double*);      // 70

    // In the optimised set dst may be the same array as src, because each block is read in full
    // before it is written. That doesn't extend to arrays that overlap with an offset.
    void (*absFloats) (float* dst, const float* src, int);             // 71
    // Values keep their sign and positive ones become 0: {-2, 3} gives {-2, 0}.
    void (*negativePartFloats) (float* dst, const float* src, int);
    // The counterpart: {-2, 3} gives {0, 3}. Adding both parts restores the input.
    void (*positivePartFloats) (float* dst, const float* src, int);
    void (*squareFloats) (float* dst, const float* src, int);
    // In the optimised set a negative element gives NaN, as std::sqrt does; there is no clamp to
    // 0.
    void (*sqrtFloats) (float* dst, const float* src, int);
    // Works in place. In the optimised set a value of 0 clears the data, NaN included, and a value
    // of 1 leaves it alone.
    void (*multiplyByScalar) (float* data, float value, int);
    void (*addScalar) (float* data, float value, int);
    // Adds to what dst already holds, so dst must be initialised. With dst 1, src 2 and value 0.5
    // the result is 2.
    void (*addProductOfScalar) (float* dst, const float* src, float value, int);
    // Overwrites dst with the product, unlike addProductFloats: for a = 2 and b = 3 it stores 6
    // whatever dst held.
    void (*multiplyFloats) (float* dst, const float* a, const float* b, int);
    // Accumulates: dst 1, a 2 and b 3 give 7.
    void (*addProductFloats) (float* dst, const float* a, const float* b, int);       // 80

    // The optimised set adds up in double and rounds once at the end, which keeps small samples
    // from being lost in a large total.
    float (*sumFloats) (const float*, int);                            // 81
    // The optimised set adds up in float here, so long or uneven inputs may differ slightly from
    // sumFloats.
    float (*sumFloatsFast) (const float*, int);
    // An empty input gives 0 in the optimised set, not the NaN of a division of 0 by 0.
    float (*meanFloats) (const float*, int);
    float (*meanFloatsFast) (const float*, int);
    double (*sumDoubles) (const double*, int);
    // In the optimised set this is the same function as sumDoubles, so choosing it there changes
    // neither speed nor result.
    double (*sumDoublesFast) (const double*, int);
    double (*meanDoubles) (const double*, int);
    double (*meanDoublesFast) (const double*, int);                    // 88

    // Adds into dst. The optimised set clips at the ends of the range rather than wrapping: -30000
    // plus -10000 gives -32768.
    void (*addInt16) (std::int16_t* dst, const std::int16_t* src, int);                      // 89
    // The Pair forms store a + b and ignore the old contents of dst, while the forms with one
    // source add to it.
    void (*addInt16Pair) (std::int16_t* dst, const std::int16_t* a, const std::int16_t* b, int);
    void (*addFloats) (float* dst, const float* src, int);
    void (*addFloatsPair) (float* dst, const float* a, const float* b, int);
    void (*addDoubles) (double* dst, const double* src, int);
    void (*addDoublesPair) (double* dst, const double* a, const double* b, int);              // 94

    // Reverses the order of the elements and leaves the bytes inside each one alone: int16 {1, 2,
    // 3} becomes {3, 2, 1}.
    void (*reverseBytes) (std::uint8_t*, int);                         // 95
    void (*reverseInt16) (std::int16_t*, int);
    // The value is never used as a number, only moved, so the unsigned type stands for any 4-byte
    // element; the float overload below relies on that.
    void (*reverse32) (std::uint32_t*, int);
    void (*reverse64) (std::uint64_t*, int);
    // Swaps the bytes within each element and keeps the elements in place: 0x1234 becomes 0x3412.
    void (*swapBytes16) (std::uint16_t*, int);
    // The count is in groups of three bytes, so a count of 2 covers 6 bytes. The middle byte of a
    // group stays where it is.
    void (*swapBytes24) (std::uint8_t*, int);
    void (*swapBytes32) (std::uint32_t*, int);
    void (*swapBytes64) (std::uint64_t*, int);                         // 102

    // The shift distance comes before the count. Both are int, so the compiler won't notice if
    // they are exchanged. In the optimised set a distance of 0 or less changes nothing.
    void (*shiftLeftBytes) (std::uint8_t*, int bits, int);             // 103
    void (*shiftRightBytes) (std::uint8_t*, int bits, int);
    void (*shiftLeftInt16) (std::int16_t*, int bits, int);
    // The signed right shift copies the sign downwards, so -8 shifted by 1 is -4; the uint16 entry
    // shifts in zeros instead.
    void (*shiftRightInt16) (std::int16_t*, int bits, int);
    void (*shiftLeftUInt16) (std::uint16_t*, int bits, int);
    void (*shiftRightUInt16) (std::uint16_t*, int bits, int);
    void (*shiftLeftInt32) (std::int32_t*, int bits, int);
    void (*shiftRightInt32) (std::int32_t*, int bits, int);            // 110

    // The optimised set returns false, with nothing written, when a pointer is null or the count
    // is not positive, and true once the samples are converted.
    bool (*floatToInt16) (std::int16_t* dst, const float* src, int);   // 111
    bool (*int16ToFloat) (float* dst, const std::int16_t* src, int);
    // The optimised set maps 0.5 to 1073741824 and clips 1.0 to 2147483647, since 2147483648
    // doesn't fit.
    bool (*floatToInt32) (std::int32_t* dst, const float* src, int);
    bool (*int32ToFloat) (float* dst, const std::int32_t* src, int);
    // These two have no inline function below. They hold their places so that the entries after
    // them keep their numbers, floatToDouble being 117.
    void (*unassigned115) ();
    void (*unassigned116) ();
    bool (*floatToDouble) (double* dst, const float* src, int);        // 117
    bool (*doubleToFloat) (float* dst, const double* src, int);
    bool (*bytesToFloat) (float* dst, const std::uint8_t* src, int);
    bool (*int32ToInt16) (std::int16_t* dst, const std::int32_t* src, int);
    // C++ has no 3-byte integer type, so 24-bit samples are passed as plain bytes.
    bool (*int24ToFloat) (float* dst, const std::uint8_t* src, int);
    bool (*floatToInt24) (std::uint8_t* dst, const float* src, int);
    bool (*int24ToInt32) (std::int32_t* dst, const std::uint8_t* src, int);
    bool (*int32ToInt24) (std::uint8_t* dst, const std::int32_t* src, int);               // 124

    void (*interleave) (float* dst, const float* const* rows, int channels, int frames);  // 125
    void (*deinterleave) (float* const* rows, const float* src, int channels, int frames);
    void (*int16RowsToFloat) (float* dst, const std::int16_t* const* rows, int channels, int frames);
    // The list must end with a null pointer, because the optimised set counts the rows from it. A
    // single row receives the mean of all channels, and surplus rows repeat the last one.
    void (*int16ToFloatChannels) (float* const* rows, const std::int16_t* src, int channels, int frames);
    // The list is indexed by channel, so it needs a valid row for each of the channels. Frame f of
    // channel c goes to dst[f * channels + c].
    void (*floatChannelsToInt16) (std::int16_t* dst, const float* const* rows, int channels, int frames);
    void (*floatToInt16Rows) (std::int16_t* const* rows, const float* src, int channels, int frames);  // 130
    // The optimised set raises each sample smaller than 1.0e-6 in size to that size, keeping its
    // sign, and so turns silence into a tiny constant. It walks channels * frames samples in one
    // run.
    void (*guardDenormals) (float* samples, int channels, int frames);                    // 131
};

namespace detail
{
    /** The plain set until Backend::setMode writes it at start-up; read-only afterwards. */
    extern OperationTable operations;
}

/** Fills every entry with the plain loops (mode 0) or the optimised set (mode 1). */
void fillGenericOperations (OperationTable&);
// Writes the entries one after another without synchronisation, so a call made during the fill
// could meet a mixture of two sets.
void fillOptimisedOperations (OperationTable&);

// Memory
inline void* allocBytes (int n, int alignment = 32) { return detail::operations.allocBytes (n, alignment); }
// Inside namespace zelp an unqualified free finds this function before the C library's. Use it for
// blocks that came from the alloc functions here.
inline void free (void* block) { detail::operations.free (block); }

// The default alignment lives in these functions because a function pointer can't carry default
// arguments; a call straight through the table has to name it.
inline std::int8_t* allocInt8 (int n, int a = 32) { return detail::operations.int8.alloc (n, a); }
inline void copyInt8 (std::int8_t* d, const std::int8_t* s, int n) { detail::operations.int8.copy (d, s, n); }
// Use this when the ranges overlap, for example to close a gap by moving data down within one
// buffer.
inline void moveInt8 (std::int8_t* d, const std::int8_t* s, int n) { detail::operations.int8.move (d, s, n); }
inline void setInt8 (std::int8_t* d, std::int8_t v, int n) { detail::operations.int8.set (d, v, n); }
inline void zeroInt8 (std::int8_t* d, int n) { detail::operations.int8.zero (d, n); }

// Goes through the family's own alloc, entry 7, and returns a typed pointer, while allocBytes uses
// entry 0 and returns void*.
inline std::uint8_t* allocBytesAligned (int n, int a = 32) { return detail::operations.bytes.alloc (n, a); }
inline void copyBytes (std::uint8_t* d, const std::uint8_t* s, int n) { detail::operations.bytes.copy (d, s, n); }
inline void moveBytes (std::uint8_t* d, const std::uint8_t* s, int n) { detail::operations.bytes.move (d, s, n); }
inline void setBytes (std::uint8_t* d, std::uint8_t v, int n) { detail::operations.bytes.set (d, v, n); }
inline void zeroBytes (std::uint8_t* d, int n) { detail::operations.bytes.zero (d, n); }

// Counts samples: 512 of them take 1024 bytes.
inline std::int16_t* allocInt16 (int n, int a = 32) { return detail::operations.int16.alloc (n, a); }
inline void copyInt16 (std::int16_t* d, const std::int16_t* s, int n) { detail::operations.int16.copy (d, s, n); }
inline void moveInt16 (std::int16_t* d, const std::int16_t* s, int n) { detail::operations.int16.move (d, s, n); }
inline void setInt16 (std::int16_t* d, std::int16_t v, int n) { detail::operations.int16.set (d, v, n); }
inline void zeroInt16 (std::int16_t* d, int n) { detail::operations.int16.zero (d, n); }

inline std::uint16_t* allocUInt16 (int n, int a = 32) { return detail::operations.uint16.alloc (n, a); }
inline void copyUInt16 (std::uint16_t* d, const std::uint16_t* s, int n) { detail::operations.uint16.copy (d, s, n); }
inline void moveUInt16 (std::uint16_t* d, const std::uint16_t* s, int n) { detail::operations.uint16.move (d, s, n); }
inline void setUInt16 (std::uint16_t* d, std::uint16_t v, int n) { detail::operations.uint16.set (d, v, n); }
inline void zeroUInt16 (std::uint16_t* d, int n) { detail::operations.uint16.zero (d, n); }

inline std::int32_t* allocInt32 (int n, int a = 32) { return detail::operations.int32.alloc (n, a); }
inline void copyInt32 (std::int32_t* d, const std::int32_t* s, int n) { detail::operations.int32.copy (d, s, n); }
inline void moveInt32 (std::int32_t* d, const std::int32_t* s, int n) { detail::operations.int32.move (d, s, n); }
inline void setInt32 (std::int32_t* d, std::int32_t v, int n) { detail::operations.int32.set (d, v, n); }
// Despite the general name it takes an int32 pointer; floats have zeroFloats and unsigned data
// zeroUInt32.
inline void zero32 (std::int32_t* d, int n) { detail::operations.int32.zero (d, n); }

inline std::uint32_t* allocUInt32 (int n, int a = 32) { return detail::operations.uint32.alloc (n, a); }
inline void copyUInt32 (std::uint32_t* d, const std::uint32_t* s, int n) { detail::operations.uint32.copy (d, s, n); }
inline void moveUInt32 (std::uint32_t* d, const std::uint32_t* s, int n) { detail::operations.uint32.move (d, s, n); }
inline void setUInt32 (std::uint32_t* d, std::uint32_t v, int n) { detail::operations.uint32.set (d, v, n); }
inline void zeroUInt32 (std::uint32_t* d, int n) { detail::operations.uint32.zero (d, n); }

// The optimised set computes the byte size in size_t, so a count whose size in bytes exceeds the
// int range, such as 300000000 elements, doesn't overflow on a 64-bit system.
inline std::int64_t* allocInt64 (int n, int a = 32) { return detail::operations.int64.alloc (n, a); }
inline void copyInt64 (std::int64_t* d, const std::int64_t* s, int n) { detail::operations.int64.copy (d, s, n); }
inline void moveInt64 (std::int64_t* d, const std::int64_t* s, int n) { detail::operations.int64.move (d, s, n); }
inline void setInt64 (std::int64_t* d, std::int64_t v, int n) { detail::operations.int64.set (d, v, n); }
inline void zeroInt64 (std::int64_t* d, int n) { detail::operations.int64.zero (d, n); }

inline std::uint64_t* allocUInt64 (int n, int a = 32) { return detail::operations.uint64.alloc (n, a); }
inline void copyUInt64 (std::uint64_t* d, const std::uint64_t* s, int n) { detail::operations.uint64.copy (d, s, n); }
inline void moveUInt64 (std::uint64_t* d, const std::uint64_t* s, int n) { detail::operations.uint64.move (d, s, n); }
inline void setUInt64 (std::uint64_t* d, std::uint64_t v, int n) { detail::operations.uint64.set (d, v, n); }
inline void zeroUInt64 (std::uint64_t* d, int n) { detail::operations.uint64.zero (d, n); }

// A 32-byte boundary is eight floats wide, the same width as the blocks in which the optimised
// loops work.
inline float* allocFloats (int n, int a = 32) { return detail::operations.floats.alloc (n, a); }
inline void copyFloats (float* d, const float* s, int n) { detail::operations.floats.copy (d, s, n); }
inline void moveFloats (float* d, const float* s, int n) { detail::operations.floats.move (d, s, n); }
inline void setFloats (float* d, float v, int n) { detail::operations.floats.set (d, v, n); }
inline void zeroFloats (float* d, int n) { detail::operations.floats.zero (d, n); }

// The same 32 bytes hold four doubles. A null result must be checked, since a failed allocation is
// reported in no other way.
inline double* allocDoubles (int n, int a = 32) { return detail::operations.doubles.alloc (n, a); }
inline void copyDoubles (double* d, const double* s, int n) { detail::operations.doubles.copy (d, s, n); }
inline void moveDoubles (double* d, const double* s, int n) { detail::operations.doubles.move (d, s, n); }
inline void setDoubles (double* d, double v, int n) { detail::operations.doubles.set (d, v, n); }
inline void zeroDoubles (double* d, int n) { detail::operations.doubles.zero (d, n); }

// Extremes
inline std::int16_t minInt16 (const std::int16_t* s, int n) { return detail::operations.minInt16 (s, n); }
inline std::int16_t maxInt16 (const std::int16_t* s, int n) { return detail::operations.maxInt16 (s, n); }
inline std::uint16_t minUInt16 (const std::uint16_t* s, int n) { return detail::operations.minUInt16 (s, n); }
inline std::uint16_t maxUInt16 (const std::uint16_t* s, int n) { return detail::operations.maxUInt16 (s, n); }
inline std::int32_t minInt32 (const std::int32_t* s, int n) { return detail::operations.minInt32 (s, n); }
inline std::int32_t maxInt32 (const std::int32_t* s, int n) { return detail::operations.maxInt32 (s, n); }
inline std::uint32_t minUInt32 (const std::uint32_t* s, int n) { return detail::operations.minUInt32 (s, n); }
inline std::uint32_t maxUInt32 (const std::uint32_t* s, int n) { return detail::operations.maxUInt32 (s, n); }
inline float minFloats (const float* s, int n) { return detail::operations.minFloats (s, n); }
inline float maxFloats (const float* s, int n) { return detail::operations.maxFloats (s, n); }
inline double minDoubles (const double* s, int n) { return detail::operations.minDoubles (s, n); }
inline double maxDoubles (const double* s, int n) { return detail::operations.maxDoubles (s, n); }
// Bytes have no separate minimum and maximum functions, so this is the way to get either.
inline void minMaxBytes (const std::uint8_t* s, int n, std::uint8_t* lo, std::uint8_t* hi) { detail::operations.minMaxBytes (s, n, lo, hi); }
inline void minMaxInt16 (const std::int16_t* s, int n, std::int16_t* lo, std::int16_t* hi) { detail::operations.minMaxInt16 (s, n, lo, hi); }
inline void minMaxUInt16 (const std::uint16_t* s, int n, std::uint16_t* lo, std::uint16_t* hi) { detail::operations.minMaxUInt16 (s, n, lo, hi); }
inline void minMaxInt32 (const std::int32_t* s, int n, std::int32_t* lo, std::int32_t* hi) { detail::operations.minMaxInt32 (s, n, lo, hi); }
inline void minMaxUInt32 (const std::uint32_t* s, int n, std::uint32_t* lo, std::uint32_t* hi) { detail::operations.minMaxUInt32 (s, n, lo, hi); }
inline void minMaxFloats (const float* s, int n, float* lo, float* hi) { detail::operations.minMaxFloats (s, n, lo, hi); }
inline void minMaxDoubles (const double* s, int n, double* lo, double* hi) { detail::operations.minMaxDoubles (s, n, lo, hi); }

// Element-wise arithmetic
inline void absFloats (float* d, const float* s, int n) { detail::operations.absFloats (d, s, n); }
inline void negativePartFloats (float* d, const float* s, int n) { detail::operations.negativePartFloats (d, s, n); }
inline void positivePartFloats (float* d, const float* s, int n) { detail::operations.positivePartFloats (d, s, n); }
inline void squareFloats (float* d, const float* s, int n) { detail::operations.squareFloats (d, s, n); }
inline void sqrtFloats (float* d, const float* s, int n) { detail::operations.sqrtFloats (d, s, n); }
// Takes the pointer, then the value, then the count, and changes the data in place.
inline void multiplyByScalar (float* p, float x, int n) { detail::operations.multiplyByScalar (p, x, n); }
inline void addScalar (float* p, float x, int n) { detail::operations.addScalar (p, x, n); }
// The typical use is mixing a source into a running sum with a gain, so clear d before the first
// source is added.
inline void addProductOfScalar (float* d, const float* s, float x, int n) { detail::operations.addProductOfScalar (d, s, x, n); }
inline void multiplyFloats (float* d, const float* a, const float* b, int n) { detail::operations.multiplyFloats (d, a, b, n); }
inline void addProductFloats (float* d, const float* a, const float* b, int n) { detail::operations.addProductFloats (d, a, b, n); }

inline float sumFloats (const float* s, int n) { return detail::operations.sumFloats (s, n); }
inline float sumFloatsFast (const float* s, int n) { return detail::operations.sumFloatsFast (s, n); }
inline float meanFloats (const float* s, int n) { return detail::operations.meanFloats (s, n); }
inline float meanFloatsFast (const float* s, int n) { return detail::operations.meanFloatsFast (s, n); }
inline double sumDoubles (const double* s, int n) { return detail::operations.sumDoubles (s, n); }
inline double sumDoublesFast (const double* s, int n) { return detail::operations.sumDoublesFast (s, n); }
inline double meanDoubles (const double* s, int n) { return detail::operations.meanDoubles (s, n); }
inline double meanDoublesFast (const double* s, int n) { return detail::operations.meanDoublesFast (s, n); }

inline void addInt16 (std::int16_t* d, const std::int16_t* s, int n) { detail::operations.addInt16 (d, s, n); }
inline void addInt16Pair (std::int16_t* d, const std::int16_t* a, const std::int16_t* b, int n) { detail::operations.addInt16Pair (d, a, b, n); }
inline void addFloats (float* d, const float* s, int n) { detail::operations.addFloats (d, s, n); }
inline void addFloatsPair (float* d, const float* a, const float* b, int n) { detail::operations.addFloatsPair (d, a, b, n); }
inline void addDoubles (double* d, const double* s, int n) { detail::operations.addDoubles (d, s, n); }
inline void addDoublesPair (double* d, const double* a, const double* b, int n) { detail::operations.addDoublesPair (d, a, b, n); }

// Order and bytes
inline void reverseBytes (std::uint8_t* p, int n) { detail::operations.reverseBytes (p, n); }
inline void reverseInt16 (std::int16_t* p, int n) { detail::operations.reverseInt16 (p, n); }
inline void reverse32 (std::uint32_t* p, int n) { detail::operations.reverse32 (p, n); }
// Reuses the uint32 entry by viewing the floats as raw 4-byte words. Only whole words are moved,
// so the bits of each sample, NaN and -0 included, are preserved.
inline void reverse32 (float* p, int n) { detail::operations.reverse32 (reinterpret_cast<std::uint32_t*> (p), n); }
inline void reverse64 (std::uint64_t* p, int n) { detail::operations.reverse64 (p, n); }
inline void swapBytes16 (std::uint16_t* p, int n) { detail::operations.swapBytes16 (p, n); }
// p needs 3 * n bytes, because n counts samples and not bytes.
inline void swapBytes24 (std::uint8_t* p, int n) { detail::operations.swapBytes24 (p, n); }
inline void swapBytes32 (std::uint32_t* p, int n) { detail::operations.swapBytes32 (p, n); }
inline void swapBytes64 (std::uint64_t* p, int n) { detail::operations.swapBytes64 (p, n); }

inline void shiftLeftBytes (std::uint8_t* p, int b, int n) { detail::operations.shiftLeftBytes (p, b, n); }
inline void shiftRightBytes (std::uint8_t* p, int b, int n) { detail::operations.shiftRightBytes (p, b, n); }
inline void shiftLeftInt16 (std::int16_t* p, int b, int n) { detail::operations.shiftLeftInt16 (p, b, n); }
inline void shiftRightInt16 (std::int16_t* p, int b, int n) { detail::operations.shiftRightInt16 (p, b, n); }
inline void shiftLeftUInt16 (std::uint16_t* p, int b, int n) { detail::operations.shiftLeftUInt16 (p, b, n); }
inline void shiftRightUInt16 (std::uint16_t* p, int b, int n) { detail::operations.shiftRightUInt16 (p, b, n); }
inline void shiftLeftInt32 (std::int32_t* p, int b, int n) { detail::operations.shiftLeftInt32 (p, b, n); }
inline void shiftRightInt32 (std::int32_t* p, int b, int n) { detail::operations.shiftRightInt32 (p, b, n); }

// Conversions
inline bool floatToInt16 (std::int16_t* d, const float* s, int n) { return detail::operations.floatToInt16 (d, s, n); }
inline bool int16ToFloat (float* d, const std::int16_t* s, int n) { return detail::operations.int16ToFloat (d, s, n); }
// Check the result before using d: a false return from the optimised set means d still holds
// whatever it held before.
inline bool floatToInt32 (std::int32_t* d, const float* s, int n) { return detail::operations.floatToInt32 (d, s, n); }
inline bool int32ToFloat (float* d, const std::int32_t* s, int n) { return detail::operations.int32ToFloat (d, s, n); }
inline bool floatToDouble (double* d, const float* s, int n) { return detail::operations.floatToDouble (d, s, n); }
inline bool doubleToFloat (float* d, const double* s, int n) { return detail::operations.doubleToFloat (d, s, n); }
inline bool bytesToFloat (float* d, const std::uint8_t* s, int n) { return detail::operations.bytesToFloat (d, s, n); }
inline bool int32ToInt16 (std::int16_t* d, const std::int32_t* s, int n) { return detail::operations.int32ToInt16 (d, s, n); }
inline bool int24ToFloat (float* d, const std::uint8_t* s, int n) { return detail::operations.int24ToFloat (d, s, n); }
inline bool floatToInt24 (std::uint8_t* d, const float* s, int n) { return detail::operations.floatToInt24 (d, s, n); }
inline bool int24ToInt32 (std::int32_t* d, const std::uint8_t* s, int n) { return detail::operations.int24ToInt32 (d, s, n); }
inline bool int32ToInt24 (std::uint8_t* d, const std::int32_t* s, int n) { return detail::operations.int32ToInt24 (d, s, n); }

// Channel layouts; lists marked null-terminated end with a null pointer.
inline void interleave (float* d, const float* const* rows, int c, int f) { detail::operations.interleave (d, rows, c, f); }
inline void deinterleave (float* const* rows, const float* s, int c, int f) { detail::operations.deinterleave (rows, s, c, f); }
inline void int16RowsToFloat (float* d, const std::int16_t* const* rows, int c, int f) { detail::operations.int16RowsToFloat (d, rows, c, f); }
// c describes the source only; to limit how many rows are written, shorten the list by placing its
// null pointer earlier.
inline void int16ToFloatChannels (float* const* rows, const std::int16_t* s, int c, int f) { detail::operations.int16ToFloatChannels (rows, s, c, f); }
inline void floatChannelsToInt16 (std::int16_t* d, const float* const* rows, int c, int f) { detail::operations.floatChannelsToInt16 (d, rows, c, f); }
inline void floatToInt16Rows (std::int16_t* const* rows, const float* s, int c, int f) { detail::operations.floatToInt16Rows (rows, s, c, f); }
// Takes one contiguous block and not a list of rows, so separate channel buffers need a call each,
// with c = 1.
inline void guardDenormals (float* p, int c, int f) { detail::operations.guardDenormals (p, c, f); }
} // namespace zelp
