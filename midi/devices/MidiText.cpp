/*
 * Renders a text through each display's element into one shared sequence and starts it. Displays
 * too narrow for the text get a scroll entry, and a single timer then re-renders a moving window
 * for those alone. Scroll entries refer to displays by index, so the two lists must be reset
 * together.
 */
#include "midi/devices/MidiText.h"

#include "midi/devices/MidiSequence.h"

#include <optional>

namespace midi
{
namespace
{
/** "0x" in any case reads hexadecimal, anything else decimal; empty gives 0. */
int readDisplayChannel (const juce::String& text)
{
    // "0x0A" gives 10, as does "10". Text without a leading number gives 0, which the range check
    // in readXml rejects.
    if (text.startsWithIgnoreCase ("0x"))
        return text.substring (2).getHexValue32();
    return text.getIntValue();
}
} // namespace

MidiText::MidiText (MidiBufferPin* pin) : sequence (std::make_unique<MidiSequence> (pin)), outputPin (pin) {}

MidiText::~MidiText()
{
    stopTimer();
}

void MidiText::readXml (const juce::XmlElement& mapping)
{
    // Must come before the displays are cleared, since the scroll entries index into them.
    stop();
    displays.clear();
    for (const auto* child : mapping.getChildWithTagNameIterator ("miditext"))
    {
        const auto* element = MidiTextElement::findKind (child->getStringAttribute ("kind"));
        const int channel = readDisplayChannel (child->getStringAttribute ("channel"));
        // Outside 1 to 16 the status byte would name another kind of message.
        if (element != nullptr && channel >= 1 && channel <= 16)
            displays.push_back ({ element, channel });
    }
}

void MidiText::createXml (juce::XmlElement& mapping) const
{
    for (const auto& display : displays)
    {
        const auto kind = display.element->getKind();
        // Without a kind name, readXml could not find the element again.
        if (kind.isEmpty())
            continue;
        auto* child = mapping.createNewChildElement ("miditext");
        child->setAttribute ("kind", kind);
        child->setAttribute ("channel", display.channel);
    }
}

void MidiText::setText (const juce::String& newText)
{
    if (newText == text)
        return;
    text = newText;
    stopTimer();
    scrolls.clear();
    sequence->clear();

    for (size_t i = 0; i < displays.size(); ++i)
    {
        const auto& [element, channel] = displays[i];
        element->render (text, *sequence, channel);
        const int width = element->getWidth();
        // A width of -1 means no limit and never scrolls. With a width of 8, eight characters stay
        // still and nine scroll.
        if (width >= 0 && text.length() > width)
        {
            // The first timer step shows position 0 again, so the text first moves at the second
            // step, about 500 ms after it appeared.
            scrolls.push_back ({ i, 0 });
            if (! isTimerRunning())
                startTimer (scrollPeriodMs);
        }
    }
    sequence->start (true);
}

void MidiText::stop()
{
    stopTimer();
    scrolls.clear();
    sequence->stop();
    sequence->clear();
}

void MidiText::timerCallback()
{
    // The state thread takes the circuit lock before the set's; a flushed delivery takes
    // the circuit lock, so this step takes both in that order.
    std::optional<mapping::CircuitLock::ScopedLockType> circuit;
    // A null pin or a pin without an owner leaves the circuit lock out.
    if (outputPin != nullptr)
        if (const auto* owner = outputPin->getOwner())
            circuit.emplace (owner->getCircuitLock());
    std::optional<juce::ScopedLock> hold;
    if (ownerLock != nullptr)
        hold.emplace (*ownerLock);

    scrollStep();
}

void MidiText::scrollStep()
{
    // Stopped meanwhile (a new state for the address): nothing left to scroll.
    if (scrolls.empty())
        return;

    sequence->stop();
    sequence->clear();
    const int length = text.length();
    for (auto& scroll : scrolls)
    {
        const auto& [element, channel] = displays[scroll.display];
        const auto shown = text.substring (scroll.position, scroll.position + element->getWidth());
        // Ten characters on a width of 8 run through positions 0 to 9 and back to 0; at 9 only the
        // last character is left. The length is at least 1, because an entry exists only for a
        // text longer than its display.
        scroll.position = (scroll.position + 1) % length;
        element->render (shown, *sequence, channel);
    }
    sequence->start (true);
}

std::vector<MidiEvent> MidiText::getBlankEvents() const
{
    std::vector<MidiEvent> events;
    for (const auto& [element, channel] : displays)
        element->addBlankEvents (events, channel);
    return events;
}
} // namespace midi
