/*
 * Splits a number of seconds over three text fields and adds them up again on commit. Typing sets
 * a flag, Return and focus loss commit only if it is set, and a refresh from the value clears it.
 * The fields lose the fraction of a second, so the commit takes that from the value itself.
 */
#include "ui_kit/editors/RelativeTimeEditor.h"

#include "foundation/trelm/Type.h"

#include <cmath>

namespace trelm
{
RelativeTimeEditor::RelativeTimeEditor (const Type& seconds, const Type* milliseconds)
    : secondsType (seconds), millisecondsType (milliseconds)
{
    for (auto* field : { &hoursField, &minutesField, &secondsField })
    {
        field->setIndents (2, 0);
        field->addListener (this);
        addAndMakeVisible (*field);
    }
    for (auto* label : { &hoursLabel, &minutesLabel, &secondsLabel })
    {
        label->setFont (juce::Font (12.0f));
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*label);
    }
    layout.addComponent (&hoursLabel, 16);
    layout.addStretchingComponent (&hoursField);
    layout.addComponent (&minutesLabel, 16);
    layout.addStretchingComponent (&minutesField);
    layout.addComponent (&secondsLabel, 16);
    layout.addStretchingComponent (&secondsField);
}

RelativeTimeEditor::~RelativeTimeEditor()
{
    releaseValue();
    for (auto* field : { &hoursField, &minutesField, &secondsField })
        field->removeListener (this);
}

bool RelativeTimeEditor::canEdit (const Value& value) const
{
    return value.getType() == &secondsType || (millisecondsType != nullptr && value.getType() == millisecondsType);
}

void RelativeTimeEditor::resized()
{
    // A wider editor leaves the space beyond 248 pixels empty instead of stretching the fields
    // further.
    layout.layOut ({ 0, 0, juce::jmin (getWidth(), 248), getHeight() });
}

void RelativeTimeEditor::parentHierarchyChanged()
{
    // Fields made before the editor joined a tree with its own look pick it up now.
    if (isShowing())
        sendLookAndFeelChange();
}

void RelativeTimeEditor::refresh()
{
    const double seconds = getValue() && canEdit (*getValue()) ? getValue()->getPayload().getDouble() : 0.0;
    // The cast cuts toward zero and % keeps the sign: 3725.5 shows as 1, 2, 5 and -3725.5 as -1,
    // -2, -5, which add up to -3725 again.
    const auto whole = (int64_t) seconds;
    hoursField.setText (juce::String (whole / 3600), false);
    minutesField.setText (juce::String ((whole / 60) % 60), false);
    secondsField.setText (juce::String (whole % 60), false);
    edited = false;
}

void RelativeTimeEditor::commitFields()
{
    if (! getValue() || ! edited)
        return;
    edited = false;

    // The fields are not limited to 59: 0 hours, 90 minutes and 0 seconds give 5400, which a
    // refresh shows as 1, 30, 0.
    const int64_t total = hoursField.getText().getLargeIntValue() * 3600
                          + minutesField.getText().getLargeIntValue() * 60
                          + secondsField.getText().getLargeIntValue();
    const core::Ref<Value> value (getValue());

    // The fields show whole seconds only; the fraction the value held stays, on the
    // side of zero the new total is on (and as it was when the total is 0).
    const double held = value->getPayload().getDouble();
    // The difference has the sign of the held value: 10.25 gives 0.25 and -10.25 gives -0.25. With
    // a new total of -3 both end up as -3.25.
    double fraction = held - std::trunc (held);
    if (total != 0)
        fraction = std::copysign (fraction, (double) total);

    ValuePayload payload;
    payload.set<double> ((double) total + fraction);
    value->set (*value->getType(), payload);
}
} // namespace trelm
