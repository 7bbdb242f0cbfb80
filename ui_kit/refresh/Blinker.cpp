#include "ui_kit/refresh/Blinker.h"

namespace kelt
{
JUCE_IMPLEMENT_SINGLETON (SlowBlinker)
JUCE_IMPLEMENT_SINGLETON (FastBlinker)

BlinkingElement::~BlinkingElement()
{
    BlinkingElement::stopBlinking();
}

void BlinkingElement::stopBlinking()
{
    // Held from reading the link to the removal, so the blinker cannot be deleted
    // in between on another thread.
    const juce::ScopedLock sl (Blinker::getLock());
    if (auto* b = blinker.load())
        b->removeElement (this);
}

//==============================================================================
Blinker::Blinker (int period) : Refreshable ("Blinker"), periodMs (period) {}

Blinker::Blinker (int period, RefreshManager& manager) : Refreshable ("Blinker", manager), periodMs (period) {}

juce::CriticalSection& Blinker::getLock()
{
    // Never destroyed: elements that are static objects may leave after exit begins.
    static auto* lock = new juce::CriticalSection();
    return *lock;
}

Blinker::~Blinker()
{
    stopTimer();
    const juce::ScopedLock sl (getLock());
    for (int i = elements.size(); --i >= 0;)
        elements.getUnchecked (i)->blinker = nullptr;
    elements.clear();
}

void Blinker::addElement (BlinkingElement* element)
{
    jassert (element != nullptr);
    const juce::ScopedLock sl (getLock());
    elements.add (element);
    element->blinker = this;
    if (! isTimerRunning() && ! elements.isEmpty())
    {
        phase = true;
        requestRefresh();
        startTimer (periodMs);
    }
}

void Blinker::removeElement (BlinkingElement* element)
{
    const juce::ScopedLock sl (getLock());
    elements.removeValue (element);
    element->blinker = nullptr;
    if (elements.isEmpty())
        stopTimer();
}

int Blinker::getNumElements() const
{
    const juce::ScopedLock sl (getLock());
    return elements.size();
}

void Blinker::timerCallback()
{
    phase = ! phase.load();
    requestRefresh();
}

void Blinker::refresh (double)
{
    const juce::ScopedLock sl (getLock());
    const bool on = phase.load();
    // Backwards and re-checking the count, so an element may leave from inside blink.
    for (int i = elements.size(); --i >= 0;)
        if (i < elements.size())
            elements.getUnchecked (i)->blink (on);
}
} // namespace kelt
