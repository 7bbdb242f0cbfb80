/*
 * Presents the flanger as a Dsp unit: the constructor renames parameters, sets a starting level
 * and hides one row, and parameterText turns values into display text.
 */
#include "effects/dsp/DspEffects.h"

#include <cmath>

namespace mofx
{
FlangerDsp::FlangerDsp (const DspConfig& config) : Dsp (flangerDescriptor(), config)
{
    setParameterName (0, "Level");
    setParameterName (2, "Time");
    setParameterName (3, "Sweep");
    setParameterName (4, "Feedback");
    setParameterName (7, "Speed");
    // The table's default level is 0, which would add no delayed signal at all.
    setParameter (0, 0.5f);
    hideParameter (1);
}

void FlangerDsp::parameterText (int visibleIndex, float value, char* text, std::size_t capacity) const
{
    static const char* const shapes[] { "SINUS", "TRIANGLE", "SAWTOOTH", "SQUARE", "RANDOM" };

    // Written first so that an index without a record, -1 below, ends with empty text.
    copyDspText (text, capacity, "");
    const double v = value;
    // Row 1 is hidden, so a visible position need not equal the table index the cases use.
    switch (recordOf (visibleIndex))
    {
        case -1: break;
        case 0: case 6: formatDspText (text, capacity, "%3.2f%%", v * 100.0); break;
        case 1: case 3: formatDspText (text, capacity, "%5.2f", v * 100.0); break;
        case 2: formatDspText (text, capacity, "%5.2fms", v); break;
        case 4: formatDspText (text, capacity, "%3.2f%%", v); break;
        case 5:
        {
            const double shape = std::trunc (v);
            copyDspText (text, capacity, shape >= 1.0 && shape <= 5.0 ? shapes[static_cast<int> (shape) - 1] : "UNKOWN");
            break;
        }
        case 7:
            if (v == 0.0)
                copyDspText (text, capacity, "0.00Hz");
            else
                formatDspText (text, capacity, "%5.2fHz", 1.0 / (v * 0.001));
            break;
        default: formatDspText (text, capacity, "%5.2f", v * 100.0); break;
    }
}
} // namespace mofx
