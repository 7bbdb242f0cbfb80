/*
 * Splits a byte count into an amount and a unit for display, and multiplies the two again on
 * commit. Typing only sets a flag; Return, focus loss and a unit choice lead to the commit, which
 * does nothing unless the flag is set. A refresh from the value clears the flag, so input not yet
 * committed is dropped when the value changes.
 */
#include "ui_kit/editors/BytesEditor.h"

#include "foundation/trelm/Type.h"
#include "foundation/text/SizeText.h"

#include <limits>

namespace trelm
{
BytesEditor::BytesEditor (const Type& type) : bytesType (type)
{
    amountField.setIndents (2, 0);
    amountField.addListener (this);
    addAndMakeVisible (amountField);

    unitBox.addItem ("Bytes", 1);
    unitBox.addItem ("KB", 2);
    unitBox.addItem ("MB", 3);
    unitBox.addItem ("GB", 4);
    // Silently: a notified initial selection would commit before anyone typed.
    unitBox.setSelectedId (3, juce::dontSendNotification);
    unitBox.addListener (this);
    addAndMakeVisible (unitBox);
}

BytesEditor::~BytesEditor()
{
    releaseValue();
    unitBox.removeListener (this);
    amountField.removeListener (this);
}

void BytesEditor::resized()
{
    amountField.setBounds (0, 0, getWidth() - 65, getHeight());
    unitBox.setBounds (getWidth() - 60, 0, 60, getHeight());
}

void BytesEditor::refresh()
{
    const int64_t count = getValue() && canEdit (*getValue()) ? getValue()->getPayload().getInt64() : 0;
    const auto split = kelt::splitSize (count);
    amountField.setText (juce::String (split.amount), false);
    unitBox.setSelectedId ((int) split.unit + 1, juce::dontSendNotification);
    edited = false;
}

void BytesEditor::comboBoxChanged (juce::ComboBox*)
{
    // The typed amount is kept, not converted: 5 with MB changed to KB means 5 KB.
    edited = true;
    commit();
}

void BytesEditor::commit()
{
    if (! getValue() || ! edited)
        return;
    edited = false;

    const int unit = juce::jlimit (0, 3, unitBox.getSelectedId() - 1);
    const int64_t factor = kelt::bytesPerUnit ((kelt::SizeUnit) unit);
    const int64_t amount = amountField.getText().getLargeIntValue();
    constexpr auto maximum = std::numeric_limits<int64_t>::max();
    // Dividing the limit avoids the overflow that multiplying first could cause. An amount too
    // large in either direction is dropped and the fields show the held value again.
    if (amount > maximum / factor || amount < -(maximum / factor))
    {
        refresh();
        return;
    }

    ValuePayload payload;
    payload.set<int64_t> (amount * factor);
    // A reference of our own keeps the value alive through set(), even if a listener unbinds the
    // editor meanwhile.
    const core::Ref<Value> value (getValue());
    value->set (bytesType, payload);
}
} // namespace trelm
