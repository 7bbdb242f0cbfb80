/*
 * Takes over the given drawable, which is deleted together with its holder.
 */
#include "skin/core/RefCountedDrawable.h"

namespace sorvane
{
RefCountedDrawable::RefCountedDrawable (std::unique_ptr<juce::Drawable> drawableToShare)
    : drawable (std::move (drawableToShare))
{
}

RefCountedDrawable::~RefCountedDrawable() = default;
} // namespace sorvane
