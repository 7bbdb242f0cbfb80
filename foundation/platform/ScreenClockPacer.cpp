#include "foundation/platform/ScreenClockPacer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace core
{
ScreenClockPacer::ScreenClockPacer (juce::Component& window)
    : attachment (std::make_unique<juce::VBlankAttachment> (&window, [this] {
          ++rounds;
          pacing.round();
      }))
{
}

ScreenClockPacer::~ScreenClockPacer()
{
    // No refresh may reach the pacing once it has begun to go.
    attachment.reset();
}
} // namespace core
