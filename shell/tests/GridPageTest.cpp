// The built-in page's grid, loaded in-process into a 1280 x 800 window: a hundred pads in
// ten equal columns inside the grid's area, each bound to its own pad's controls, and
// drawn by the states those controls send.

#include "control/addresses/ControlAddress.h"
#include "control/values/ControlValue.h"
#include "shell/SkinBinaryData.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutManager.h"
#include "skin/widgets/WidgetPlugins.h"

#include <gtest/gtest.h>

namespace grid_page_test
{
// Ids and addresses count from 1, so the loops run from 1 up to and including these two.
constexpr int columns = 10;
constexpr int rows = 10;

juce::String padId (int column, int row) { return "pad-" + juce::String (column) + "-" + juce::String (row); }

/** The canonical text of a control of the pad (column and row from 1). */
juce::String padAddress (int column, int row, int number)
{
    // The first bracket is the column plus 5 and the second the row, both in hex: column 3, row 2
    // and padState give "@ctl[0x8][0x2][][0x1d]", and column 10 gives 0xf. The text has to match
    // the page's bindings exactly, since they are compared and looked up as text.
    return "@ctl[0x" + juce::String::toHexString (5 + column) + "][0x" + juce::String::toHexString (row) + "][][0x"
           + juce::String::toHexString (number) + "]";
}

// The control's number, which padAddress writes in the last bracket. The enum is unscoped so that
// its values pass as plain ints.
enum PadControl : int
{
    mediaName = 0x05,
    state = 0x1b,
    padState = 0x1d,
    playMode = 0x28,
    mediaProgress = 0x29,
    quantizePending = 0x38
};

/** The loaded page in a window of 1280 x 800; deleting it deletes the layout manager. */
class GridPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A manager left by an earlier test goes first, so that no page or state of that test
        // carries over.
        sorvane::LayoutManager::deleteInstance();
        sorvane::installWidgetPlugins();
        auto& layout = manager();
        // Set before setUp and loadPage, so that errors from either land in problems. Messages
        // below errorSeverity are ignored. The callback holds this, so it must not be called once
        // the fixture is gone.
        layout.setConsoleWriter ([this] (const juce::String& text, int severity) {
            if (severity >= sorvane::LayoutManager::errorSeverity)
                problems.add (text);
        });
        window.setSize (1280, 800);
        layout.setUp (&window, nullptr, 0, 0, false, false);
        // The fixture keeps ownership of the source; loadPage gets a plain pointer to it.
        ASSERT_EQ (layout.loadPage (source.get(), 0, true, false, true, nullptr), 0);
        ASSERT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
        root = layout.getRootComponent();
        ASSERT_NE (root, nullptr);
        // The window's frame takes its border: grow it until the page itself is 1280 x 800.
        window.setSize (window.getWidth() + 1280 - root->getWidth(), window.getHeight() + 800 - root->getHeight());
        // The correction takes the frame to be a fixed number of pixels: a page 1278 wide in a
        // window of 1280 makes the window 1282. If the page did not follow the new size, the pixel
        // limits in the tests would mean nothing.
        ASSERT_EQ (root->getWidth(), 1280);
        ASSERT_EQ (root->getHeight(), 800);
    }

    // Runs before the fixture's members are destroyed, so the manager goes while the window and
    // the problems list it was given still exist.
    void TearDown() override { sorvane::LayoutManager::deleteInstance(); }

    static sorvane::LayoutManager& manager() { return sorvane::LayoutManager::getInstance(); }

    // Null when the id finds nothing, and also when the component found is not a LayoutComponent.
    sorvane::LayoutComponent* find (const juce::String& id) const
    {
        return dynamic_cast<sorvane::LayoutComponent*> (manager().getComponent (id, false));
    }

    /** The component's bounds in the page's coordinates. */
    juce::Rectangle<int> onPage (juce::Component& c) const { return root->getLocalArea (&c, c.getLocalBounds()); }

    /** What the state road does with a control state: every component bound to the address
        gets it through its layout component. */
    void send (const juce::String& addressText, const control::ControlValue& value)
    {
        // A failed ASSERT here leaves only this helper, not the test that called it; the test is
        // marked as failed but runs on.
        control::ControlAddress target;
        ASSERT_TRUE (target.fromString (addressText)) << addressText;
        // The components are looked up by the address text, while the dispatch takes the parsed
        // address. A text bound to nothing fails the next check, so a state sent nowhere cannot go
        // unnoticed.
        const auto bound = manager().getComponentsForAddress (addressText);
        ASSERT_FALSE (bound.isEmpty()) << addressText;
        for (auto* component : bound)
            if (auto* layout = dynamic_cast<sorvane::LayoutComponent*> (component))
                layout->dispatchControlValue (target, value);
    }

    // Paints the component and its children into a clear image of the component's own size,
    // without the window being on screen. Pixels nobody paints keep alpha 0, which the progress
    // check relies on.
    juce::Image picture (juce::Component& c) const
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
        return image;
    }

    std::unique_ptr<quelbrane_program::SkinBinaryData> source = quelbrane_program::createBuiltInSkinSource();
    // Has no title bar buttons and is not added to the desktop.
    juce::DocumentWindow window { "grid", juce::Colours::black, 0, false };
    sorvane::LayoutComponent* root = nullptr;
    juce::StringArray problems;
};

