#pragma once

#include "foundation/trelm/Object.h"

namespace trelm
{
/** The facet of an object that can make a copy of itself: `clone` returns a new
    object of the same class and content, count 0, owned by the caller. */
class ClonableObject : public core::Clonable<ClonableObject>, public ObjectInterface
{
};
} // namespace trelm
