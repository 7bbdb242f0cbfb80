#include "skin/widgets/WidgetPlugins.h"

#include "skin/core/LayoutComponentFactory.h"
#include "skin/widgets/StylableAudioTimelineComponent.h"
#include "skin/widgets/StylableEditComponent.h"
#include "skin/widgets/StylableGenericComponent.h"
#include "skin/widgets/StylableImageLinearSliderComponent.h"
#include "skin/widgets/StylableProgressComponent.h"
#include "skin/widgets/StylableRotarySliderComponents.h"

#include <memory>

namespace sorvane
{
namespace
{
template <typename Widget>
void addWidget (LayoutComponentFactory& factory)
{
    factory.addPlugin (std::make_unique<ComponentPluginImplementation<Widget>>());
}

void addWidgetPlugins (LayoutComponentFactory& factory)
{
    // The order of the skin vocabulary's element table: the factory answers a name with the
    // first plug-in that matches. Each widget added later takes its place in that order.
    addWidget<StylableGenericComponent> (factory);                              // "block"
    addWidget<StylableEditComponent> (factory);                                 // "edit"
    addWidget<StylableDrawableRotarySliderComponent> (factory);                 // "slider-rotary-drawable"
    addWidget<StylableImageRotarySliderComponent> (factory);                    // "slider-rotary"
    addWidget<StylableImageLinearSliderComponentVertical> (factory);            // "slider-vertical"
    addWidget<StylableImageLinearSliderComponentHorizontal> (factory);          // "slider-horizontal"
    addWidget<StylableProgressComponent> (factory);                             // "progress"
    addWidget<StylableAudioTimelineComponent> (factory);                        // "audioTimeline"
}
} // namespace

void installWidgetPlugins()
{
    LayoutComponentFactory::setPluginInstaller (addWidgetPlugins);
}
} // namespace sorvane