TEST_F (GridPage, HundredPadsFillTenEqualColumnsInsideTheGridArea)
{
    auto* grid = find ("grid");
    ASSERT_NE (grid, nullptr);
    const auto area = onPage (*grid);
    ASSERT_FALSE (area.isEmpty());
    EXPECT_TRUE (root->getLocalBounds().contains (area));

    // The first pad visited sets the width the others are measured against.
    int firstWidth = 0;
    for (int column = 1; column <= columns; ++column)
        for (int row = 1; row <= rows; ++row)
        {
            const auto id = padId (column, row);
            auto* pad = find (id);
            ASSERT_NE (pad, nullptr) << id;
            EXPECT_TRUE (pad->isVisible()) << id;
            const auto bounds = onPage (*pad);
            EXPECT_GE (bounds.getWidth(), 60) << id << ": legible at 1280 x 800";
            EXPECT_GE (bounds.getHeight(), 24) << id;
            EXPECT_TRUE (area.contains (bounds)) << id << " " << bounds.toString() << " outside " << area.toString();
            if (firstWidth == 0)
                firstWidth = bounds.getWidth();
            // One pixel of tolerance, because the area's width need not divide by ten: 1003 pixels
            // would leave some columns 100 wide and others 101.
            EXPECT_NEAR (bounds.getWidth(), firstWidth, 1) << id << ": equal columns";
            if (column > 1)
            {
                // getRight() is the first x past the component, so pads may touch but not overlap:
                // beside a neighbour at 10 that is 100 wide, this pad may start at 110 but not at
                // 109. The neighbour was found non-null in an earlier round of the loops.
                EXPECT_GT (bounds.getX(), onPage (*find (padId (column - 1, row))).getRight() - 1) << id << ": right of its neighbour";
            }
            if (row > 1)
            {
                EXPECT_GT (bounds.getY(), onPage (*find (padId (column, row - 1))).getBottom() - 1) << id << ": below its neighbour";
            }
        }

    // Ten columns across the whole area: the last column ends near the area's right side.
    const auto first = onPage (*find (padId (1, 1))), last = onPage (*find (padId (columns, rows)));
    // The margins scale with the area: one 1000 pixels wide may leave less than 40 free at either
    // side.
    EXPECT_LT (first.getX() - area.getX(), area.getWidth() / 25);
    EXPECT_LT (area.getRight() - last.getRight(), area.getWidth() / 25);
    EXPECT_LT (area.getBottom() - last.getBottom(), area.getHeight() / 20);
}

