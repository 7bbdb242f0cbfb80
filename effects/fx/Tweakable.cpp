/*
 * Supplies the shared behaviour of tweak lists on top of the virtual accessors: lookup by name,
 * standard text, a default combinator and the two notifications. Each notification is a small
 * object that names the listener method to call and is passed to the notifier base.
 */
#include "effects/fx/Tweakable.h"

#include "effects/fx/TweakText.h"

namespace fx
{
namespace
{
using TweakableChanged = core::NullaryNotification<Tweakable, TweakableListener, &TweakableListener::tweakableChanged>;
using TweakableDeleted = core::NullaryNotification<Tweakable, TweakableListener, &TweakableListener::tweakableDeleted>;
} // namespace

void TweakableListener::tweakableDeleted (Tweakable&) {}

// Derived parts are already destroyed here, so a listener may compare the source's address but
// must not call its virtual methods.
Tweakable::~Tweakable()
{
    notifyTweakableDeleted();
}

juce::String Tweakable::getTweakText (int i, int j)
{
    return getStandardText (getTweakDescriptor (i), getTweak (i), j);
}

core::Ref<CombinableTweak::Combinator> Tweakable::getCombinator (int)
{
    return core::Ref<CombinableTweak::Combinator> (new FakeTweakCombinator());
}

void Tweakable::notifyTweaksChanged()
{
    TweakableChanged changed;
    notify (this, changed);
}

void Tweakable::notifyTweakableDeleted()
{
    TweakableDeleted deleted;
    notify (this, deleted);
}

// Reads descriptors only, so no tweak value is fetched; of two equal names the later one cannot be
// found this way.
int Tweakable::findTweak (const juce::String& name) const
{
    const int count = getNumTweaks();
    for (int i = 0; i < count; ++i)
        if (getTweakDescriptor (i).name == name)
            return i;
    return -1;
}

juce::String Tweakable::getStandardText (const TweakDescriptor& descriptor, const Tweak& value, int j)
{
    switch (descriptor.type)
    {
        case TweakDescriptor::switchType:
            return value.getBool (j) ? "true" : "false";
        case TweakDescriptor::continuousType:
        case TweakDescriptor::bipolarType:
            return formatFixed (value.getDouble (j), 3);
        default:
            return {};
    }
}
} // namespace fx
