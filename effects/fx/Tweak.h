#pragma once

#include <array>
#include <cstdint>

namespace fx
{
/** The value object of one tweak: one or two 64-bit values; value 0 belongs to the first
    macro axis (X), value 1 to the second (Y).

    Value objects live by value inside their owners (effects, curves, modulators); Tweakables
    hand out references and copy new values in. Index i is 0 or 1; the one-value form ignores
    it. Not thread-safe: the owner of the Tweakable serialises access. */
class Tweak
{
public:
    Tweak() = default;
    Tweak (const Tweak&) = default;
    Tweak& operator= (const Tweak&) = default;
    virtual ~Tweak() = default;

    virtual int getValueCount() const noexcept = 0;
    virtual bool isSingleValue() const noexcept = 0;
    virtual const double* getValuePointer (int i) const noexcept = 0;
    virtual double* getValuePointer (int i) noexcept = 0;
    /** Copies the other's values (the one-value form takes only value 0). */
    virtual void assign (const Tweak& other) noexcept = 0;
    virtual void fill (double x) noexcept = 0;
    /** True exactly when value i equals 1.0. */
    virtual bool getBool (int i = 0) const noexcept = 0;
    virtual Tweak& setBool (bool b, int i = 0) noexcept = 0;
    virtual double getDouble (int i = 0) const noexcept = 0;
    virtual Tweak& setDouble (double x, int i = 0) noexcept = 0;
    virtual double getFirstValue() const noexcept = 0;
    virtual const double* getValues() const noexcept = 0;
};

/** A tweak value of N values (1 or 2), all 0.0 at first. */
template <int N>
class MultiTweak final : public Tweak
{
    static_assert (N == 1 || N == 2, "a tweak holds one or two values");

public:
    MultiTweak() noexcept = default;
    explicit MultiTweak (double x) noexcept { values.fill (x); }
    MultiTweak (double x, double y) noexcept requires (N == 2) : values { x, y } {}

    int getValueCount() const noexcept override { return N; }
    bool isSingleValue() const noexcept override { return N == 1; }
    const double* getValuePointer (int i) const noexcept override { return &values[slot (i)]; }
    double* getValuePointer (int i) noexcept override { return &values[slot (i)]; }

    void assign (const Tweak& other) noexcept override
    {
        // A one-value source answers every index with its value 0, so a two-value tweak
        // taking a one-value tweak gets that value twice and reads nothing beyond it.
        for (int i = 0; i < N; ++i)
            values[(std::size_t) i] = *other.getValuePointer (i);
    }

    void fill (double x) noexcept override { values.fill (x); }
    bool getBool (int i = 0) const noexcept override { return values[slot (i)] == 1.0; }

    Tweak& setBool (bool b, int i = 0) noexcept override
    {
        values[slot (i)] = b ? 1.0 : 0.0;
        return *this;
    }

    double getDouble (int i = 0) const noexcept override { return values[slot (i)]; }

    Tweak& setDouble (double x, int i = 0) noexcept override
    {
        values[slot (i)] = x;
        return *this;
    }

    double getFirstValue() const noexcept override { return values[0]; }
    const double* getValues() const noexcept override { return values.data(); }

private:
    // Indexes other than 0 and 1 are outside the contract; they land on the last value
    // instead of outside the array.
    static std::size_t slot (int i) noexcept { return N == 1 || i <= 0 ? 0 : (std::size_t) (N - 1); }

    std::array<double, N> values {};
};

/** The null tweak: one value 0.0 that no write changes. One shared instance answers the
    lookups of an index a Tweakable does not have; any thread may read it. */
class InvalidTweak final : public Tweak
{
public:
    static const InvalidTweak& instance() noexcept;

    int getValueCount() const noexcept override { return 1; }
    bool isSingleValue() const noexcept override { return true; }
    const double* getValuePointer (int) const noexcept override { return &value; }
    /** Writes through this pointer reach a per-thread scratch value, never the shared one. */
    double* getValuePointer (int) noexcept override;
    void assign (const Tweak&) noexcept override {}
    void fill (double) noexcept override {}
    bool getBool (int = 0) const noexcept override { return false; }
    Tweak& setBool (bool, int = 0) noexcept override { return *this; }
    double getDouble (int = 0) const noexcept override { return value; }
    Tweak& setDouble (double, int = 0) noexcept override { return *this; }
    double getFirstValue() const noexcept override { return value; }
    const double* getValues() const noexcept override { return &value; }

private:
    InvalidTweak() noexcept = default;

    const double value = 0.0;
};
} // namespace fx
