#include "skin/core/SkinSource.h"

#include "foundation/core/GuardedXml.h"
#include "skin/core/TemplatedText.h"

#include <algorithm>

namespace sorvane
{
namespace
{
juce::String childText (const juce::XmlElement& parent, const char* name)
{
    if (auto* child = parent.getChildByName (name))
        return child->getAllSubText();
    return {};
}

bool endsWithXml (const juce::String& name) { return name.endsWith ("xml"); }

SkinParameter readParameter (const juce::XmlElement& e)
{
    SkinParameter p;
    p.kind = e.getTagName();
    p.displayName = e.getStringAttribute ("displayName");
    p.paramName = e.getStringAttribute ("paramName");
    p.defaultParamValue = e.getStringAttribute ("defaultParamValue");
    p.paramEditorType = e.getStringAttribute ("paramEditorType");
    p.savable = e.getBoolAttribute ("savable", false);
    p.visible = e.getBoolAttribute ("visible", true);
    return p;
}

SkinPreset readPreset (const juce::XmlElement& e)
{
    SkinPreset preset;
    preset.presetName = e.getStringAttribute ("presetName");
    preset.displayName = e.getStringAttribute ("displayName");
    preset.paramEditorType = e.getStringAttribute ("paramEditorType");
    for (auto* v : e.getChildIterator())
        if (v->hasTagName ("keyword") || v->hasTagName ("script"))
            preset.values.add ({ v->getTagName(), v->getStringAttribute ("paramName"), v->getStringAttribute ("paramValue") });
    return preset;
}
} // namespace

SkinSource::SkinSource (const juce::String& p, int skinIndex) : path (p), currentSkin (skinIndex) {}

SkinSource::~SkinSource() = default;

void SkinSource::setConsole (Console newConsole) { console = std::move (newConsole); }

void SkinSource::report (int severity, const juce::String& line) const
{
    if (console)
        console (severity, line);
    else
        juce::Logger::writeToLog (line);
}

bool SkinSource::isSafeRelativeName (const juce::String& name)
{
    if (name.startsWithChar ('/') || name.startsWithChar ('\\') || name.startsWithChar ('~'))
        return false;
    // A drive letter or any scheme ("C:", "file:") names a place outside the skin.
    if (name.containsChar (':'))
        return false;
    juce::StringArray parts;
    parts.addTokens (name.upToFirstOccurrenceOf ("?", false, false), "/\\", {});
    return ! parts.contains ("..");
}

juce::String SkinSource::getIdentifier() const
{
    auto id = path + rootPath + "_" + juce::String (currentSkin);
    for (auto c : { '@', ':', '\\', '/' })
        id = id.replaceCharacter ((juce::juce_wchar) c, '-');
    return id.trimCharactersAtStart ("-");
}

void SkinSource::setManifestFile (const juce::String&) {}

juce::String SkinSource::getApplicationText()
{
    if (currentSkin == -1)
        currentSkin = getDefaultSkinIndex();
    return getFileText ("application.xml");
}

juce::String SkinSource::getFileText (const juce::String& fileName)
{
    return applyKeywords (readFile (rootPath + fileName), endsWithXml (fileName));
}

juce::String SkinSource::applyKeywords (const juce::String& text, bool escapePlus) const
{
    auto result = escapePlus ? text.replace ("+", "%2B") : text;
    const auto& keys = keywords.getAllKeys();
    const auto& values = keywords.getAllValues();
    for (int i = 0; i < keys.size(); ++i)
        if (keys[i].isNotEmpty())
            result = result.replace (keys[i], values[i]);
    return result;
}

juce::String SkinSource::evaluateParameterValue (const juce::String& value)
{
    if (! value.startsWith ("%eval(") || value.lastIndexOf (")%") < 6)
        return value;
    const auto expression = value.substring (6, value.lastIndexOf (")%"));
    if (expression.isEmpty())
        return value;
    juce::JavascriptEngine engine;
    // A skin's expression must not hold the message thread: a loop that never ends is stopped.
    engine.maximumExecutionTime = juce::RelativeTime::seconds (2.0);
    juce::Result result = juce::Result::ok();
    const auto answer = engine.evaluate (expression, &result);
    return result.wasOk() ? answer.toString() : juce::String();
}

const std::vector<SkinSource::Occurrence>& SkinSource::findOccurrences (const juce::String& fileName,
                                                                        const juce::String& text,
                                                                        const juce::StringArray& names)
{
    const auto key = fileName + "\n" + names.joinIntoString ("\n");
    if (auto found = occurrenceCache.find (key); found != occurrenceCache.end())
        return found->second;

    std::vector<Occurrence> hits;
    for (int n = 0; n < names.size(); ++n)
    {
        if (names[n].isEmpty())
            continue;
        for (int at = text.indexOf (names[n]); at >= 0; at = text.indexOf (at + names[n].length(), names[n]))
            hits.push_back ({ at, n });
    }
    // Earlier first; at one position the longer name wins. A hit that overlaps an accepted one
    // is dropped, so one stretch of text is replaced at most once.
    std::sort (hits.begin(), hits.end(), [&] (const Occurrence& a, const Occurrence& b) {
        if (a.position != b.position)
            return a.position < b.position;
        return names[a.nameIndex].length() > names[b.nameIndex].length();
    });
    std::vector<Occurrence> accepted;
    int end = 0;
    for (const auto& hit : hits)
        if (hit.position >= end)
        {
            accepted.push_back (hit);
            end = hit.position + names[hit.nameIndex].length();
        }
    return occurrenceCache.emplace (key, std::move (accepted)).first->second;
}

juce::String SkinSource::getFileTextWithParameters (const juce::URL& url)
{
    const auto fileName = url.toString (false);
    const auto text = getFileText (fileName);
    const auto names = url.getParameterNames();
    const auto rawValues = url.getParameterValues();

    juce::StringArray values;
    for (const auto& v : rawValues)
        values.add (evaluateParameterValue (v));

    juce::String result;
    auto t = text.getCharPointer();
    int copied = 0;
    for (const auto& hit : findOccurrences (fileName, text, names))
    {
        result += juce::String (t + copied, t + hit.position);
        result += values[hit.nameIndex];
        copied = hit.position + names[hit.nameIndex].length();
    }
    result += juce::String (t + copied);
    return applyKeywords (result, endsWithXml (fileName));
}

juce::String SkinSource::textWithQueryParameters (const juce::String& text, const juce::URL& url) const
{
    auto result = text;
    const auto names = url.getParameterNames();
    const auto values = url.getParameterValues();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].isNotEmpty())
            result = result.replace (names[i], values[i]);
    return result;
}

