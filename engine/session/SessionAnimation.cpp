#include "engine/session/SessionAnimation.h"

#include "engine/pads/Pad.h"
#include "engine/session/Session.h"

#include <algorithm>
#include <cmath>

namespace quelbrane_engine
{
namespace
{
/** 600 ms spread over count steps, rounded; a grid without steps gets no interval (the
    session plays nothing on it). */
int animationIntervalOver (int durationMs, int count)
{
    // Halves round up (12.5 ms is 13).
    return count > 0 ? static_cast<int> (std::lround (static_cast<double> (durationMs) / count)) : 0;
}
} // namespace

int SessionAnimation::getRows() const { return session.getRowCount(); }

int SessionAnimation::getColumns() const { return session.getColumnCount(); }

void SessionAnimation::light (int column, int row, bool lit) const
{
    if (auto* pad = session.getPadOfGrid (0, column, row))
        pad->setStateDisplay (lit, true);
}

void SessionAnimation::showGrid (const std::function<bool (int column, int row)>& isLit) const
{
    // The whole grid, not only the loaded part: a pack loaded during the show may shrink the
    // loaded grid, and pads the show lit outside the new one would otherwise stay lit.
    const int rows = getRows();
    const int columns = getColumns();
    const int n = session.getFeatures().getGridSize();
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            light (c, r, r < rows && c < columns && isLit (c, r));
}

void SessionAnimation::advance (int lastStep)
{
    ++currentStep;
    if (currentStep > lastStep)
        session.endAnimation();
}

//==============================================================================
int SessionAnimationTopBottom::getStepInterval() const { return animationIntervalOver (getDuration(), getRows()); }

void SessionAnimationTopBottom::step()
{
    const int litRow = currentStep;
    showGrid ([litRow] (int, int row) { return row == litRow; });
    advance (getRows());
}

//==============================================================================
int SessionAnimationTopBottomTop::getStepInterval() const { return animationIntervalOver (getDuration(), 2 * getRows() - 1); }

void SessionAnimationTopBottomTop::step()
{
    const int rows = getRows();
    const int litRow = currentStep < rows ? currentStep : 2 * rows - 2 - currentStep;
    showGrid ([litRow] (int, int row) { return row == litRow; });
    advance (2 * rows - 1);
}

//==============================================================================
int SessionAnimationTopleftBottomright::getStepInterval() const
{
    return animationIntervalOver (getDuration(), getRows() * getColumns());
}

void SessionAnimationTopleftBottomright::step()
{
    const int litSum = currentStep;
    showGrid ([litSum] (int column, int row) { return row + column + 2 == litSum; });
    // A grid one pad wide or high (or 2 x 2) reaches its bottom right pad (step rows +
    // columns) only after rows x columns steps: the show goes on until one dark step follows it.
    const int rows = getRows();
    const int columns = getColumns();
    advance (std::max (rows * columns, rows + columns + 1));
}
} // namespace quelbrane_engine
