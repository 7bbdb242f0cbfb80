#pragma once

#include <juce_core/juce_core.h>

#include <concepts>
#include <iosfwd>
#include <memory>

namespace trelm
{
/** Anything with a number of items and a text for the item at an index
    (`juce::StringArray`, a vector of strings, ...). */
template <typename List>
concept TextList = requires (const List& list, int index) {
    { list.size() } -> std::convertible_to<std::size_t>;
    juce::String (list[index]);
};

/** A sink for whole lines of text.

    Code that prints readable output writes lines here and does not care where
    they go. Write failures are not reported: a writer whose target failed
    loses its lines. A writer is used by one thread at a time; its target must
    outlive it unless the writer owns it.
*/
class LineWriter
{
public:
    virtual ~LineWriter() = default;

    virtual void writeLine (const juce::String& text) = 0;

    /** One line: prefix, each item between its item prefix and suffix with the
        separator between items, then suffix. An empty list gives prefix + suffix. */
    template <TextList List>
    void writeJoined (const List& list, const juce::String& separator, const juce::String& prefix,
                      const juce::String& suffix, const juce::String& itemPrefix, const juce::String& itemSuffix)
    {
        juce::String line (prefix);
        const int count = static_cast<int> (list.size());
        for (int i = 0; i < count; ++i)
        {
            line << itemPrefix << juce::String (list[i]) << itemSuffix;
            if (i + 1 < count)
                line << separator;
        }
        writeLine (line << suffix);
    }

    template <TextList List>
    void writeCommaSeparated (const List& list, const juce::String& prefix)
    {
        writeJoined (list, ",", prefix, {}, {}, {});
    }

    template <TextList List>
    void writeTabSeparated (const List& list, const juce::String& prefix)
    {
        writeJoined (list, "\t", prefix, {}, {}, {});
    }

    /** Each item as a line of its own, in order. */
    template <TextList List>
    void writeEach (const List& list)
    {
        const int count = static_cast<int> (list.size());
        for (int i = 0; i < count; ++i)
            writeLine (juce::String (list[i]));
    }
};

/** Writes UTF-8 lines to a `std::ostream`, each followed by the stream's newline
    and a flush, so lines show up at once even when the program dies after them. */
class OStreamLineWriter : public LineWriter
{
public:
    explicit OStreamLineWriter (std::ostream& target) : stream (target) {}

    void writeLine (const juce::String& text) override;

private:
    std::ostream& stream;
};

/** Writes lines to the process's standard output. */
class StandardOutputLineWriter : public OStreamLineWriter
{
public:
    StandardOutputLineWriter();
};

/** Writes UTF-8 lines (no byte-order mark) to a JUCE stream, each line and each
    line feed inside it ending with CR LF. */
class OutputStreamLineWriter : public LineWriter
{
public:
    explicit OutputStreamLineWriter (juce::OutputStream& target) : stream (target) {}

    void writeLine (const juce::String& text) override;

private:
    juce::OutputStream& stream;
};

/** Appends lines to a file (creating it when missing), through a 16 KB buffer
    that is written out when the writer goes away. */
class FileLineWriter : public LineWriter
{
public:
    explicit FileLineWriter (const juce::File& fileToAppendTo);
    ~FileLineWriter() override;

    void writeLine (const juce::String& text) override;
    const juce::File& getFile() const noexcept { return file; }

    /** Writes out what is buffered, so the file holds every line written so far. */
    void flush();

private:
    juce::File file;
    std::unique_ptr<juce::FileOutputStream> stream;
    std::unique_ptr<OutputStreamLineWriter> writer;
};

/** Writes lines to a new ".tmp" file in the system's temporary folder, which
    the writer deletes when it goes away; read or copy `getFile` before then. */
class TemporaryFileLineWriter : public LineWriter
{
public:
    TemporaryFileLineWriter();
    ~TemporaryFileLineWriter() override;

    void writeLine (const juce::String& text) override;
    const juce::File& getFile() const noexcept { return writer->getFile(); }

    /** Writes out what is buffered, so `getFile` holds every line written so far. */
    void flush();

private:
    std::unique_ptr<FileLineWriter> writer;
};

/** Appends each line as a new element of a string array. */
class StringArrayLineWriter : public LineWriter
{
public:
    explicit StringArrayLineWriter (juce::StringArray& target) : strings (target) {}

    void writeLine (const juce::String& text) override { strings.add (text); }

private:
    juce::StringArray& strings;
};
} // namespace trelm
