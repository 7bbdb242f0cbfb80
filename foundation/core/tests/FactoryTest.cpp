/*
 * Tests that a prototype factory hands out clones rather than its stored objects, lists its keys
 * in order and deletes what it was given. `Shape` makes this visible: its clone copies `kind` but
 * not `value`, and a static counter rises in the constructor and falls in the destructor. The
 * factory takes prototypes as `unique_ptr`, so a refused one is gone when the call returns.
 */
#include "foundation/core/Factory.h"
#include "foundation/core/Notifier.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A clonable family whose clones start fresh, as the chip wrappers do: only the
// kind survives cloning, never the value.
struct Shape : core::Clonable<Shape>
{
    explicit Shape (std::string k) : kind (std::move (k)) { ++alive; }
    // With copying deleted, the constructor above is the one way to make a `Shape`, so `alive`
    // misses no object.
    Shape (const Shape&) = delete;
    ~Shape() override { --alive; }
    Shape* clone() const override { return new Shape (kind); }

    std::string kind;
    int value = 0;
    inline static int alive = 0;
};

using Shapes = core::PrototypeFactory<Shape, std::string>;
} // namespace

TEST (PrototypeFactory, CreatesAFreshCloneOfThePrototypeForAKnownKeyAndNullOtherwise)
{
    Shapes shapes;
    ASSERT_TRUE (shapes.registerPrototype (std::unique_ptr<Shape> (new Shape ("circle")), "Circle"));
    ASSERT_TRUE (shapes.registerPrototype (std::unique_ptr<Shape> (new Shape ("square")), "Square"));

    auto a = shapes.create ("Circle");
    auto b = shapes.create ("Circle");
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_NE (a.get(), b.get());
    EXPECT_NE (a.get(), shapes.getPrototype ("Circle"));
    EXPECT_EQ (a->kind, "circle");
    EXPECT_EQ (shapes.create ("Square")->kind, "square");

    // Written after `b` was made: a 7 showing up in `b` or in the prototype would mean shared
    // state.
    a->value = 7;
    EXPECT_EQ (b->value, 0);
    EXPECT_EQ (shapes.getPrototype ("Circle")->value, 0);

    EXPECT_EQ (shapes.create ("circle"), nullptr); // exact, case-sensitive lookup
    EXPECT_EQ (shapes.create (""), nullptr);
}

TEST (PrototypeFactory, ListsItsKeysInAscendingOrderReplacingWhatTheListHeld)
{
    Shapes shapes;
    for (const char* key : { "b", "B", "a", "A", "ab" })
        shapes.registerPrototype (std::unique_ptr<Shape> (new Shape (key)), key);

    // The old entries must go: appending would give seven keys, not five. Capitals sort before
    // small letters, and "a" before the longer "ab".
    std::vector<std::string> keys { "left", "over" };
    shapes.getKeys (keys);
    EXPECT_EQ (keys, (std::vector<std::string> { "A", "B", "a", "ab", "b" }));
    EXPECT_EQ (shapes.getCount(), 5);
}

TEST (PrototypeFactory, KeepsTheFirstPrototypeOfAKeyAndDeletesARefusedOne)
{
    const auto before = Shape::alive;
    {
        Shapes shapes;
        EXPECT_TRUE (shapes.registerPrototype (std::unique_ptr<Shape> (new Shape ("first")), "Key"));
        EXPECT_FALSE (shapes.registerPrototype (std::unique_ptr<Shape> (new Shape ("second")), "Key"));
        EXPECT_FALSE (shapes.registerPrototype (nullptr, "Other"));
        EXPECT_EQ (shapes.getCount(), 1);
        EXPECT_EQ (shapes.create ("Key")->kind, "first");
        // One object is left, the prototype "first": "second" was deleted on refusal, and the
        // clone made in the line above died at the end of its statement.
        EXPECT_EQ (Shape::alive, before + 1);
    }
    EXPECT_EQ (Shape::alive, before); // the factory deletes its prototypes
}
