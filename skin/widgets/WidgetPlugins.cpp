/*
 * Links the skin widgets to the layout code through two functions: one fills a component factory
 * with a plug-in per widget class, the other makes a painter for a requested kind. The install
 * function at the end only hands these two over; it builds no plug-in or painter itself. The two
 * painter classes are thin adapters that pass style, size and drawing on to the widgets' own
 * painters, so both uses share one drawing code. Nothing here is kept in globals: plug-ins belong
 * to the factory they are added to, and painters to whoever asked for them.
 */
#include "skin/widgets/WidgetPlugins.h"

#include "skin/core/LayoutComponentFactory.h"
#include "skin/core/LayoutComponentPainter.h"
#include "skin/widgets/BackgroundPainter.h"
#include "skin/widgets/BorderPainter.h"
#include "skin/widgets/StylableAudioTimelineComponent.h"
#include "skin/widgets/StylableCanvasComponent.h"
#include "skin/widgets/StylableCollapsibleComponent.h"
#include "skin/widgets/StylableColorPickerComponents.h"
#include "skin/widgets/StylableConcentricCirclesComponent.h"
#include "skin/widgets/StylableDebugComponents.h"
#include "skin/widgets/StylableEditComponent.h"
#include "skin/widgets/StylableEmptyComponent.h"
#include "skin/widgets/StylableFileIconComponent.h"
#include "skin/widgets/StylableGenericComponent.h"
#include "skin/widgets/StylableHeavyWeightWindowComponent.h"
#include "skin/widgets/StylableImageButtonComponent.h"
#include "skin/widgets/StylableImageLinearSliderComponent.h"
#include "skin/widgets/StylablePadXY.h"
#include "skin/widgets/StylableProgressComponent.h"
#include "skin/widgets/StylableRotarySliderComponents.h"
#include "skin/widgets/StylableShadowComponent.h"
#include "skin/widgets/StylableSplitterComponent.h"
#include "skin/widgets/StylableTableComponent.h"
#include "skin/widgets/StylableWebBrowserComponent.h"

#include <memory>

namespace sorvane
{
namespace
{
// `Widget` appears in no parameter, so it cannot be deduced and each call has to name it. A new
// plug-in is made per call and its ownership moves into the factory, so two factories filled this
// way share no plug-in objects.
template <typename Widget>
void addWidget (LayoutComponentFactory& factory)
{
    factory.addPlugin (std::make_unique<ComponentPluginImplementation<Widget>>());
}

// Has the signature the factory's installer hook takes, and works only on the factory it is given.
// The quoted names beside the calls are notes: only the class is passed, so editing a note changes
// no matching.
void addWidgetPlugins (LayoutComponentFactory& factory)
{
    // The order of the skin vocabulary's element table: the factory answers a name with the
    // first plug-in that matches.
    addWidget<StylableEmptyComponent> (factory);                                // "empty"
    addWidget<StylableDebugComponent> (factory);                                // "debug-block"
    addWidget<StylableGenericComponent> (factory);                              // "block"
    addWidget<StylableDebugEditComponent> (factory);                            // "debug-edit"
    addWidget<StylableEditComponent> (factory);                                 // "edit"
    addWidget<StylableDebugButtonComponent> (factory);                          // "debug-button"
    addWidget<StylableImageButtonComponent> (factory);                          // "button"
    addWidget<StylableDrawableRotarySliderComponent> (factory);                 // "slider-rotary-drawable"
    addWidget<StylableImageRotarySliderComponent> (factory);                    // "slider-rotary"
    // Orientation is part of the class, since a plug-in is made from the type alone and no
    // argument could carry it; hence one row per direction here and for the debug sliders.
    addWidget<StylableImageLinearSliderComponentVertical> (factory);            // "slider-vertical"
    addWidget<StylableImageLinearSliderComponentHorizontal> (factory);          // "slider-horizontal"
    addWidget<StylableDebugSliderComponentVertical> (factory);                  // "debug-slider-vertical"
    addWidget<StylableDebugSliderComponentHorizontal> (factory);                // "debug-slider-horizontal"
    addWidget<StylableDebugSliderComponentRotary> (factory);                    // "debug-slider-rotary"
    addWidget<StylableConcentricCirclesComponent> (factory);                    // "concentricCircles"
    addWidget<StylablePadXY> (factory);                                         // "pad"
    addWidget<StylableHeavyWeightWindowComponent> (factory);                    // "native"
    addWidget<StylableHeavyWeightWindowComponentWithDraggablePeer> (factory);   // "nativeDraggable"
    addWidget<StylableProgressComponent> (factory);                             // "progress"
    addWidget<StylableSplitterComponent> (factory);                             // "splitter"
    addWidget<StylableShadowComponent> (factory);                               // "shadow"
    addWidget<StylableColorPickerComponent> (factory);                          // "colorpicker"
    addWidget<StylableImageColorPickerComponent> (factory);                     // "imageColorPicker"
    addWidget<StylableFileIconComponent> (factory);                             // "fileIcon"
    addWidget<StylableCollapsibleComponent> (factory);                          // "collapsibleBlock"
    addWidget<StylableAudioTimelineComponent> (factory);                        // "audioTimeline"
    addWidget<StylableWebBrowserComponent> (factory);                           // "webbrowser"
    addWidget<StylableCanvasComponent> (factory);                               // "canvas"
    addWidget<StylableTableComponent> (factory);                                // "table"
}

/** The widgets' own background painter, for the drop highlight and the drag image. */
class BackgroundLayoutPainter : public LayoutComponentPainter
{
public:
    // The skin source is passed on here, unlike in the border adapter, because the background
    // painter's `applyStyle` takes it.
    void applyStyle (const LayoutComponentStyle& style, SkinSource* skin) override { painter.applyStyle (style, skin); }
    void setSize (int width, int height) override { painter.setSize (width, height); }
    void paint (juce::Graphics& g) override { painter.paint (g); }

private:
    // Held by value, so each adapter has its own style and size and two of them can be in use with
    // different styles.
    BackgroundPainter painter;
};

/** The widgets' own border painter, for the drop highlight. */
class BorderLayoutPainter : public LayoutComponentPainter
{
public:
    // The source is left unnamed because the border painter works from the style alone.
    void applyStyle (const LayoutComponentStyle& style, SkinSource*) override { painter.applyStyle (style); }
    void setSize (int width, int height) override { painter.setSize (width, height); }
    void paint (juce::Graphics& g) override
    {
        // A style that yields no border draws nothing, and the wrapped painter is not called at
        // all.
        if (painter.hasBorder())
            painter.paint (g);
    }

private:
    BorderPainter painter;
};

std::unique_ptr<LayoutComponentPainter> makeLayoutPainter (LayoutComponentPainter::Kind kind)
{
    // Only `border` is tested for; whatever other kind is passed gets the background painter, so
    // the result is never null. A kind added later would also land there until it has its own
    // branch.
    if (kind == LayoutComponentPainter::Kind::border)
        return std::make_unique<BorderLayoutPainter>();
    return std::make_unique<BackgroundLayoutPainter>();
}
} // namespace

void installWidgetPlugins()
{
    // Both hooks receive plain functions that capture nothing, so no object has to be kept alive
    // for them.
    LayoutComponentFactory::setPluginInstaller (addWidgetPlugins);
    LayoutComponentPainter::setMaker (makeLayoutPainter);
}
} // namespace sorvane
