#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <string>

namespace control::documenttexts
{
/** The parts of a "*.mappings" text that tests vary; the defaults make a
    readable keyboard document. */
struct DocumentParts
{
    juce::String root = "main";
    juce::String version = "<version major=\"1\" minor=\"0\"/>";
    juce::String kind = " kind=\"keyboard\"";
    juce::String id = "<id ID=\"42\"/>";
    juce::String properties = "<properties Model=\"Deck\" Manufacturer=\"Maker\"/>";
    juce::String icon = "<icon/>";
    juce::String inputMappings = "<input-mappings><mapping name=\"a\"/></input-mappings>";
    juce::String outputMappings = "<output-mappings/>";

    juce::String text() const
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">" + version + "<controller" + kind + ">" + id
               + properties + icon + "<mappings>" + inputMappings + outputMappings + "</mappings></controller></" + root
               + ">\n";
    }
};

/** A MIDI controller document for one device ("PCDevice") with no input mappings. */
inline juce::String midiDeviceDocument (uint32_t id, const juce::String& model, const juce::String& pcDevice,
                                        const juce::String& outputMappings = "<output-mappings/>")
{
    DocumentParts parts;
    parts.kind = " kind=\"midi\"";
    parts.id = "<id ID=\"" + juce::String (id) + "\"/>";
    parts.properties = "<properties Model=\"" + model + "\" PCDevice=\"" + pcDevice + "\"/>";
    parts.inputMappings = "<input-mappings/>";
    parts.outputMappings = outputMappings;
    return parts.text();
}

inline juce::String versionElement (int major, int minor)
{
    return "<version major=\"" + juce::String (major) + "\" minor=\"" + juce::String (minor) + "\"/>";
}

/** The file's bytes (a string, since JUCE's comparison of empty memory blocks is undefined). */
inline std::string readBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes.isEmpty() ? std::string() : std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

inline juce::StringArray fileNamesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    names.sort (false);
    return names;
}

/** A 64 x 64 icon with a transparent border and opaque blocks of colour, the
    same on every run. */
inline juce::Image makeTestIcon()
{
    juce::Image icon (juce::Image::ARGB, 64, 64, true);
    for (int y = 8; y < 56; ++y)
        for (int x = 8; x < 56; ++x)
            icon.setPixelAt (x, y, juce::Colour ((juce::uint8) (x < 32 ? 0xd0 : 0x20), (juce::uint8) (y < 32 ? 0x40 : 0xc0),
                                                 (juce::uint8) ((x * 4) & 0xff), (juce::uint8) 0xff));
    return icon;
}
} // namespace control::documenttexts