TEST_F (GridPage, EachPadHoldsItsOwnStateAndShowsItsOwnControls)
{
    for (int column = 1; column <= columns; ++column)
        for (int row = 1; row <= rows; ++row)
        {
            const auto id = padId (column, row);
            auto* pad = find (id);
            ASSERT_NE (pad, nullptr) << id;
            // A holder: the press and the release both go to "State", as the pad's key does.
            const auto& bindings = pad->getControlBindings();
            EXPECT_EQ (bindings.leftButtonDownAddress, padAddress (column, row, state)) << id;
            EXPECT_EQ (bindings.leftButtonUpAddress, padAddress (column, row, state)) << id;
            EXPECT_TRUE (bindings.clickAddress.isEmpty()) << id << ": a click would toggle the state a second time";

            // The suffix of each part's id and the control it listens to. "-loaded" and "-playing"
            // share padState, so a single value decides both.
            const std::pair<const char*, int> shown[] = { { "-loaded", padState },          { "-playing", padState },
                                                          { "-waiting", quantizePending }, { "-progress", mediaProgress },
                                                          { "-name", mediaName },          { "-mode", playMode } };
            for (const auto& [suffix, number] : shown)
            {
                auto* part = find (id + suffix);
                ASSERT_NE (part, nullptr) << id << suffix;
                // The whole list is compared, so a part that also listened to a second address, or
                // to another pad's, would fail.
                EXPECT_EQ (part->getControlBindings().inputAddresses, juce::StringArray (padAddress (column, row, number))) << id << suffix;
                EXPECT_TRUE (pad->isParentOf (part)) << id << suffix;
            }
            ASSERT_NE (find (id + "-key"), nullptr) << id;
        }
}

TEST_F (GridPage, AClickAnywhereOnAPadReachesThePadNotWhatItShows)
{
    // Steps of three visit 1, 4, 7 and 10: sixteen pads, the grid's corners among them.
    for (int column = 1; column <= columns; column += 3)
        for (int row = 1; row <= rows; row += 3)
        {
            auto* pad = find (padId (column, row));
            ASSERT_NE (pad, nullptr);
            // Points as fractions of the pad's size, spread over its middle, sides and foot so
            // that they fall on different parts of what it shows.
            for (const auto& at : { juce::Point<float> (0.5f, 0.5f), juce::Point<float> (0.15f, 0.7f), juce::Point<float> (0.85f, 0.7f),
                                    juce::Point<float> (0.2f, 0.2f), juce::Point<float> (0.5f, 0.95f) })
            {
                const auto point = root->getLocalPoint (pad, juce::Point<int> ((int) (at.x * (float) pad->getWidth()), (int) (at.y * (float) pad->getHeight())));
                // Finds the innermost component that accepts the mouse at that point, so a text or
                // bar that took clicks for itself would turn up here instead of the pad.
                auto* hit = root->getComponentAt (point);
                ASSERT_NE (hit, nullptr);
                // The pad's own layout component, or the widget it wraps, takes the press.
                EXPECT_TRUE (hit == pad || hit->getParentComponent() == pad)
                    << padId (column, row) << " at " << at.toString() << " reached " << hit->getName();
            }
        }
}

/** The colour in the middle of a pad's upper half, away from its texts. */
juce::Colour faceOf (const juce::Image& image) { return image.getPixelAt (image.getWidth() * 3 / 4, image.getHeight() / 5); }

// One step of the drawing test: the two values sent to the pad and the ARGB colour its face must
// then have.
struct LookCase
{
    const char* name;
    int padStateValue;
    bool waiting;
    juce::uint32 face;
};

