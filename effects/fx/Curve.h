#pragma once

#include "effects/fx/Tweakable.h"

namespace fx
{
/** A mapping of a macro axis value, shaped by the curve's own tweaks (one value per axis:
    value 0 for X, value 1 for Y). Same thread rules as Tweakable. */
class Curve : public Tweakable
{
public:
    /** x mapped for one axis (0 or 1) with that axis's settings. */
    virtual double apply (double x, int axis) const = 0;
};
} // namespace fx
