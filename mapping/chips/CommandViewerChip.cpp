#include "mapping/chips/CommandViewerChip.h"

#include "mapping/chips/EventViewer.h"

namespace mapped
{
CommandViewerChip::CommandViewerChip() : clock (&juce::Time::currentTimeMillis)
{
    addInputPin ("input", input, input->defaultString());
}

CommandViewerChip::~CommandViewerChip()
{
    cancelPendingUpdate();
}

void CommandViewerChip::inputChanged (mapping::ChipPin*)
{
    uint32_t viewWhenArrived = 0;
    {
        const juce::ScopedLock lock (queueLock);
        if (! logging)
            return;
        viewWhenArrived = viewNumber;
    }

    // Made outside the lock: the message thread takes it to empty the queue.
    auto line = juce::Time (clock()).toString (false, true, true, false) + " : command code: " + input->getCommand().toString();

    {
        const juce::ScopedLock lock (queueLock);
        // The view may have gone meanwhile, or been replaced by one that must
        // start empty; the line goes with the view it arrived for.
        if (! logging || viewNumber != viewWhenArrived)
            return;
        queuedLines.add (std::move (line));
    }
    triggerAsyncUpdate();
}

void CommandViewerChip::handleAsyncUpdate()
{
    juce::StringArray lines;
    {
        const juce::ScopedLock lock (queueLock);
        lines.swapWith (queuedLines);
    }

    if (editor == nullptr)
        return;

    for (auto& line : lines)
    {
        editor->moveCaretToEnd();
        editor->insertTextAtCaret (line);
        editor->insertTextAtCaret ("\n");
    }
}

void CommandViewerChip::setEditor (EventViewer* viewer)
{
    JUCE_ASSERT_MESSAGE_THREAD
    editor = viewer;

    const juce::ScopedLock lock (queueLock);
    logging = viewer != nullptr;
    ++viewNumber;
    queuedLines.clearQuick();
}

EventViewer* CommandViewerChip::getEditor() const
{
    return editor.getComponent();
}

void CommandViewerChip::setClock (Clock newClock)
{
    clock = std::move (newClock);
}
} // namespace mapped
