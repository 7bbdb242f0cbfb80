#include "engine/pads/FocusedPad.h"

#include "engine/pads/PadSession.h"
#include "skin/core/DataSourceRegistry.h"

namespace quelbrane_engine
{
juce::String FocusedPad::getSourceUri (SourceIndex which, int padKind)
{
    static const char* const names[sourceCount] = { "Instruments", "VideoCategories", "Types", "Keys" };
    return juce::String ("data://focusedSample") + names[which] + (padKind == drumPad ? "drum" : "loop");
}

void FocusedPad::joinSources()
{
    auto& registry = sorvane::DataSourceRegistry::getInstance();
    for (auto which : { instrumentsSource, videoCategoriesSource, sampleTypesSource, keysSource })
    {
        if (which == videoCategoriesSource && ! session.getFeatures().videoEdition)
            continue;
        auto& source = registry.getDataSource (getSourceUri (which, getKind()));
        sources[(size_t) which] = &source;
        source.addListener (*this, false);
    }
}

void FocusedPad::leaveSources()
{
    // Every pointer still held names a live source: a source tells its listeners when it
    // goes (dataSourceDeleted clears the pointer), also when the registry deletes its
    // placeholders. Sources registered by others may outlive the registry, so the focused
    // pad leaves them whether or not the registry still exists.
    for (auto*& source : sources)
    {
        if (source != nullptr)
            source->removeListener (*this);
        source = nullptr;
    }
}

namespace
{
/** Selects the item, or nothing when the index names none: a selection left over from the
    previous target would otherwise be written into this one at the source's next change. */
void selectFocusedSourceItem (sorvane::DataSourceBase& source, int index)
{
    // -1 clears the selection; an entry already selected stays as it is.
    source.setSelected (index >= 0 && index < source.getNumEntries() ? index : -1, true, true);
}
} // namespace

void FocusedPad::refreshSourceSelections (Pad& current)
{
    if (sorvane::DataSourceRegistry::getInstanceWithoutCreating() == nullptr)
        return;
    if (auto* source = sources[instrumentsSource])
        selectFocusedSourceItem (*source, current.getMediaInstrumentId());
    if (auto* source = sources[videoCategoriesSource])
        selectFocusedSourceItem (*source, current.getMediaVideoCategoryId());
    if (auto* source = sources[sampleTypesSource])
        selectFocusedSourceItem (*source, current.getMediaSampleTypeId() - 1);
    if (auto* source = sources[keysSource])
        selectFocusedSourceItem (*source, source->indexOfText (current.getCachedString (mediaKeyControl)));
}

void FocusedPad::sourceChanged (sorvane::DataSourceBase& source)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const std::lock_guard<std::recursive_mutex> lock (targetLock);
    auto* current = target.load();
    const int selected = source.getFirstSelectedIndex();
    if (current == nullptr || selected < 0)
        return;

    if (&source == sources[instrumentsSource])
    {
        if (selected != current->getMediaInstrumentId())
            current->setMediaInstrumentId (selected);
    }
    else if (&source == sources[videoCategoriesSource])
    {
        if (selected != current->getMediaVideoCategoryId())
            current->setMediaVideoCategoryId (selected);
    }
    else if (&source == sources[sampleTypesSource])
    {
        if (selected + 1 != current->getMediaSampleTypeId())
            current->setMediaSampleTypeId (selected + 1);
    }
    else if (&source == sources[keysSource])
    {
        const auto key = source.getValue (selected, juce::String ("default"));
        if (key.isNotEmpty() && key != current->getCachedString (mediaKeyControl))
            current->setMediaKey (key);
    }
}

void FocusedPad::dataSourceChanged (sorvane::DataSourceBase& source)
{
    sourceChanged (source);
}

void FocusedPad::dataSourceSelectionChanged (sorvane::DataSourceBase& source)
{
    sourceChanged (source);
}

void FocusedPad::dataSourceReplaced (sorvane::DataSourceBase& oldSource, sorvane::DataSourceBase& replacement)
{
    for (auto*& source : sources)
        if (source == &oldSource)
            source = &replacement;
}

void FocusedPad::dataSourceDeleted (sorvane::DataSourceBase& source)
{
    for (auto*& held : sources)
        if (held == &source)
            held = nullptr;
}
} // namespace quelbrane_engine