std::unique_ptr<juce::Drawable> SkinSource::drawableFromSvgText (const juce::String& text)
{
    if (! text.trimStart().startsWithChar ('<'))
        return nullptr;
    auto read = core::GuardedXml::parse (text);
    if (read.root == nullptr || ! read.root->hasTagName ("svg"))
        return nullptr;
    auto drawable = juce::Drawable::createFromSVG (*read.root);
    if (drawable != nullptr)
        if (auto* data = read.root->getChildByName ("tarnweld-data"))
            drawable->getProperties().set ("slice-map", data->getStringAttribute ("slice-map"));
    return drawable;
}

juce::Image SkinSource::getImage (const juce::String& name, int skinIndex)
{
    if (name.isEmpty() || isTemplated (name))
        return {};
    const auto root = (skinIndex >= 0 && skinIndex < getNumSkins()) ? skins[(size_t) skinIndex].relativeRootPath : rootPath;
    // No second try as a path on disk: a skin reads only its own files.
    return loadImage (root + name);
}

std::unique_ptr<juce::Drawable> SkinSource::getDrawable (const juce::String& name)
{
    return loadDrawable (rootPath + name);
}

const SkinDescription* SkinSource::getSkin (int index) const
{
    return (index >= 0 && index < getNumSkins()) ? &skins[(size_t) index] : nullptr;
}

int SkinSource::getDefaultSkinIndex() const
{
    for (size_t i = 0; i < skins.size(); ++i)
        if (skins[i].isDefault)
            return (int) i;
    return -1;
}

bool SkinSource::selectSkin (int index)
{
    const auto old = currentSkin;
    if (index >= 0 && index < getNumSkins())
        currentSkin = index;
    else if (index == -1)
        currentSkin = getDefaultSkinIndex();
    const auto* skin = getSkin (currentSkin);
    rootPath = skin != nullptr ? skin->relativeRootPath : juce::String();
    if (currentSkin != old && ! (old == 0 && currentSkin == -1))
    {
        clearParameterValues();
        loadParameterDefaults();
    }
    return skin != nullptr;
}

SkinPreset SkinSource::getPreset (int skinIndex, const juce::String& presetName) const
{
    if (const auto* skin = getSkin (skinIndex))
        for (const auto& preset : skin->presets)
            if (preset.presetName == presetName)
                return preset;
    return {};
}

void SkinSource::applyPreset (const juce::String& presetName)
{
    for (const auto& value : getPreset (currentSkin, presetName).values)
        setKeyword (value.paramName, value.paramValue);
}

juce::String SkinSource::getParameterDefaultValue (const juce::String& paramName) const
{
    if (const auto* skin = getSkin (currentSkin))
        for (const auto& p : skin->parameters)
            if (p.paramName == paramName)
                return p.defaultParamValue;
    return {};
}

SkinParameterValues SkinSource::getParameterValues() const { return { keywords, scripts }; }

void SkinSource::setParameterValues (const SkinParameterValues& values)
{
    keywords = values.keywords;
    scripts = values.scripts;
}

bool SkinSource::hasParameter (const juce::String& name) const
{
    return keywords.containsKey (name) || scripts.containsKey (name);
}

juce::String SkinSource::getParameterValue (const juce::String& name) const
{
    if (keywords.containsKey (name))
        return keywords[name];
    return scripts[name];
}

