/*
 * Checks how callbacks registered for a type from outside give it its editing and painting facets.
 * A test fills a TypeUserInterface, moves it into the registry and then calls the type, which
 * answers from what it finds there. Each test uses a local type and must unregister it before
 * returning, so that no entry outlives the type or the locals its callbacks capture.
 */
#include "foundation/trelm/BuiltinTypes.h"
#include "foundation/trelm/SurfaceStyle.h"
#include "foundation/trelm/TypeUserInterface.h"

#include <gtest/gtest.h>

#include <thread>

using namespace trelm;

namespace
{
// A type of its own, so registering for it touches no type the program uses.
struct HookedType : Int32Type
{
};
} // namespace

TEST (TypeUserInterface, ATypeAnswersItsEditableAndPresentableFacetsFromItsRegistration)
{
    HookedType type;
    ValuePayload payload;
    payload.setInt32 (7);

    EXPECT_FALSE (type.isEditable (payload));
    EXPECT_FALSE (type.isPresentable (payload));

    const Type* editorAskedOf = nullptr;
    int editorPayload = 0;
    juce::Rectangle<int> paintedArea;
    int painted = 0;

    TypeUserInterface facets;
    // Only records what it was asked with. It returns null because no editor is needed, and its
    // captured references are valid until the test ends.
    facets.createEditor = [&] (const Type& t, const ValuePayload& p) -> ValueEditor* {
        editorAskedOf = &t;
        editorPayload = p.getInt32();
        return nullptr;
    };
    facets.isOwnEditor = [] (const ValueEditor&) { return true; };
    facets.paint = [&] (const ValuePayload&, juce::Graphics&, const juce::Rectangle<int>& area, const SurfaceStyle&) {
        paintedArea = area;
        ++painted;
    };
    registerTypeUserInterface (type, std::move (facets));

    EXPECT_TRUE (type.isEditable (payload));
    EXPECT_TRUE (type.isPresentable (payload));
    // The type must pass itself and the caller's payload on to the callback, not the shared
    // Int32Type it derives from.
    type.createEditor (payload);
    EXPECT_EQ (&type, editorAskedOf);
    EXPECT_EQ (7, editorPayload);

    juce::Image image (juce::Image::ARGB, 50, 40, true);
    juce::Graphics g (image);
    // Both paint calls end in the same callback. This one hands its rectangle on unchanged, while
    // paint below has none to give and covers the whole 50 by 40 image.
    type.paintInArea (payload, g, { 1, 2, 30, 20 }, juce::Justification::centred, SurfaceStyle());
    EXPECT_EQ (juce::Rectangle<int> (1, 2, 30, 20), paintedArea);
    type.paint (payload, g, SurfaceStyle());
    EXPECT_EQ (image.getBounds(), paintedArea);
    EXPECT_EQ (2, painted);

    // Registering for a type leaves its base and sibling types as they were.
    EXPECT_FALSE (Int32Type::instance().isEditable (payload));

    unregisterTypeUserInterface (type);
    EXPECT_FALSE (type.isEditable (payload));
    EXPECT_FALSE (type.isPresentable (payload));
    EXPECT_EQ (nullptr, findTypeUserInterface (type));
}

TEST (TypeUserInterface, PartsLeftEmptyLeaveTheirFacetAbsent)
{
    HookedType type;
    ValuePayload payload;
    payload.setInt32 (1);
    // With just paint set, the type counts as presentable though it has no viewer, and it stays
    // uneditable because createEditor is empty.
    TypeUserInterface paintOnly;
    paintOnly.paint = [] (const ValuePayload&, juce::Graphics&, const juce::Rectangle<int>&, const SurfaceStyle&) {};
    registerTypeUserInterface (type, std::move (paintOnly));

    EXPECT_FALSE (type.isEditable (payload));
    EXPECT_EQ (nullptr, type.createEditor (payload));
    EXPECT_EQ (nullptr, type.createViewer (payload));
    EXPECT_TRUE (type.isPresentable (payload));
    unregisterTypeUserInterface (type);
}

TEST (TypeUserInterface, ARegistrationReplacedWhileInUseStaysAliveForItsHolder)
{
    HookedType type;
    TypeUserInterface first;
    first.isOwnEditor = [] (const ValueEditor&) { return true; };
    registerTypeUserInterface (type, std::move (first));
    // The result shares ownership of the registration, so it can be used after the registry has
    // let go of it.
    const auto held = findTypeUserInterface (type);

    // Replaces the entry from another thread, which shows the registry is not kept per thread.
    // Joining at once fixes the order, so the checks see the finished replacement.
    std::thread other ([&type] { registerTypeUserInterface (type, TypeUserInterface()); });
    other.join();

    ASSERT_NE (nullptr, held);
    EXPECT_NE (nullptr, held->isOwnEditor);
    // An empty registration is still found, with empty callbacks; only unregistering makes the
    // lookup give null.
    EXPECT_EQ (nullptr, findTypeUserInterface (type)->isOwnEditor);
    unregisterTypeUserInterface (type);
}
