#pragma once

namespace zelp
{
/** The recursion both filter classes share: y = sum b_k x[n-k] - sum a_k y[n-k], with a
    0 = 1, in 64-bit floats over 32-bit samples, holding the last `order` inputs and outputs
    (direct form I, so the history is the signal itself and new taps apply to it without
    a jump).

    Outputs whose 32-bit value lies within +-zeroBand become exactly 0, so a decaying
    filter never reaches the denormal range. A value type inside the filter objects:
    nothing allocates.
*/
class IIRDirectForm
{
public:
    static constexpr int maxOrder = 23;

    /** Takes 2 x order + 2 taps (b0..bN, a0..aN) and divides them by a0. The history is
        kept when the order stays and cleared when it changes. False, and the form cleared
        (order 0), when the order is outside 1..maxOrder or the taps are not usable (a0
        zero, or any tap not finite). */
    bool setTaps (const double* taps, int newOrder) noexcept;
    /** No recursion any more: process leaves samples unchanged. */
    void clear() noexcept;
    /** Zeroes the history; the taps stay. */
    void reset() noexcept;

    /** A second-order form with the zero band and input floor its filter runs it with. */
    struct Stage
    {
        IIRDirectForm* form = nullptr;
        float zeroBand = 0.0f;
        float inputFloor = 0.0f;
    };
    static constexpr int maxStereoStages = 3;

    /** Runs a chain of `stages` floored second-order stages over each of two channels at
        once, left[k] over left's samples and right[k] over right's, both channels in one
        register: sample for sample what processFloored of each stage over its channel in
        turn gives. False, and nothing done, when stages is outside 1..maxStereoStages or a
        stage is not of order 2. */
    static bool runStereoChain (const Stage* left, const Stage* right, int stages, float* leftSamples, float* rightSamples,
                                int count) noexcept;

    /** Two independent one-stage stereo filters, the first over firstRows[0..1], the
        second over secondRows[0..1], in one pass: what runStereoChain of each gives. False,
        and nothing done, when a stage is not of order 2. */
    static bool runStereoPair (const Stage& firstLeft, const Stage& firstRight, float* const* firstRows, const Stage& secondLeft,
                               const Stage& secondRight, float* const* secondRows, int count) noexcept;

    /** Whether the stereo passes may take their AVX-512 kernel where the processor has
        one (the default); both kernels give the same bits, so this is for tests that check
        each. True when the processor has it. */
    static bool allowWideKernel (bool allowed) noexcept;

    void process (float* samples, int count, float zeroBand) noexcept;
    /** As process, after raising each input whose magnitude is below inputFloor to the
        floor with its sign (zero counts as positive), in the same pass. */
    void processFloored (float* samples, int count, float zeroBand, float inputFloor) noexcept;

    int getOrder() const noexcept { return order; }
    /** The last `order` inputs then outputs, newest first. */
    const double* getInputHistory() const noexcept { return x; }
    const double* getOutputHistory() const noexcept { return y; }

    /** How the stereo chain reaches the taps and history of a second-order form. */
    struct StereoAccess;

private:
    template <bool floorInputs>
    void run (float* samples, int count, float zeroBand, float inputFloor) noexcept;

    int order = 0;
    double b[maxOrder + 1] {};
    double a[maxOrder + 1] {};
    double x[maxOrder] {};
    double y[maxOrder] {};
};
} // namespace zelp
