#pragma once

#include "effects/zelp/IIRFilter.h"
#include "effects/zelp/IIRDirectForm.h"

namespace zelp
{
/** The delay line of one second-order section: previous inputs and outputs. */
struct IIRBiquadSection
{
    double x1 = 0.0;
    double x2 = 0.0;
    double y1 = 0.0;
    double y2 = 0.0;
};

/** The mode-0 filter: `order`/2 identical second-order sections running the first six
    taps, one after the other over the whole block.

    Every section output whose 32-bit value lies within +-1e-8 becomes exactly 0, which
    keeps a decaying filter out of the denormal range. An order of 1 gives no section
    (samples pass unchanged). A direct-form descriptor of a higher order (EqualLoudness,
    or a Butterworth designed in mode 1) runs as that direct form, since repeating its
    first six taps would make an unrelated and possibly unstable filter.
    The sections live inside the object, so setup never allocates.
*/
class IIRFilterGeneric : public IIRFilter
{
public:
    static constexpr int maxSections = 24;

    IIRFilterGeneric() = default;
    /** A fresh filter set up from the source's order, taps and structure; empty delay line. */
    IIRFilterGeneric (const IIRFilterGeneric& source);

    void reset() override;
    void process (float* samples, int count) override;
    void setup (const IIRFilterDesc& desc) override;
    void release() override;

    int getNumSections() const noexcept { return numSections; }
    const IIRBiquadSection& getSection (int index) const noexcept { return sections[index]; }
    /** True while a direct form above order 2 runs in place of the sections. */
    bool isDirectForm() const noexcept { return directForm.getOrder() > 0; }
    const IIRDirectForm& getDirectForm() const noexcept { return directForm; }

private:
    void processSection (IIRBiquadSection&, float* samples, int count) const noexcept;

    IIRBiquadSection sections[maxSections];
    int numSections = 0;
    IIRDirectForm directForm;
};
} // namespace zelp
