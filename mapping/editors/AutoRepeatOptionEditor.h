#pragma once

#include "mapping/core/MappingOptionEditor.h"
#include "mapping/editors/ParameterSlider.h"
#include "mapping/editors/ParameterToggleButton.h"

namespace mapping
{
/** "AUTO-REPEAT": whether a held button repeats, and the metronome's timing of it.

    An "ON/OFF" toggle (off at first) enables the three knobs: the repeat time, the
    first repeat's time and the acceleration. The values go to the metronome's ports
    "Repeat Time" ("0" while the toggle is off: a metronome that never starts),
    "Start Time" and "Repeat Acceleration"; a loaded "Repeat Time" whose whole part
    is not 0 switches the toggle on. */
class AutoRepeatOptionEditor : public MappingOptionEditor
{
public:
    AutoRepeatOptionEditor();

    void storeParameters (PresetParameters::ObjectParameters& values) const override;
    void loadParameters (const PresetParameters::ObjectParameters& values) override;

    /** A toggle change first enables or disables the knobs. */
    void parameterChanged (ParameterEditor* control) override;

    ParameterToggleButton& getToggle() const noexcept { return *toggle; }
    ParameterSliderBase& getRepeatTimeSlider() const noexcept { return *repeatTime; }
    ParameterSliderBase& getFirstRepeatTimeSlider() const noexcept { return *firstRepeatTime; }
    ParameterSliderBase& getAccelerationSlider() const noexcept { return *acceleration; }

private:
    void toggleChanged();

    ParameterToggleButton* toggle;
    ParameterSliderBase* repeatTime;
    ParameterSliderBase* firstRepeatTime;
    ParameterSliderBase* acceleration;
};
} // namespace mapping