TEST_F (GridPage, APadIsDrawnByItsStateInItsColumnsColour)
{
    // The order matters, since one pad goes through all the cases and keeps its state between
    // them. Waiting wins over playing, so state 3 is expected in two colours, and the last case
    // shows that the waiting and playing looks go away again.
    const LookCase cases[] = {
        { "empty", 0, false, 0xff222a38 },
        { "loaded", 1, false, 0xffc862d8 }, // column 3's colour
        { "waiting", 2, true, 0xffffd54a },
        { "playing", 3, false, 0xff37d67a },
        { "playing, waiting to stop", 3, true, 0xffffd54a },
        { "loaded again", 1, false, 0xffc862d8 },
    };
    auto* pad = find (padId (3, 2));
    ASSERT_NE (pad, nullptr);
    EXPECT_EQ (faceOf (picture (*pad)), juce::Colour (0xff222a38)) << "before any state the pad looks empty";
    for (const auto& c : cases)
    {
        // Both controls are sent for every case; otherwise "playing" would inherit the waiting
        // flag set by the case before it.
        send (padAddress (3, 2, padState), control::ControlValue::integer (c.padStateValue));
        send (padAddress (3, 2, quantizePending), control::ControlValue::logic (c.waiting));
        EXPECT_EQ (faceOf (picture (*pad)), juce::Colour (c.face)) << c.name;
    }
    // Only the pad addressed changes: its neighbour in the next column keeps its own look.
    send (padAddress (4, 2, padState), control::ControlValue::integer (1));
    // Column 4 has a loaded colour of its own, different from the one column 3 shows for the same
    // state.
    EXPECT_EQ (faceOf (picture (*find (padId (4, 2)))), juce::Colour (0xffe8628f));
}

TEST_F (GridPage, APadShowsItsNameItsPlayModeAndItsProgress)
{
    send (padAddress (1, 1, padState), control::ControlValue::integer (1));
    send (padAddress (1, 1, mediaName), control::ControlValue::string ("Deep Kick"));
    EXPECT_EQ (find ("pad-1-1-name")->getText(), "Deep Kick");
    EXPECT_TRUE (find ("pad-1-2-name")->getText().isEmpty()) << "the name reaches its own pad only";

    // Indexed by the play mode's value. The marks are not ASCII, so they are read through
    // CharPointer_UTF8 below.
    const char* marks[] = { "\u21bb", "\u2192", "\u2195", "\u21a6" };
    for (int mode = 0; mode < 4; ++mode)
    {
        send (padAddress (1, 1, playMode), control::ControlValue::integer (mode));
        EXPECT_EQ (find ("pad-1-1-mode")->getText(), juce::String (juce::CharPointer_UTF8 (marks[mode]))) << mode;
    }

    // The progress bar is a line along the pad's foot, as long as the part played.
    auto* progress = find ("pad-1-1-progress");
    ASSERT_NE (progress, nullptr);
    // Counts the pixel columns holding at least one pixel more than half opaque, so faint pixels
    // add nothing to the length.
    const auto drawnLength = [&] {
        const auto image = picture (*progress);
        int length = 0;
        for (int x = 0; x < image.getWidth(); ++x)
        {
            bool drawn = false;
            for (int y = 0; y < image.getHeight(); ++y)
                drawn = drawn || image.getPixelAt (x, y).getAlpha() > 128;
            length += drawn ? 1 : 0;
        }
        return length;
    };
    send (padAddress (1, 1, mediaProgress), control::ControlValue::normal (0.25));
    const auto quarter = drawnLength();
    send (padAddress (1, 1, mediaProgress), control::ControlValue::normal (0.75));
    const auto threeQuarters = drawnLength();
    // A bar 60 pixels wide should draw about 15 at a quarter, and the limits allow 13 to 19. The
    // bounds are loose enough for rounding but would catch a bar that is full or empty.
    EXPECT_GT (quarter, progress->getWidth() / 5);
    EXPECT_LT (quarter, progress->getWidth() / 3);
    // Tripling the first length also triples its rounding error, so one pixel there becomes the
    // three allowed here.
    EXPECT_NEAR (threeQuarters, 3 * quarter, 3);
}
} // namespace grid_page_test
