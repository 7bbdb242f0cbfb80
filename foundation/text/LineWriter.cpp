/*
 * Sends lines of text to standard streams, JUCE streams and files. The file writers stack up: the
 * temporary one forwards to a file writer, which forwards to a stream writer over its own buffered
 * stream.
 */
#include "foundation/text/LineWriter.h"

#include <iostream>

namespace trelm
{
void OStreamLineWriter::writeLine (const juce::String& text)
{
    // The length is in bytes, not characters, as UTF-8 may use several bytes for one.
    stream.write (text.toRawUTF8(), static_cast<std::streamsize> (text.getNumBytesAsUTF8()));
    stream.put (stream.widen ('\n'));
    stream.flush();
}

StandardOutputLineWriter::StandardOutputLineWriter() : OStreamLineWriter (std::cout)
{
}

void OutputStreamLineWriter::writeLine (const juce::String& text)
{
    stream.writeText (text, false, false, "\r\n");
    stream.writeText ("\n", false, false, "\r\n");
}

FileLineWriter::FileLineWriter (const juce::File& fileToAppendTo)
    : file (fileToAppendTo),
      stream (std::make_unique<juce::FileOutputStream> (file, 16384)),
      writer (std::make_unique<OutputStreamLineWriter> (*stream))
{
}

FileLineWriter::~FileLineWriter()
{
    // The writer refers to the stream, so it goes first.
    writer.reset();
    stream.reset();
}

void FileLineWriter::writeLine (const juce::String& text)
{
    // JUCE's stream keeps its failure in its status; writing to it after a
    // failed open is harmless and the lines are lost, as documented.
    writer->writeLine (text);
}

void FileLineWriter::flush()
{
    stream->flush();
}

TemporaryFileLineWriter::TemporaryFileLineWriter()
    : writer (std::make_unique<FileLineWriter> (juce::File::createTempFile (".tmp")))
{
}

TemporaryFileLineWriter::~TemporaryFileLineWriter()
{
    // Copied before the reset, because `getFile` reads from the writer; the file must be closed
    // before it is deleted.
    const auto file = writer->getFile();
    writer.reset();
    file.deleteFile();
}

void TemporaryFileLineWriter::writeLine (const juce::String& text)
{
    writer->writeLine (text);
}

void TemporaryFileLineWriter::flush()
{
    writer->flush();
}
} // namespace trelm
