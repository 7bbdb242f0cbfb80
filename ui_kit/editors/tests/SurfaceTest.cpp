/*
 * Checks how surfaces are named, oriented, styled, painted and destroyed, both as CustomSurface
 * classes and as surfaces attached to plain JUCE components. Panel counts the layout and style
 * hooks, while SurfaceRecorder stores what listeners are told and how many layouts had run by
 * then. Styles are looked up through the parents and end at the default one, so the order in which
 * surfaces are nested and styled decides the colours expected.
 */
#include "ui_kit/editors/Surface.h"
#include "ui_kit/tests/KitTestSupport.h"

#include <gtest/gtest.h>

using kit_testing::DefaultStyle;
using kit_testing::DeletionWatch;
using trelm::Direction;
using trelm::Surface;

namespace
{
struct Panel : trelm::CustomSurface<juce::Component>
{
    void resized() override { ++layouts; }
    void styleChanged() override { ++styleChanges; }
    int layouts = 0;
    int styleChanges = 0;
};

struct SurfaceRecorder : trelm::SurfaceListener
{
    void surfaceOrientationChanged (Surface*, Direction d) override
    {
        orientations.push_back (d.get());
        // Notes the layout count at the moment of the call, which shows whether the layout ran
        // first; -1 means no panel was given to watch.
        layoutsWhenTold.push_back (panel != nullptr ? panel->layouts : -1);
    }
    void surfaceStyleChanged (Surface*, const trelm::SurfaceStyle& s) override { colours.push_back (s.getColour()); }
    Panel* panel = nullptr;
    std::vector<int> orientations, layoutsWhenTold;
    std::vector<juce::Colour> colours;
};
} // namespace

TEST (Surface, GeneratedNamesCountUpAndAComponentNameWins)
{
    Panel a, b;
    const auto first = a.getGeneratedName();
    ASSERT_TRUE (first.startsWith ("surface"));
    // Compared with the first name instead of a fixed number, because surfaces made by earlier
    // tests may already have moved the count on.
    EXPECT_EQ (b.getGeneratedName(), "surface" + juce::String (first.fromFirstOccurrenceOf ("surface", false, false).getIntValue() + 1));

    juce::String name;
    a.getName (name);
    EXPECT_EQ (name, first);
    a.setName ("Pads");
    a.getName (name);
    EXPECT_EQ (name, "Pads");
    a.getAnchorDescription (name);
    EXPECT_EQ (name, "Pads's description");
}

TEST (Surface, OrientationChangesLayOutBeforeListenersHearAndRotateWraps)
{
    Panel panel;
    SurfaceRecorder recorder;
    recorder.panel = &panel;
    panel.addSurfaceListener (&recorder);

    EXPECT_EQ (panel.getOrientation().get(), 1);
    // The panel starts at 1, so this is no change: it returns false, lays nothing out and tells no
    // listener.
    EXPECT_FALSE (panel.setOrientation (Direction (1)));
    EXPECT_TRUE (recorder.orientations.empty());
    EXPECT_EQ (panel.layouts, 0);

    EXPECT_TRUE (panel.setOrientation (Direction (3)));
    // One step on from 3 is 0.
    panel.rotateOrientation();
    EXPECT_EQ (panel.getOrientation().get(), 0);
    EXPECT_EQ (recorder.orientations, (std::vector<int> { 3, 0 }));
    // The first call sees one layout and the second sees two, so each layout was finished before
    // its listeners heard of it.
    EXPECT_EQ (recorder.layoutsWhenTold, (std::vector<int> { 1, 2 }));

    EXPECT_TRUE (panel.setSecondaryOrientation (Direction (2)));
    EXPECT_FALSE (panel.setSecondaryOrientation (Direction (2)));
    // The secondary orientation causes a third layout, but listeners are not told, and setting the
    // same one again does nothing.
    EXPECT_EQ (panel.layouts, 3);
    EXPECT_EQ (recorder.orientations.size(), 2u);
    panel.removeSurfaceListener (&recorder);
}

