#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace sorvane
{
/** One keyword or script parameter a skin declares in its manifest. */
struct SkinParameter
{
    juce::String kind; // "keyword" or "script"
    juce::String displayName, paramName, defaultParamValue, paramEditorType;
    bool savable = false;
    bool visible = true;
};

struct SkinPresetValue
{
    juce::String kind, paramName, paramValue;
};

struct SkinPreset
{
    juce::String presetName, displayName, paramEditorType;
    juce::Array<SkinPresetValue> values;
};

/** One skin of a manifest (or the single skin made up from an "application" document). */
struct SkinDescription
{
    bool isDefault = false;
    bool fromManifest = true;
    juce::String name, description, version, relativeRootPath, preview;
    std::vector<SkinParameter> parameters;
    std::vector<SkinPreset> presets;
};

/** The keyword and script parameter values of a skin, copied in and out of a source. */
struct SkinParameterValues
{
    juce::StringPairArray keywords { true };
    juce::StringPairArray scripts { true };
};

/** The skin engine's only road to a skin's content: the manifest with its skins, the pages,
    style sheets, scripts, images and drawables. This base owns the skin list, the current skin,
    its parameter values and the substitution that applies them to every text it hands out
    (in names ending "xml" every "+" is first written "%2B", then each keyword is replaced by
    its value). Concrete sources only read raw files, images, drawables and streams.

    Every substitution is one pass from the front of the text, so its time grows with the
    text's length alone; a value put in is not searched again.

    A skin is outside input: a source reads only the skin's own files. Names that are absolute,
    that climb with "..", or that reach outside the skin through a symbolic link are refused
    with a console message, and there is no fallback to other places on disk.

    Owned by its creator; message thread only, no locks. */
class SkinSource
{
public:
    /** Where skin problems go: severity 3 a warning, 4 an error. */
    using Console = std::function<void (int severity, const juce::String& line)>;

    SkinSource (const juce::String& path, int skinIndex);
    virtual ~SkinSource();

    virtual juce::String getIdentifier() const;
    virtual void setManifestFile (const juce::String& manifestPath);
    virtual void getFileList (juce::StringArray& list) const = 0;
    virtual juce::String getApplicationText();
    /** The file named by the URL with each query parameter name replaced by its value
        ("%eval(...)%" values evaluated first), then the keywords. The places of the names are
        kept per file and set of names until clearCaches. */
    virtual juce::String getFileTextWithParameters (const juce::URL& url);
    virtual juce::String getFileText (const juce::String& fileName);
    virtual juce::Image getImage (const juce::String& name, int skinIndex = -1);
    virtual std::unique_ptr<juce::Drawable> getDrawable (const juce::String& name);
    virtual bool isEmbedded() const { return embedded; }
    virtual int getNumSkins() const { return (int) skins.size(); }
    virtual const SkinDescription* getSkin (int index) const;
    virtual int getDefaultSkinIndex() const;
    virtual bool selectSkin (int index);
    virtual int getCurrentSkinIndex() const { return currentSkin; }
    virtual juce::String getPath() const { return path; }
    virtual SkinPreset getPreset (int skinIndex, const juce::String& presetName) const;
    virtual void applyPreset (const juce::String& presetName);
    virtual juce::String getParameterDefaultValue (const juce::String& paramName) const;
    virtual SkinParameterValues getParameterValues() const;
    virtual void setParameterValues (const SkinParameterValues& values);
    virtual bool hasParameter (const juce::String& name) const;
    virtual juce::String getParameterValue (const juce::String& name) const;
    virtual void setScriptParameter (const juce::String& name, const juce::String& value);
    virtual juce::String getKeyword (const juce::String& name) const;
    virtual void setKeyword (const juce::String& name, const juce::String& value);
    virtual void setKeywords (const juce::StringPairArray& map);
    virtual juce::StringPairArray getKeywords() const { return keywords; }
    /** With escapePlus every "+" is first written "%2B"; then, in one pass from the front, each
        keyword found (case-sensitive; where two start at one place, the one set first) is
        replaced by its value, and the scan goes on after the inserted value. Empty with a
        console error when the result would be larger than maxSubstitutedBytes. */
    virtual juce::String applyKeywords (const juce::String& text, bool escapePlus) const;
    virtual void clearParameterValues();
    virtual bool copySkinFiles (int skinIndex, const juce::File& destinationFolder);

    virtual juce::String readFile (const juce::String& path) = 0;
    virtual juce::Image loadImage (const juce::String& path) = 0;
    virtual std::unique_ptr<juce::Drawable> loadDrawable (const juce::String& path) = 0;
    virtual std::unique_ptr<juce::InputStream> createInputStream (const juce::String& path) = 0;
    virtual void releaseCachedResources() {}

    void initFromPath();
    bool readManifest (const juce::String& manifestPath);
    void clearCaches();

    /** Replaces where console lines go (by default the JUCE logger). */
    void setConsole (Console newConsole);
    void report (int severity, const juce::String& line) const;

    /** False for names a skin may not use: absolute ("/x", "\\x", "C:..."), or with a ".."
        component. Empty names pass (they name nothing). */
    static bool isSafeRelativeName (const juce::String& name);

    /** Files larger than this are not read as skin text or images. */
    static constexpr juce::int64 maxTextBytes = 16 * 1024 * 1024;
    /** A text that substitution would make larger than this is refused whole. */
    static constexpr size_t maxSubstitutedBytes = 64 * 1024 * 1024;
    /** Keywords and template parameter names longer than this (in UTF-8 bytes) are never
        found in a text: finding names costs, at each place of the text, up to the length of
        the longest one. */
    static constexpr size_t maxNameBytes = 256;
    /** A skin's parameters, and a preset's values, past this many are left out (with a
        console warning): each one set is looked for among those already set. */
    static constexpr int maxParameters = 1024;
    /** Longer "%eval(...)%" expressions are not run: the interpreter descends one call level
        per nested bracket or operator, so a long one could overflow the stack. */
    static constexpr int maxEvalLength = 256;

    /** The text of an "%eval(...)%" value: the result of the expression in a fresh JavaScript
        interpreter, empty on a script error or when the expression is longer than
        maxEvalLength; any other value as it is. */
    static juce::String evaluateParameterValue (const juce::String& value);

    /** Text from a file's bytes: byte-order marks honoured, and every byte that does not
        belong to a well-formed UTF-8 (or UTF-16) character, NUL included, read as U+FFFD, so
        nothing downstream meets a broken sequence. */
    static juce::String textFromBytes (const void* data, size_t size);

    /** A skin-relative URL split as juce::URL splits it (the part after '#' dropped, query
        parameters separated at '&' and '=', '+' read as a space, "%xx" decoded), in one pass
        over the text: juce::URL's own parsing takes time that grows with the square of the
        number of escapes, and skin texts may be megabytes long. */
    struct SkinUrl
    {
        juce::String file;
        juce::StringArray names, values;
    };
    static SkinUrl splitUrl (const juce::String& urlText);

    /** getFileTextWithParameters for the URL as it is written in a page, split by splitUrl. */
    juce::String getFileTextWithParameters (const juce::String& urlText);

    /** Replaces each query parameter name of the URL by its value in the text, in one pass
        from the front: where names overlap, the earlier one, then the longer one, wins. */
    juce::String textWithQueryParameters (const juce::String& text, const SkinUrl& url) const;

protected:
    /** The drawable of a file's bytes: when the text (after the query parameters and the
        keywords) is an SVG document, drawn from it with the "slice-map" of its "tarnweld-data"
        child as a property; otherwise an image file's picture; null when it is neither.
        A text that looks like XML but is refused by the guarded reader is reported. */
    std::unique_ptr<juce::Drawable> drawableFromBytes (const void* data, size_t size, const juce::String& name,
                                                       bool escapePlus) const;

    /** The image kept under this name, or else the one `load` makes (kept when it is valid).
        Kept under the whole name, never a hash of it, so two names never share a picture. */
    juce::Image cachedImage (const juce::String& key, const std::function<juce::Image()>& load);
    /** Lets go of the kept images that nobody else holds. */
    void releaseUnheldImages();

    juce::String path;
    bool embedded = true;
    std::vector<SkinDescription> skins;
    int currentSkin = -1;
    juce::String rootPath;
    juce::StringPairArray keywords { true };
    juce::StringPairArray scripts { true };

private:
    struct Occurrence
    {
        size_t position; // in bytes of the text's UTF-8 form
        int nameIndex;
    };

    void loadParameterDefaults();
    void readSkinElement (const juce::XmlElement& element, const juce::String& callerRootPath);
    juce::String textWithParameters (const juce::String& fileName, const juce::StringArray& names,
                                     const juce::StringArray& rawValues);
    const std::vector<Occurrence>& findOccurrences (const juce::String& fileName, const juce::String& text,
                                                    const juce::StringArray& names);
    juce::String substituted (const juce::String& text, const std::vector<Occurrence>& hits,
                              const juce::StringArray& names, const juce::StringArray& values) const;

    // Keyed by the file name and the parameter names together, in full: a second inclusion
    // of a file with other names finds its own positions.
    std::map<juce::String, std::vector<Occurrence>> occurrenceCache;
    std::map<juce::String, juce::Image> images;
    Console console;
};

} // namespace sorvane
