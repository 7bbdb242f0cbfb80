/*
 * Chips that take MIDI events apart, filter them, extract their values, generate them or pass them
 * on. Each does its work in inputChanged: it reads the event held by an input pin and sets output
 * pins, which carries the result onward. The order of the tests matters throughout, because 14-bit
 * events must be caught before the plain controller case, which would see just one 7-bit half. The
 * random generators are the exception to per-chip state: they share one sequence across all
 * instances.
 */
#include "midi/devices/MidiEventChips.h"

#include <atomic>

namespace midi
{
namespace midieventchips
{
// The middle of the 14-bit range, equal to the 7-bit centre 64 times 128.
constexpr int hiResCentre = 8192;
constexpr int defaultRangeValue = 64;

/** The state of the one random sequence all generators share. Held as a seed so
    any thread can draw without a lock: a draw that loses a race retries from the
    winner's state, so every value of the sequence is handed out exactly once. */
std::atomic<juce::int64>& sharedSeed()
{
    static std::atomic<juce::int64> seed { 1 };
    return seed;
}

int drawSevenBitValue() noexcept
{
    auto& seed = sharedSeed();
    auto current = seed.load();
    for (;;)
    {
        // The generator is a local copy made from the shared state, so a failed attempt leaves
        // nothing to undo. A failed exchange loads the state it found into `current`, and the next
        // round draws from that; a spurious failure merely repeats the same draw.
        juce::Random random (current);
        const auto drawn = random.nextInt (128);
        if (seed.compare_exchange_weak (current, random.getSeed()))
            return drawn;
    }
}
} // namespace midieventchips

MidiEventDispatch::MidiEventDispatch()
    : incoming (new MidiEventPin (this)),
      useCenteredCCandPW (new mapping::LogicPin (this)),
      centerCCandPWvalueRange (new mapping::Int2Pin (this)),
      interpretCCasNote (new mapping::LogicPin (this)),
      trigger (new mapping::TriggerPin (this)),
      logic (new mapping::LogicPin (this)),
      normal (new mapping::NormalPin (this)),
      timeStamp (new mapping::DoublePin (this))
{
    addInputPin ("incoming", incoming, "");
    addInputPin ("useCenteredCCandPW", useCenteredCCandPW, "off");
    addInputPin ("centerCCandPWvalueRange", centerCCandPWvalueRange, "64 64");
    addInputPin ("interpretCCasNote", interpretCCasNote, "off");
    addOutputPin ("trigger", trigger);
    addOutputPin ("logic", logic);
    addOutputPin ("normal", normal);
    addOutputPin ("timeStamp", timeStamp);
}

void MidiEventDispatch::inputChanged (mapping::ChipPin*)
{
    const auto& event = incoming->getEvent();
    const auto& message = event.getMessage();

    // Set before the message is examined, so events that drive no other output still update it.
    // The factor 1000 turns 1.5 into 1500.
    timeStamp->setValue (event.getTimeStamp() * 1000.0);

    if (message.isNoteOnOrOff())
    {
        // A note on with velocity 0 switches the output off, as a real note off does.
        logic->setValue (message.isNoteOn());
        return;
    }

    float n = 0.0f;

    // Takes in pitch wheels as well as both halves of a 14-bit controller, so the controller
    // branch below sees only 7-bit values.
    if (event.isHiRes())
    {
        const auto v = event.getHiResValue();
        // Read as a note, a controller is simply on for any value but 0, and the `normal` output
        // keeps its last value.
        if (interpretCCasNote->getValue())
        {
            logic->setValue (v != 0);
            return;
        }
        n = hiResNormal (v);
    }
    else if (! event.isController())
    {
        // Program changes have no value to pass on, so they only pulse the trigger. Other kinds,
        // such as aftertouch, end here without one.
        if (message.isProgramChange())
            trigger->fire();
        return;
    }
    else
    {
        const auto c = message.getControllerValue();
        if (interpretCCasNote->getValue())
        {
            logic->setValue (c != 0);
            return;
        }
        n = sevenBitNormal (c);
    }

    normal->setValue (n);
}

float MidiEventDispatch::hiResNormal (int v) const
{
    if (useCenteredCCandPW->getValue())
    {
        // With a range of 8000 to 8400, each position from 8000 to 8400 gives exactly 0.5, while
        // 8401 falls through to the plain division.
        const auto first = centerCCandPWvalueRange->getValue (0);
        const auto second = centerCCandPWvalueRange->getValue (1);

        // The default range is written in 7-bit units and means the 14-bit centre;
        // any other range is taken in 14-bit units.
        if (first == midieventchips::defaultRangeValue && second == midieventchips::defaultRangeValue)
        {
            // Plain division would give 8192 / 16383, slightly more than 0.5, so the resting
            // position needs this case to come out exact.
            if (v == midieventchips::hiResCentre)
                return 0.5f;
        }
        else if ((uint16_t) first <= v && v <= (uint16_t) second)
        {
            return 0.5f;
        }
    }
    return (float) v / 16383.0f;
}

float MidiEventDispatch::sevenBitNormal (int c) const
{
    if (useCenteredCCandPW->getValue())
    {
        // Both ends are inclusive. The default "64 64" catches just 64, which would otherwise give
        // 64 / 127, about 0.504. If the first bound is above the second, nothing matches and the
        // centre has no special treatment.
        const auto low = juce::jlimit (0, 255, (int) centerCCandPWvalueRange->getValue (0));
        const auto high = juce::jlimit (0, 255, (int) centerCCandPWvalueRange->getValue (1));
        if (low <= c && c <= high)
            return 0.5f;
    }
    return (float) c / 127.0f;
}

MidiEventFilter::MidiEventFilter()
    : incoming (new MidiEventPin (this)),
      command (new mapping::EnumPin (this)),
      id (new mapping::IntPin (this)),
      value (new mapping::IntPin (this)),
      ignoreId (new mapping::LogicPin (this)),
      ignoreValue (new mapping::LogicPin (this)),
      outgoing (new MidiEventPin (this))
{
    // The order must stay in step with the command constants that passes() compares the index
    // with.
    for (const auto* item : { "Note", "Note OFF", "Note ON", "CC" })
        command->addItem (item);

    addInputPin ("incoming", incoming, "");
    addInputPin ("Command", command, "Note");
    addInputPin ("Id", id, "0");
    addInputPin ("Value", value, "0");
    addInputPin ("ignore Id", ignoreId, "off");
    addInputPin ("ignore Value", ignoreValue, "off");
    addOutputPin ("outgoing", outgoing);
}

void MidiEventFilter::inputChanged (mapping::ChipPin* pin)
{
    // Changing a criterion does not send the held event again; it applies from the next incoming
    // one.
    if (pin == incoming && passes (incoming->getEvent()))
        outgoing->setEvent (incoming->getEvent());
}

bool MidiEventFilter::passes (const MidiEvent& event) const
{
    const auto& message = event.getMessage();
    const auto isNote = message.isNoteOnOrOff();
    const auto isController = event.isController();

    if (! isNote && ! isController)
        return false;

    switch (command->getIndex())
    {
        case anyNote: if (! isNote) return false; break;
        // The arguments make a note on with velocity 0 count as a note off here and not as a note
        // on below, so a note passes exactly one of the two commands.
        case noteOff: if (! message.isNoteOff (true)) return false; break;
        case noteOn: if (! message.isNoteOn (false)) return false; break;
        case controller: if (! isController) return false; break;
        default: return false;
    }

    if (! ignoreId->getValue())
    {
        // For an LSB half this is the number of its MSB controller, so one Id matches both halves
        // of a pair.
        const auto number = isController ? event.getControllerNumber() : message.getNoteNumber();
        if (number != id->getValue())
            return false;
    }

    if (! ignoreValue->getValue())
    {
        // The unit of Value depends on the event: velocity or 7-bit value up to 127, but 0 to
        // 16383 for a 14-bit half. An MSB of 64 received alone compares as 8192, not as 64.
        const auto eventValue = ! isController ? (int) message.getVelocity()
                              : event.isHiRes() ? event.getHiResValue()
                                                : message.getControllerValue();
        if (eventValue != value->getValue())
            return false;
    }

    return true;
}

MidiEventValueRetriever::MidiEventValueRetriever()
    : incoming (new MidiEventPin (this)),
      midiValue (new mapping::UnsignedCharPin (this)),
      hiResMidiValue (new mapping::UnsignedShortPin (this))
{
    addInputPin ("incoming", incoming, "");
    addOutputPin ("midiValue", midiValue);
    addOutputPin ("hiResMidiValue", hiResMidiValue);
}

void MidiEventValueRetriever::inputChanged (mapping::ChipPin*)
{
    const auto& event = incoming->getEvent();
    const auto& message = event.getMessage();

    // Half a value is not reported; the LSB that follows brings the attached MSB along and gives
    // the complete number.
    if (event.isHiResMsb())
        return;

    if (message.isNoteOnOrOff())
        midiValue->setValue (message.getVelocity());
    else if (event.isController() && event.isHiRes())
        hiResMidiValue->setValue ((uint16_t) event.getHiResValue());
    else if (event.isController())
        midiValue->setValue ((uint8_t) message.getControllerValue());
    else
        midiValue->setValue (0);
}

MidiEventGenerator::MidiEventGenerator()
    : input (new mapping::TriggerPin (this)),
      output (new MidiEventPin (this))
{
    addInputPin ("input", input, "");
    addOutputPin ("output", output);
}

void MidiEventGenerator::inputChanged (mapping::ChipPin* pin)
{
    // The event is always controller 1 on channel 1; only its value, 0 to 127, is random.
    if (pin == input)
        output->setEvent (MidiEvent (juce::MidiMessage::controllerEvent (1, 1, midieventchips::drawSevenBitValue())));
}

void MidiEventGenerator::restartSharedSequence() noexcept
{
    // The same seed the program starts with, so the draws that follow repeat the sequence from its
    // beginning, for all generators at once.
    midieventchips::sharedSeed() = 1;
}

MidiEventSource::MidiEventSource()
    : prototype (new MidiEventPin (this)),
      input (new MidiEventPin (this)),
      output (new MidiEventPin (this))
{
    addInputPin ("prototype", prototype, "");
    addInputPin ("input", input, "");
    addOutputPin ("output", output);
}

void MidiEventSource::inputChanged (mapping::ChipPin* pin)
{
    // A new prototype sends nothing by itself; an event leaves only when one arrives at `input`,
    // and it is passed on unchanged.
    if (pin == input)
        output->setEvent (input->getEvent());
}
} // namespace midi
