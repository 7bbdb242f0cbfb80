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

    /** The text of an "%eval(...)%" value: the result of the expression in a fresh JavaScript
        interpreter, empty on a script error; any other value as it is. */
    static juce::String evaluateParameterValue (const juce::String& value);

    /** The drawable of an SVG text, with the "slice-map" of its "tarnweld-data" child as a
        property; null when the text is not an SVG document (read through the guarded reader). */
    static std::unique_ptr<juce::Drawable> drawableFromSvgText (const juce::String& text);

    /** Replaces each query parameter name of the URL by its value in the text, in order. */
    juce::String textWithQueryParameters (const juce::String& text, const juce::URL& url) const;

protected:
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
        int position;
        int nameIndex;
    };

    void loadParameterDefaults();
    void readSkinElement (const juce::XmlElement& element, const juce::String& callerRootPath);
    const std::vector<Occurrence>& findOccurrences (const juce::String& fileName, const juce::String& text,
                                                    const juce::StringArray& names);

    // Keyed by the file name and the parameter names together, in full: a second inclusion
    // of a file with other names finds its own positions.
    std::map<juce::String, std::vector<Occurrence>> occurrenceCache;
    Console console;
};

} // namespace sorvane
