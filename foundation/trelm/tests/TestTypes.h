#pragma once

// Test helpers: small value types and recorders for the value-core tests. The real
// scalar and string types get their facets elsewhere; these give the tests types
// that compare and write text, with known behaviour.

#include "foundation/trelm/BuiltinTypes.h"
#include "foundation/trelm/CustomTypes.h"
#include "foundation/trelm/Object.h"
#include "foundation/trelm/Value.h"

#include <string>
#include <vector>

namespace trelm::testing
{
/** A built-in type of T that compares payloads of its own kind and writes decimals. */
template <typename T>
class ComparableTestType : public BuiltinType<T>
{
public:
    static const ComparableTestType& instance()
    {
        static const ComparableTestType type;
        return type;
    }

    bool isComparable (const ValuePayload&) const override { return true; }
    bool canCompare (const ValuePayload& a, const ValuePayload& b) const override
    {
        return a.getKind() == this->kind && b.getKind() == this->kind;
    }
    int compare (const ValuePayload& a, const ValuePayload& b) const override
    {
        if constexpr (std::is_floating_point_v<T>)
            return compareDoubles (a.get<T>(), b.get<T>());
        else
            return (b.get<T>() < a.get<T>()) - (a.get<T>() < b.get<T>());
    }

    bool isSerializable (const ValuePayload&) const override { return true; }
    juce::String toText (const ValuePayload& p) const override { return juce::String (p.get<T>()); }

    bool isNumeric (const ValuePayload&) const override { return true; }
    double toDouble (const ValuePayload& p) const override { return static_cast<double> (p.get<T>()); }
    bool fromDouble (ValuePayload& p, double x) const override
    {
        if (std::isnan (x))
            return false;
        p.set<T> (static_cast<T> (x));
        return true;
    }

    bool isLogic (const ValuePayload&) const override { return true; }
    bool getLogic (const ValuePayload& p) const override { return p.get<T>() != T(); }
    void setLogic (ValuePayload& p, bool v) const override { p.set<T> (v ? T (1) : T()); }

    bool isEnumerable (const ValuePayload&) const override { return true; }
    Index getCount (const ValuePayload&) const override { return Index (100); }
    Index indexOf (const ValuePayload& p) const override { return Index (static_cast<int64_t> (p.get<T>())); }
    void setIndex (ValuePayload& p, Index i) const override { p.set<T> (static_cast<T> (i.getValue())); }
};

using TestInt32Type = ComparableTestType<int32_t>;
using TestInt16Type = ComparableTestType<int16_t>;
using TestDoubleType = ComparableTestType<double>;

/** A heap string type that compares and writes its text. */
class TestStringType : public CustomCopyableType<juce::String>
{
public:
    static const TestStringType& instance()
    {
        static const TestStringType type;
        return type;
    }

    bool canCompare (const ValuePayload&, const ValuePayload&) const override { return true; }
    int compare (const ValuePayload& a, const ValuePayload& b) const override { return get (a)->compare (*get (b)); }
    bool isSerializable (const ValuePayload&) const override { return true; }
    juce::String toText (const ValuePayload& p) const override { return "\"" + *get (p) + "\""; }
};

inline Value int32Value (int32_t v)
{
    ValuePayload p;
    p.setInt32 (v);
    return Value (TestInt32Type::instance(), p);
}

inline Value int16Value (int16_t v)
{
    ValuePayload p;
    p.setInt16 (v);
    return Value (TestInt16Type::instance(), p);
}

inline Value doubleValue (double v)
{
    ValuePayload p;
    p.setDouble (v);
    return Value (TestDoubleType::instance(), p);
}

inline Value stringValue (const juce::String& text)
{
    ValuePayload p;
    p.setPointer (new juce::String (text));
    return Value (TestStringType::instance(), p);
}

/** Counts its live instances, to see that payload objects are freed exactly once. */
struct LiveCounted
{
    static inline int live = 0;
    static inline int destroyed = 0;
    LiveCounted() { ++live; }
    LiveCounted (const LiveCounted&) { ++live; }
    ~LiveCounted()
    {
        --live;
        ++destroyed;
    }
};

class LiveCountedType : public CustomCopyableType<LiveCounted>
{
public:
    static const LiveCountedType& instance()
    {
        static const LiveCountedType type;
        return type;
    }
};

inline Value liveCountedValue()
{
    ValuePayload p;
    p.setPointer (new LiveCounted());
    return Value (LiveCountedType::instance(), p);
}

/** An empty stream that counts its deletions, to see that a value holding a stream
    deletes it exactly once. */
struct CountingStream : juce::MemoryInputStream
{
    explicit CountingStream (int& counter) : juce::MemoryInputStream (nullptr, 0, false), deletions (counter) {}
    ~CountingStream() override { ++deletions; }
    int& deletions;
};

/** Records every value notification as "<name>:type" or "<name>:value". */
class RecordingValueListener : public ValueListener
{
public:
    RecordingValueListener (std::vector<std::string>& journal, std::string listenerName)
        : log (journal), name (std::move (listenerName))
    {
    }

    void valueTypeChanged (Value*) override { log.push_back (name + ":type"); }
    void valueChanged (Value*) override { log.push_back (name + ":value"); }

private:
    std::vector<std::string>& log;
    std::string name;
};

/** Records the object-changed notifications it hears. */
class RecordingObjectListener : public ObjectListener
{
public:
    void objectChanged (Object* object) override { heard.push_back (object); }
    std::vector<Object*> heard;
};
} // namespace trelm::testing
