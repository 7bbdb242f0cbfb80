#include "engine/pads/PadFileActions.h"

namespace quelbrane_engine
{
namespace
{
/** The desktop's forms: JUCE hands both to the system's opener. */
class DesktopPadFileActions : public PadFileActions
{
public:
    void reveal (const juce::File& file) override { file.revealToUser(); }
    void openWithAssociatedProgram (const juce::File& file) override { file.startAsProcess(); }
};

PadFileActions* installedPadFileActions = nullptr;
} // namespace

PadFileActions& PadFileActions::getCurrent()
{
    static DesktopPadFileActions desktop;
    return installedPadFileActions != nullptr ? *installedPadFileActions : desktop;
}

ScopedPadFileActions::ScopedPadFileActions (PadFileActions& actions) : previous (installedPadFileActions)
{
    installedPadFileActions = &actions;
}

ScopedPadFileActions::~ScopedPadFileActions()
{
    installedPadFileActions = previous;
}
} // namespace quelbrane_engine
