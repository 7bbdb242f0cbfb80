/*
 * Supplies the parts of a beat clock that do not depend on how it keeps time: choosing the nearer
 * quantize boundary, turning a quantize step into milliseconds, and telling listeners about
 * changes. Tempo, running state and boundary distances come from the clock's other methods. The
 * listener list takes no lock here, so adding, removing and notifying must not run at the same
 * time on different threads.
 */
#include "audio_engine/clocks/BeatClock.h"

#include <algorithm>
#include <cmath>

namespace clocks
{
void BeatClockListener::beatClockChanged (BeatClock&, int) {}
void BeatClockListener::beatClockTempoChanged (BeatClock&, int) {}
void BeatClockListener::beatClockRunningChanged (BeatClock&) {}

// Compares sizes but returns the distance with its sign. With distances of 120 and 380 ms the
// previous boundary wins; on a tie the next one does. A stopped clock gives 0.
double BeatClock::getNearestBoundaryDistance (int quantizeIndex, double offsetMs) const
{
    if (! isRunning())
        return 0.0;
    const double previous = getPreviousBoundaryDistance (quantizeIndex, offsetMs);
    const double next = getNextBoundaryDistance (quantizeIndex, offsetMs);
    return std::abs (next) > std::abs (previous) ? previous : next;
}

// This version ignores its arguments and reports that no sync took place.
bool BeatClock::syncTo (const BeatClock&, bool, int, bool, bool)
{
    return false;
}

double BeatClock::getQuantizeLengthMs (int quantizeIndex) const
{
    const double tempo = getTempo();
    // The comparison also refuses NaN.
    if (! (tempo > 0.0 && tempo < quantizeTempoLimit))
        return 0.0;
    const double beatMs = 60000.0 / tempo;
    const double beats = getQuantizeBeats (quantizeIndex);
    // At 120 BPM a beat lasts 500 ms, so a step of 4 beats gives 2000 ms. An index outside 0 to 10
    // counts as one beat.
    return quantizeIndex >= 0 && quantizeIndex <= 10 ? beatMs * beats : beatMs;
}

void BeatClock::addListener (BeatClockListener* listener)
{
    // Null and repeated registrations are ignored, so a listener is called once per notification.
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void BeatClock::removeListener (BeatClockListener* listener)
{
    const auto found = std::find (listeners.begin(), listeners.end(), listener);
    if (found != listeners.end())
        listeners.erase (found);
}

// A listener may remove itself (or another) from inside its call: iterate over a copy so the
// walk survives, and skip those removed meanwhile.
namespace beatclocknotify
{
// The list must be the live one, passed by reference, or removals during the walk would go unseen.
// A listener added during the walk is first called at the next notification.
template <typename Call>
void callEach (const std::vector<BeatClockListener*>& list, Call&& call)
{
    const auto snapshot = list;
    for (auto* listener : snapshot)
        if (std::find (list.begin(), list.end(), listener) != list.end())
            call (*listener);
}
} // namespace beatclocknotify

void BeatClock::notifyPositionChanged()
{
    beatclocknotify::callEach (listeners, [this] (BeatClockListener& l) { l.beatClockChanged (*this, 0); });
}

void BeatClock::notifyTempoChanged()
{
    beatclocknotify::callEach (listeners, [this] (BeatClockListener& l) { l.beatClockTempoChanged (*this, 0); });
}

void BeatClock::notifyRunningChanged()
{
    beatclocknotify::callEach (listeners, [this] (BeatClockListener& l) { l.beatClockRunningChanged (*this); });
}
} // namespace clocks
