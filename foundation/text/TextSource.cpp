#include "foundation/text/TextSource.h"

#include "foundation/text/TextHelpers.h"

namespace trelm
{
StringTextSource::StringTextSource (const juce::String& textToRead, int start, int endIndex)
    : text (textToRead), cursor (text.getCharPointer())
{
    const int length = text.length();
    end = (endIndex < 0 || endIndex > length) ? length : endIndex;
    position = juce::jlimit (0, end, start);
    cursor += position;
}

unsigned int StringTextSource::next()
{
    jassert (position < end);
    if (position >= end)
        return 0;

    ++position;
    return static_cast<unsigned int> (cursor.getAndAdvance());
}

InputStreamTextSource::InputStreamTextSource (std::unique_ptr<juce::InputStream> streamToOwn)
    : stream (std::move (streamToOwn))
{
}

unsigned int InputStreamTextSource::next()
{
    jassert (hasMore());
    if (! hasMore())
        return 0;

    const auto before = stream->getPosition();
    const auto character = kelt::readUtf8Character (*stream);

    // A stream that fails to read (an I/O error, a file cut short while open)
    // may never report exhaustion; it ends the text instead of yielding
    // endless zeros to a scanner that reads until the end.
    if (stream->getPosition() == before)
        stalled = true;
    return static_cast<unsigned int> (character);
}

bool InputStreamTextSource::hasMore()
{
    return stream != nullptr && ! stalled && ! stream->isExhausted();
}

namespace
{
std::unique_ptr<juce::InputStream> openForReading (const juce::File& file)
{
    // A folder opens like a file on Linux but never reads; it has no text.
    if (! file.existsAsFile())
        return nullptr;

    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (stream->failedToOpen())
        return nullptr;
    return stream;
}
} // namespace

FileTextSource::FileTextSource (const juce::File& file) : source (openForReading (file))
{
}

MemoryTextSource::MemoryTextSource (const juce::MemoryBlock& block)
    : source (std::make_unique<juce::MemoryInputStream> (block, true))
{
}

MemoryTextSource::MemoryTextSource (const void* data, size_t size)
    : source (std::make_unique<juce::MemoryInputStream> (data, size, false))
{
}
} // namespace trelm