void SkinSource::setScriptParameter (const juce::String& name, const juce::String& value) { scripts.set (name, value); }
juce::String SkinSource::getKeyword (const juce::String& name) const { return keywords[name]; }
void SkinSource::setKeyword (const juce::String& name, const juce::String& value) { keywords.set (name, value); }

void SkinSource::setKeywords (const juce::StringPairArray& map)
{
    keywords.clear();
    keywords.addArray (map);
}

void SkinSource::clearParameterValues()
{
    keywords.clear();
    scripts.clear();
}

void SkinSource::loadParameterDefaults()
{
    const auto* skin = getSkin (currentSkin);
    if (skin == nullptr)
        return;
    clearParameterValues();
    for (const auto& p : skin->parameters)
    {
        if (p.kind == "keyword")
            keywords.set (p.paramName, p.defaultParamValue);
        else if (p.kind == "script")
            scripts.set (p.paramName, p.defaultParamValue);
    }
}

void SkinSource::clearCaches()
{
    occurrenceCache.clear();
    releaseCachedResources();
}

void SkinSource::initFromPath()
{
    auto last = path.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
    if (last.containsChar ('.'))
        readManifest (path);
    else
        readManifest (path.isEmpty() ? juce::String ("manifest.xml") : path + "/manifest.xml");
}

void SkinSource::readSkinElement (const juce::XmlElement& e, const juce::String& callerRootPath)
{
    SkinDescription skin;
    skin.isDefault = e.getBoolAttribute ("default", false);
    skin.fromManifest = true;
    skin.name = childText (e, "name");
    skin.description = childText (e, "description");
    skin.version = childText (e, "version");
    skin.relativeRootPath = callerRootPath.isNotEmpty() ? callerRootPath : childText (e, "relativeRootPath");
    skin.preview = childText (e, "preview");
    if (auto* params = e.getChildByName ("parameters"))
        for (auto* p : params->getChildIterator())
        {
            if (p->hasTagName ("keyword") || p->hasTagName ("script"))
                skin.parameters.push_back (readParameter (*p));
            else if (p->hasTagName ("preset"))
                skin.presets.push_back (readPreset (*p));
        }
    skins.push_back (std::move (skin));
}

bool SkinSource::readManifest (const juce::String& manifestPath)
{
    setManifestFile (manifestPath);
    const auto text = getFileText (manifestPath);
    if (text.isEmpty())
        return false;

    skins.clear();
    auto read = core::GuardedXml::parse (text);
    bool result = false;
    if (read.root == nullptr)
    {
        report (4, "Skin root, " + manifestPath + ": " + read.refusal);
    }
    else if (read.root->hasTagName ("manifest"))
    {
        result = true;
        if (read.root->getBoolAttribute ("hasMultipleSkins", false))
        {
            for (auto* s : read.root->getChildWithTagNameIterator ("skin"))
            {
                const auto relative = childText (*s, "relativeRootPath");
                auto skinManifest = childText (*s, "manifestPath");
                if (skinManifest.isEmpty())
                    skinManifest = relative + "/manifest.xml";
                auto skinRead = core::GuardedXml::parse (getFileText (skinManifest));
                if (skinRead.root != nullptr)
                    readSkinElement (*skinRead.root, relative);
            }
        }
        else
        {
            readSkinElement (*read.root, {});
        }
    }
    else if (read.root->hasTagName ("application"))
    {
        SkinDescription skin;
        skin.isDefault = true;
        skin.fromManifest = false;
        skin.name = "Default";
        skins.push_back (std::move (skin));
        result = true;
    }
    loadParameterDefaults();
    return result;
}

bool SkinSource::copySkinFiles (int skinIndex, const juce::File& destinationFolder)
{
    const auto* skin = getSkin (skinIndex);
    if (skin == nullptr)
        return false;
    const auto prefix = skin->relativeRootPath.replaceCharacter ('\\', '/');
    juce::StringArray files;
    getFileList (files);
    for (const auto& listed : files)
    {
        const auto name = listed.upToFirstOccurrenceOf ("?", false, false).replaceCharacter ('\\', '/');
        if (! name.startsWith (prefix))
            continue;
        auto input = createInputStream (name);
        if (input == nullptr)
            return false;
        const auto relative = name.fromFirstOccurrenceOf (prefix, false, false);
        const auto target = destinationFolder.getChildFile (relative);
        if (! isSafeRelativeName (relative) || ! target.isAChildOf (destinationFolder))
        {
            report (4, "Skin file refused: " + name + " would be written outside " + destinationFolder.getFullPathName());
            return false;
        }
        target.getParentDirectory().createDirectory();
        juce::FileOutputStream output (target, 32768);
        if (! output.openedOk() || ! output.setPosition (0) || output.truncate().failed())
            return false;
        for (;;)
        {
            const auto copied = output.writeFromInputStream (*input, 240000);
            if (copied <= 0)
                break;
        }
        output.flush();
        if (output.getStatus().failed())
            return false;
    }
    return true;
}

} // namespace sorvane