TEST (Surface, StylesAreInheritedDownTheTreeAndChangesReachTheSubtreeChildrenFirst)
{
    DefaultStyle defaults;
    Panel outer, inner;
    outer.addSurface (inner);
    // Compares addresses: without a style of its own or its parent's, the surface uses the default
    // object itself and not a copy.
    EXPECT_EQ (inner.getEffectiveStyle(), &defaults.style);

    trelm::SurfaceStyle red;
    red.setColour (juce::Colours::red);
    SurfaceRecorder recorder;
    outer.addSurfaceListener (&recorder);
    EXPECT_TRUE (outer.setStyle (red));
    EXPECT_EQ (inner.getEffectiveStyle()->getColour(), juce::Colours::red);
    // The inner panel's hook runs although the style was set on its parent.
    EXPECT_EQ (inner.styleChanges, 1);
    EXPECT_EQ (outer.styleChanges, 1);
    EXPECT_EQ (recorder.colours, std::vector<juce::Colour> { juce::Colours::red });

    // An equal style returns false and is not announced again.
    EXPECT_FALSE (outer.setStyle (red));
    EXPECT_EQ (recorder.colours.size(), 1u);

    // Equal to the inherited style: the surface still gets its own copy.
    EXPECT_FALSE (inner.setStyle (red));
    EXPECT_TRUE (inner.hasOwnStyle());

    outer.resetStyle();
    EXPECT_FALSE (outer.hasOwnStyle());
    EXPECT_EQ (outer.getEffectiveStyle(), &defaults.style);
    // Resetting is announced too, with the style that applies afterwards.
    EXPECT_EQ (recorder.colours.back(), defaults.style.getColour());
    outer.removeSurfaceListener (&recorder);
    outer.removeSurface (inner);
    EXPECT_EQ (inner.getParentComponent(), nullptr);
}

TEST (Surface, PlainAncestorsGetAttachedSurfacesWhoseStylesAreInherited)
{
    juce::Component plain;
    Panel panel;
    plain.addAndMakeVisible (panel);
    EXPECT_EQ (trelm::surfaceOf (nullptr), nullptr);
    EXPECT_EQ (trelm::surfaceOf (&panel), &panel);

    // Asking for the parent surface gives the plain component one, so styles can pass through
    // ancestors that are not surfaces themselves.
    auto* parent = panel.getParentSurface();
    ASSERT_NE (parent, nullptr);
    EXPECT_EQ (&parent->getComponent(), &plain);
    EXPECT_EQ (trelm::surfaceOf (&plain), parent); // attached once

    trelm::SurfaceStyle blue;
    blue.setColour (juce::Colours::blue);
    parent->setStyle (blue);
    EXPECT_EQ (panel.getEffectiveStyle()->getColour(), juce::Colours::blue);
    plain.removeChildComponent (&panel);
}

TEST (ComponentSurface, TheComponentAndItsSurfaceDieTogetherEitherWay)
{
    bool componentGone = false;
    auto* component = new DeletionWatch (componentGone);
    auto* surface = trelm::surfaceOf (component);
    ASSERT_EQ (trelm::ComponentSurface::findFor (component), surface);
    // The surface pointer is invalid after this as well, so it is assigned anew before its next
    // use.
    delete component; // takes its surface along; nothing is left to leak or dangle
    EXPECT_TRUE (componentGone);

    componentGone = false;
    component = new DeletionWatch (componentGone);
    surface = trelm::surfaceOf (component);
    // The opposite direction: deleting the attached surface must destroy the component, so
    // component may not be deleted again.
    delete surface;
    EXPECT_TRUE (componentGone);
}

TEST (Surface, ACustomSurfacePaintsLikeItsComponentClass)
{
    DefaultStyle defaults;
    struct Filled : trelm::CustomSurface<juce::Component>
    {
        void paintSurface (juce::Graphics& g, const trelm::SurfaceStyle& s) override
        {
            g.fillAll (s.getColour());
            lookAndFeelSeen = s.getLookAndFeel();
        }
        juce::LookAndFeel* lookAndFeelSeen = nullptr;
    } filled;
    filled.setSize (10, 10);
    trelm::SurfaceStyle green;
    green.setColour (juce::Colours::green);
    filled.setStyle (green);

    // The software image type keeps the pixels in memory on every platform, so reading one back
    // does not depend on a native renderer.
    juce::Image image (juce::Image::ARGB, 10, 10, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // Called directly, without a window; paint has to pass the surface's style on to paintSurface.
    filled.paint (g);
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colours::green);
    // The style was given no look and feel, yet the one passed to paintSurface holds the
    // component's own.
    EXPECT_EQ (filled.lookAndFeelSeen, &filled.getLookAndFeel());
}
