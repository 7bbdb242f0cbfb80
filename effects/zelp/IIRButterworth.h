#pragma once

namespace zelp::iirbutterworth
{
/** The digital Butterworth low-pass or high-pass of an order from 1 to 12 at a corner of
    normalisedFrequency x the sample rate (strictly between 0 and 0.5): the bilinear
    transform of the analogue prototype with the corner pre-warped, a0 = 1, unit gain at
    DC (low-pass) or at Nyquist (high-pass).

    Writes b0..bN to taps[0..N] and a0..aN to taps[N+1..2N+1]; outside the range it writes
    nothing and returns false. */
bool design (int order, double normalisedFrequency, bool highPass, double* taps);
} // namespace zelp::iirbutterworth
