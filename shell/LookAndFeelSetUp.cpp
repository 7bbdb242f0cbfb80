#include "shell/LookAndFeelSetUp.h"

#include "skin/core/ColourIdRegistry.h"
#include "skin/core/LookAndFeelCache.h"
#include "skin/widgets/ColourIdProviders.h"

namespace quelbrane_program
{
std::unique_ptr<QbxLookAndFeel> installLookAndFeel()
{
    auto lookAndFeel = std::make_unique<QbxLookAndFeel>();
    sorvane::LookAndFeelCache::getInstance().applyToLookAndFeel (*lookAndFeel, "lookAndFeel", true);
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
    registerColourIdProviders();
    return lookAndFeel;
}

void releaseLookAndFeel (std::unique_ptr<QbxLookAndFeel>& lookAndFeel)
{
    // JUCE lets the default look-and-feel be deleted while it is the default; resetting
    // afterwards gives every remaining window JUCE's own look-and-feel again.
    lookAndFeel.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    // The cache reads the table, so it goes first.
    sorvane::LookAndFeelCache::deleteInstance();
    sorvane::ColorIdTable::deleteInstance();
}
} // namespace quelbrane_program
