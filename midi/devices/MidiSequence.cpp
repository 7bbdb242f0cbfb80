/*
 * Plays a list of MIDI messages into an output pin and keeps looping lists moving. A value goes in
 * through fill, which stores a map position or rewrites variable messages; start then passes a
 * step to play, which picks the messages, sends them and lets timeStep arrange what follows. A
 * timed step comes back through blink or the timer callback, which advance the position and call
 * play again. Both hold the owner's lock, when one is set, while they do so, because position,
 * mode and messages are shared with the owner.
 */
#include "midi/devices/MidiSequence.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace midi
{
namespace
{
std::atomic<int32_t> sequenceCounter { 0 };

bool isPitchWheel (const MidiEvent& event)
{
    return event.getMessage().isPitchWheel();
}
} // namespace

MidiSequence::MidiSequence (MidiBufferPin* pin) : id (++sequenceCounter), outputPin (pin) {}

// blinkPending and pendingPhase are left to their initialisers, so a blink waiting on the source
// is not played by the copy as well.
MidiSequence::MidiSequence (const MidiSequence& other)
    : kelt::BlinkingElement(),
      juce::Timer(),
      control::Event (other),
      events (other.events),
      mode (other.mode),
      position (other.position),
      blinking (false),
      mapPosition (other.mapPosition),
      id (other.id),
      outputPin (other.outputPin),
      variableValues (other.variableValues),
      valueSpan (other.valueSpan),
      ownerLock (other.ownerLock)
{
}

MidiSequence::~MidiSequence()
{
    stopTimer();
    stopBlinking();
}

bool MidiSequence::suitsMode (int durationMs) const noexcept
{
    const bool looping = mode == Mode::loop;
    return ! ((looping && durationMs == 0) || (! looping && durationMs != 0));
}

void MidiSequence::addEvent (const MidiEvent& event, int durationMs)
{
    if (! suitsMode (durationMs))
        return;

    events.push_back ({ event, durationMs });
    if (isMapMode() || event.isValueIgnored())
        variableValues = true;
}

void MidiSequence::clear()
{
    events.clear();
}

void MidiSequence::start (bool flush)
{
    play (isMapMode() ? mapPosition : 0, flush);
}

void MidiSequence::stop()
{
    position = 0;
    stopTimer();
    leaveBlinker();
}

bool MidiSequence::leaveBlinker()
{
    blinking = false;
    // Exchanging reads and clears the flag in one step, so a blink arriving from another thread is
    // either reported here or still pending afterwards.
    const bool wasPending = blinkPending.exchange (false);
    stopBlinking();
    return wasPending;
}

void MidiSequence::fill (double value)
{
    auto f = value;
    if (valueSpan >= 1)
    {
        // With a span of 12, 14 becomes 2 and -3 becomes 9, the sign that fmod keeps being
        // corrected below; they fill as about 0.17 and 0.75, and 12 itself as 0.
        auto r = std::fmod (value, (double) valueSpan);
        if (r < 0.0)
            r += valueSpan;
        f = r / valueSpan;
    }
    // Past 1 a map would light a position beyond its last one.
    f = juce::jlimit (0.0, 1.0, std::isnan (f) ? 0.0 : f);

    const int n = size() / 2;
    switch (mode)
    {
        case Mode::map:
        case Mode::fillingMap:
            // With 10 messages there are 5 positions: 0.5 gives position 2, 1 gives 4, and exactly
            // 0 gives -1, which lights none.
            mapPosition = f == 0.0 ? -1 : (int) std::floor (f * (n - 1));
            break;
        case Mode::simpleMap:
            // With 4 messages, 0.5 gives 2; 1 gives 4, one past the end, which play lowers to 3.
            mapPosition = (int) std::floor (f * size());
            break;
        case Mode::plain:
        case Mode::loop:
            // Pitch wheel values have 14 bits, the others 7: 0.5 stores 8191 or 63.
            for (auto& step : events)
                if (step.event.isValueIgnored())
                    step.event.setValue (isPitchWheel (step.event) ? (int) (f * 16383.0) : (int) (f * 127.0));
            break;
    }
}

void MidiSequence::send (int index, bool atOnce)
{
    if (outputPin == nullptr || index < 0 || index >= size())
        return;
    outputPin->setDeliverAtOnce (atOnce);
    outputPin->addMessage (events[(size_t) index].event.getMessage());
    if (atOnce)
        outputPin->setDeliverAtOnce (false);
}

void MidiSequence::play (int step, bool flush)
{
    const int count = size();
    // An empty list turns the step into -1 here, and the simpleMap case below then sends nothing.
    if (mode == Mode::simpleMap && step >= count)
        step = count - 1;
    if (mode == Mode::plain || mode == Mode::loop)
    {
        if (step == -1)
            step = position;
        // A step past the end returns before timeStep, so nothing is sent and a running timer is
        // left alone.
        if (step >= count)
            return;
    }

    // Which messages this step sends, in order; with flush the last goes out at once.
    std::vector<int> indices;
    const int n = count / 2;
    switch (mode)
    {
        case Mode::fillingMap:
            // With 8 messages and step 1 this sends 0, 1, 6, 7: two on-messages, then the
            // off-messages of the other two positions. Step -1 sends the four off-messages.
            for (int i = 0; i < n; ++i)
                indices.push_back (i <= step ? i : n + i);
            break;
        case Mode::map:
            // With 8 messages and step 1 this sends 1, then 4, 6, 7; off-message 5 is left out
            // because it would put position 1 out again.
            if (step >= 0 && step < n)
                indices.push_back (step);
            for (int i = 0; i < n; ++i)
                if (i != step)
                    indices.push_back (n + i);
            break;
        case Mode::simpleMap:
            if (step >= 0)
                indices.push_back (step);
            break;
        case Mode::loop:
            indices.push_back (step);
            break;
        case Mode::plain:
            indices.push_back (step);
            for (int i = 1; i < count; ++i)
                indices.push_back (i);
            break;
    }

    for (size_t i = 0; i < indices.size(); ++i)
        send (indices[i], flush && i + 1 == indices.size());

    timeStep (step);
}

void MidiSequence::timeStep (int step)
{
    // Messages in the map modes have no duration and the step may be -1; both cases give 0 and end
    // any timing.
    const int duration = step >= 0 && step < size() ? events[(size_t) step].durationMs : 0;
    if (duration < 1)
    {
        stopTimer();
        leaveBlinker();
        return;
    }

    kelt::Blinker* blinker = nullptr;
    if (duration == 500)
        blinker = kelt::SlowBlinker::getInstance();
    else if (duration == 300)
        blinker = kelt::FastBlinker::getInstance();

    if (blinker != nullptr)
    {
        if (! blinking)
        {
            blinking = true;
            stopTimer();
            blinker->addElement (this);
        }
        return;
    }

    // A blink's retry may hold the timer: it no longer counts once the step has its own time.
    if (leaveBlinker() || ! isTimerRunning())
        startTimer (duration);
}

void MidiSequence::blink (bool on)
{
    // Under the blinkers' lock: waiting here for a state being sent, which may be
    // joining a blinker, would deadlock; the timer plays the step instead.
    if (ownerLock != nullptr && ! ownerLock->tryEnter())
    {
        // The phase is stored before the flag, since the timer reads them the other way round and
        // must find the phase that goes with it.
        pendingPhase = on;
        blinkPending = true;
        startTimer (1);
        return;
    }
    blinkStep (on);
    if (ownerLock != nullptr)
        ownerLock->exit();
}

void MidiSequence::blinkStep (bool on)
{
    if (size() == 0)
        return;
    // Two steps follow the phase, not a count: on gives step 0 and off step 1, wherever the
    // position stood (from 1, on gives 2, wrapped to 0). Lists of other lengths advance one step
    // per blink.
    if (size() == 2)
        position = ((position + 1) / 2) * 2 + (on ? 0 : 1);
    else
        ++position;
    if (mode == Mode::loop)
        position %= size();
    play (-1, false);
}

void MidiSequence::timerCallback()
{
    std::optional<juce::ScopedLock> hold;
    if (ownerLock != nullptr)
        hold.emplace (*ownerLock);

    // Stopped first because timeStep starts the timer only when none runs; left running, steps of
    // 100 and 400 ms would both last 100.
    stopTimer();
    if (blinkPending.exchange (false))
    {
        if (blinking)
            blinkStep (pendingPhase);
        return;
    }
    if (size() == 0)
        return;
    ++position;
    if (mode == Mode::loop)
        position %= size();
    play (-1, false);
}

void MidiSequence::getShortText (juce::String& text, bool localised) const
{
    text.clear();
    for (const auto& step : events)
    {
        juce::String part;
        step.event.getShortText (part, localised);
        text << part << "-";
    }
}

void MidiSequence::getText (juce::String& text, bool localised) const
{
    getShortText (text, localised);
}

bool MidiSequence::readXml (const juce::XmlElement& element)
{
    events.clear();
    // A read that fails keeps what it read before (device events use it), and the same
    // rule for what suits the mode.
    bool readWhole = true;
    for (auto* child : element.getChildWithTagNameIterator ("midi"))
    {
        // A false attribute ends only its own mode: loop set to 0 returns a looping sequence to
        // plain but leaves a map mode alone.
        const auto setMode = [this, child] (const char* attribute, Mode which)
        {
            if (child->getBoolAttribute (attribute))
                mode = which;
            else if (mode == which)
                mode = Mode::plain;
        };

        if (child->hasAttribute ("loop"))
            setMode ("loop", Mode::loop);
        else if (child->hasAttribute ("map"))
            setMode ("map", Mode::map);
        else if (child->hasAttribute ("fillingMap"))
            setMode ("fillingMap", Mode::fillingMap);
        else if (child->hasAttribute ("simpleMap"))
            setMode ("simpleMap", Mode::simpleMap);
        else
        {
            MidiEvent event (juce::MidiMessage (0x90, 0, 0));
            if (! event.readXml (child))
            {
                readWhole = false;
                break;
            }
            // addEvent checks the duration against the mode read so far, which is why the mode
            // element comes first.
            addEvent (event, child->getIntAttribute ("duration", 0));
        }
    }
    // A mode element after the messages changes the mode under them: those that no
    // longer suit it would be written where the next read drops them, so a file saved
    // and loaded again would lose them then. They are dropped here, as the mode says.
    events.erase (std::remove_if (events.begin(), events.end(), [this] (const Step& step) { return ! suitsMode (step.durationMs); }),
                  events.end());
    if (isMapMode())
        variableValues = true;
    // An odd count cannot be split into on and off halves; simpleMap has no halves and takes any
    // count.
    return readWhole && ! ((mode == Mode::map || mode == Mode::fillingMap) && size() % 2 != 0);
}

void MidiSequence::createXml (juce::XmlElement& element) const
{
    const char* modeName = nullptr;
    switch (mode)
    {
        case Mode::loop: modeName = "loop"; break;
        case Mode::map: modeName = "map"; break;
        case Mode::fillingMap: modeName = "fillingMap"; break;
        case Mode::simpleMap: modeName = "simpleMap"; break;
        case Mode::plain: break;
    }
    if (modeName != nullptr)
        element.createNewChildElement ("midi")->setAttribute (modeName, 1);

    for (const auto& step : events)
    {
        auto child = step.event.createXml();
        if (step.durationMs > 0)
            child->setAttribute ("duration", step.durationMs);
        element.addChildElement (child.release());
    }
}

std::unique_ptr<juce::XmlElement> MidiSequence::createXml() const
{
    auto element = std::make_unique<juce::XmlElement> ("MidiSequence");
    createXml (*element);
    return element;
}

bool MidiSequence::readXml (const juce::XmlElement* element)
{
    return element != nullptr && readXml (*element);
}
} // namespace midi
