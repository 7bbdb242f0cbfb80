/*
 * Decides which skin source is in use, built-in or opened from a path, and serves names, images,
 * drawables and texts from it. Selecting a source runs through makeCurrent, which saves the old
 * source's parameter values, swaps the source, empties the drawable cache and loads the new one's
 * stored values. Callers see one index range, built-in skins first and user skins after them. The
 * layout manager loads the pages and keeps its own pointer to the source, so it is told to forget
 * a source before that source is deleted. Parameter rows report back through
 * changeListenerCallback.
 */
#include "skin/core/SkinManager.h"

#include "foundation/core/GuardedXml.h"
#include "foundation/platform/SafeImageLoading.h"
#include "skin/core/InternalSettings.h"
#include "skin/core/LayoutProperties.h"
#include "skin/core/LookAndFeelCache.h"
#include "skin/core/ScriptText.h"
#include "skin/core/SkinParameterEditors.h"
#include "skin/core/SkinSource.h"
#include "skin/core/SkinSourceFile.h"

namespace sorvane
{
namespace
{
std::unique_ptr<juce::XmlElement> propertiesAsXml (const juce::StringPairArray& map, const juce::String& tag)
{
    // Key case is ignored here and in propertiesFromXml, so of two names that differ only in case,
    // the later value replaces the earlier.
    juce::PropertySet set (true);
    for (int i = 0; i < map.size(); ++i)
        set.setValue (map.getAllKeys()[i], map.getAllValues()[i]);
    return set.createXml (tag);
}

// A text that does not parse gives an empty map, the same as a set without values.
juce::StringPairArray propertiesFromXml (const juce::String& xmlText)
{
    juce::StringPairArray map (true);
    // Stored in the settings file, which is outside the program.
    if (auto xml = core::GuardedXml::parse (xmlText).root)
    {
        juce::PropertySet set (true);
        set.restoreFromXml (*xml);
        const auto& all = set.getAllProperties();
        for (int i = 0; i < all.size(); ++i)
            map.set (all.getAllKeys()[i], all.getAllValues()[i]);
    }
    return map;
}

// Source identifiers come from paths, which may hold spaces or begin with a digit: as an
// element name such a text would make a document that does not read back, and the values
// would be lost. The name is not read back; the values are found by the identifier.
juce::String elementNameFor (const juce::String& id)
{
    // "01 Dark" first becomes "01_Dark" and then, because a digit may not come first, "_01_Dark".
    juce::String name;
    for (auto c : id)
        name << (c < 128 && (juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == '.')
                     ? juce::String::charToString (c)
                     : juce::String ("_"));
    if (name.isEmpty() || ! (juce::CharacterFunctions::isLetter (name[0]) || name[0] == '_'))
        name = "_" + name;
    return name;
}

// Accepts a dotted path of names such as panel.setMode. scriptParameterCall puts the name into
// script source without quotes, so brackets, spaces and operators must not get through.
bool isScriptIdentifier (const juce::String& name)
{
    if (name.isEmpty())
        return false;
    bool startOfPart = true;
    for (auto c : name)
    {
        if (c == '.')
        {
            // An empty part is refused: in "a..b" the second point arrives while startOfPart is
            // still true, and so does a leading point.
            if (startOfPart)
                return false;
            startOfPart = true;
            continue;
        }
        const bool letter = juce::CharacterFunctions::isLetter (c) || c == '_' || c == '$';
        // A digit passes only after the first character of a part: "v2" is accepted, "2v" is not.
        if (! letter && ! (juce::CharacterFunctions::isDigit (c) && ! startOfPart))
            return false;
        startOfPart = false;
    }
    // Still at the start of a part after a trailing point, so "panel." is refused.
    return ! startOfPart;
}

// Decides whether a value may stand in a script call without quotes. "-12.5" passes with three
// digits and one point; "1.2.3", "1e3", "+5" and a lone "-" fail and are sent as quoted text.
bool isPlainNumber (const juce::String& text)
{
    auto t = text.getCharPointer();
    if (*t == '-')
        ++t;
    int digits = 0, points = 0;
    for (; ! t.isEmpty(); ++t)
    {
        if (juce::CharacterFunctions::isDigit (*t))
            ++digits;
        else if (*t == '.' && points++ == 0)
            continue;
        else
            return false;
    }
    return digits > 0;
}
} // namespace

//==============================================================================
SkinManager::SkinManager() : LayoutManagerListener (false)
{
    // Never makes the layout manager: that one may be what is asking for this manager.
    if (auto* layout = LayoutManager::getInstanceWithoutCreating())
        internalSettings = &layout->getInternalSettings();
}

SkinManager::~SkinManager()
{
    // The stored pointer is only compared until it proves to be the live instance, because the
    // layout manager may already be gone.
    if (listenedTo != nullptr && LayoutManager::getInstanceWithoutCreating() == listenedTo)
        listenedTo->removeListener (this);
    // The rows belong to the panel that shows them, so some may be deleted already and read as
    // null here.
    for (auto& row : editorRows)
        if (auto* broadcaster = dynamic_cast<juce::ChangeBroadcaster*> (row.getComponent()))
            broadcaster->removeChangeListener (this);
    dropOwnedSource();
    currentSource = nullptr;
    if (auto* layout = LayoutManager::getInstanceWithoutCreating())
        layout->forgetSkinSource (builtInSource.get());
    builtInSource.reset();
    clearDrawableCache();
}

// Registers on first use instead of in the constructor, and again when the layout manager has been
// replaced by a new instance.
LayoutManager& SkinManager::layoutManager()
{
    auto& layout = LayoutManager::getInstance();
    if (listenedTo != &layout)
    {
        // First among the listeners: script parameters are applied before anyone else hears
        // that the page is there.
        layout.addListener (this, true);
        listenedTo = &layout;
    }
    return layout;
}

void SkinManager::setBuiltInSource (std::unique_ptr<SkinSource> source)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (currentSource == builtInSource.get())
    {
        currentSource = nullptr;
        currentSkin = -1;
    }
    // The layout manager lets go of the old source before the assignment below deletes it. If the
    // old one was in use, no skin is selected afterwards until a further call selects one.
    if (auto* layout = LayoutManager::getInstanceWithoutCreating())
        layout->forgetSkinSource (builtInSource.get());
    builtInSource = std::move (source);
}

//==============================================================================
void SkinManager::setSkin (const juce::String& path, int skinIndex)
{
    // An empty path selects the built-in source. Any other path opens a new source object, so
    // makeCurrent sees a change even when the same path is given twice.
    if (path.isEmpty())
        setSkinSource (builtInSource.get(), skinIndex);
    else
        setSkinSource (std::make_unique<SkinSourceFile> (path, skinIndex), skinIndex);
}

void SkinManager::setSkinSource (std::unique_ptr<SkinSource> source, int skinIndex)
{
    if (source == nullptr)
        return;
    // Read before the call, because the evaluation order of arguments is not fixed and the move
    // could empty source first.
    auto* raw = source.get();
    makeCurrent (raw, std::move (source), skinIndex);
}

bool SkinManager::setSkinSource (SkinSource* source, int skinIndex)
{
    // Only a source this manager already holds is taken by plain pointer, because nothing here
    // would own or delete another one.
    if (source == nullptr || (source != builtInSource.get() && source != currentSource))
        return false;
    makeCurrent (source, nullptr, skinIndex);
    return true;
}

// A null owned means that source is the built-in or the current one. The same source with the same
// index does nothing. When -1 has been resolved to, say, 2, the stored index is 2, so asking for
// -1 again runs the whole switch once more.
void SkinManager::makeCurrent (SkinSource* source, std::unique_ptr<SkinSource> owned, int skinIndex)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (source == currentSource && skinIndex == currentSkin)
        return;

    // Must come before the swap: it reads the values from currentSource and stores them under that
    // source's identifier.
    saveParameterValues();
    // An owned source is kept when only the skin index within it changes; dropping it then would
    // delete the very object that source points to.
    if (owned != nullptr || source == builtInSource.get())
        dropOwnedSource();
    if (owned != nullptr)
        ownedSource = std::move (owned);
    currentSource = source;
    // Cached drawables are found by name alone, so an entry from the old source would answer for
    // the same name in the new one.
    clearDrawableCache();
    currentSource->selectSkin (skinIndex);
    // -1 asks for the source's default skin: the manager keeps the one chosen, so the
    // editors and the numbering know which skin is in use.
    currentSkin = skinIndex == -1 ? currentSource->getCurrentSkinIndex() : skinIndex;
    loadParameterValues();
}

void SkinManager::dropOwnedSource()
{
    if (ownedSource == nullptr)
        return;
    // The layout manager may still point at the page's source; it must not outlive it there.
    if (auto* layout = LayoutManager::getInstanceWithoutCreating())
        layout->forgetSkinSource (ownedSource.get());
    // Cleared before the delete, so no later call follows a pointer to a deleted source.
    if (currentSource == ownedSource.get())
        currentSource = nullptr;
    ownedSource.reset();
}

bool SkinManager::reloadCurrentSkin()
{
    if (currentSource == nullptr)
        return false;
    // Loads the page again from the source already in use; an answer of 0 from loadPage counts as
    // success.
    return layoutManager().loadPage (currentSource, currentSkin, true, true, true, nullptr) == 0;
}

void SkinManager::unloadSkin()
{
    JUCE_ASSERT_MESSAGE_THREAD
    saveParameterValues();
    // The values had to be saved while the source was still there to be asked. A built-in source
    // is only deselected here, not deleted, and can be selected again.
    dropOwnedSource();
    currentSource = nullptr;
    currentSkin = -1;
    clearDrawableCache();
}

//==============================================================================
void SkinManager::saveParameterValues()
{
    if (currentSource == nullptr || internalSettings == nullptr)
        return;

    const auto id = currentSource->getIdentifier();
    const auto tag = elementNameFor (id);
    const auto values = currentSource->getParameterValues();

    // Two levels of XML: each map becomes a one-line document, held as text in the outer set under
    // "keyword" or "script". loadParameterValues unpacks the same two levels, so the two methods
    // must change together.
    juce::PropertySet both;
    both.setValue ("keyword", propertiesAsXml (values.keywords, tag)->toString (juce::XmlElement::TextFormat().singleLine()));
    both.setValue ("script", propertiesAsXml (values.scripts, tag)->toString (juce::XmlElement::TextFormat().singleLine()));

    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 60;
    internalSettings->setValue (id, both.createXml (tag)->toString (format));
}

void SkinManager::loadParameterValues()
{
    if (currentSource == nullptr || internalSettings == nullptr)
        return;
    auto stored = internalSettings->getXmlValue (currentSource->getIdentifier());
    // With nothing stored, as for a skin used for the first time, the source keeps the values it
    // has.
    if (stored == nullptr)
        return;

    juce::PropertySet both;
    both.restoreFromXml (*stored);

    SkinParameterValues values;
    if (both.containsKey ("keyword"))
        values.keywords = propertiesFromXml (both.getValue ("keyword"));
    if (both.containsKey ("script"))
    {
        values.scripts = propertiesFromXml (both.getValue ("script"));
        // These calls go out at once; pageLoaded repeats them when a page has been loaded, since
        // selecting a skin gets here before its loadPage.
        for (int i = 0; i < values.scripts.size(); ++i)
            applyScriptParameter (values.scripts.getAllKeys()[i], values.scripts.getAllValues()[i]);
    }
    currentSource->setParameterValues (values);
}

// Builds the call text, or returns an empty one when the name is not a script identifier. For the
// name setGlow, the value true gives setGlow(true), 12.5 gives setGlow(12.5) and it's gives
// setGlow('it\'s').
juce::String SkinManager::scriptParameterCall (const juce::String& name, const juce::String& value)
{
    if (! isScriptIdentifier (name))
        return {};
    const bool literal = value == "true" || value == "false" || isPlainNumber (value);
    return name + "(" + (literal ? value : "'" + escapeScriptText (value) + "'") + ")";
}

void SkinManager::applyScriptParameter (const juce::String& name, const juce::String& value)
{
    auto& layout = layoutManager();
    const auto call = scriptParameterCall (name, value);
    if (call.isEmpty())
    {
        layout.report ("Skin parameter is not a script name: " + name, LayoutManager::warningSeverity);
        return;
    }
    layout.evaluateScript (call, scriptSourceName, 0);
}

void SkinManager::pageLoaded (LayoutManager&)
{
    if (currentSource == nullptr)
        return;
    // The loop walks a copy, so a script call that changes the source's values does not disturb
    // it.
    const auto scripts = currentSource->getParameterValues().scripts;
    for (int i = 0; i < scripts.size(); ++i)
        applyScriptParameter (scripts.getAllKeys()[i], scripts.getAllValues()[i]);
}

//==============================================================================
int SkinManager::numBuiltInSkins() const { return builtInSource != nullptr ? builtInSource->getNumSkins() : 0; }

// Null stands for no user skins, whether the settings are absent or not valid; callers test for it
// before counting.
const juce::StringArray* SkinManager::userSkins() const
{
    return internalSettings != nullptr && internalSettings->isValid() ? &internalSettings->getUserSkins() : nullptr;
}

int SkinManager::getNumSkins() const
{
    auto* users = userSkins();
    return numBuiltInSkins() + (users != nullptr ? users->size() : 0);
}

// With three built-in and two user skins, index 4 is user entry 1 and passes, while 5 would be
// entry 2 and fails. Negative indices fail the first test, as the built-in count is at least zero.
bool SkinManager::isUserSkinIndex (int globalIndex) const
{
    const auto n = numBuiltInSkins();
    auto* users = userSkins();
    return globalIndex >= n && users != nullptr && globalIndex - n < users->size();
}

// An entry in the user list stands for skin 0 of its path. Each call opens a new source that
// belongs to the caller, so asking for a name leaves the source in use alone.
std::unique_ptr<SkinSource> SkinManager::openUserSkin (int globalIndex) const
{
    if (! isUserSkinIndex (globalIndex))
        return nullptr;
    return std::make_unique<SkinSourceFile> ((*userSkins())[globalIndex - numBuiltInSkins()], 0);
}

bool SkinManager::loadUserSkin (std::unique_ptr<SkinSource> source, int skinIndex)
{
    // An unreadable folder has no skins: the skin in use stays.
    if (source == nullptr || source->getSkin (skinIndex) == nullptr)
        return false;
    auto& layout = layoutManager();
    auto* raw = source.get();
    // The old page goes while its source still exists, because setSkinSource deletes an owned
    // source that it replaces.
    layout.clearPage (true, true, true, false);
    setSkinSource (std::move (source), skinIndex);
    // Unlike the early false above, a false from here comes after the previous skin has been let
    // go.
    return layout.loadPage (raw, skinIndex, true, true, true, nullptr) == 0;
}

bool SkinManager::selectSkin (int globalIndex)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Asked from inside a page load (a listener hearing of it): a reload would refuse to
    // start and a load would pull the page out from under the one running, so nothing is
    // selected, and the answer says so.
    if (auto* layout = LayoutManager::getInstanceWithoutCreating();
        layout != nullptr && (layout->isLoading() || layout->isReloading()))
        return false;

    // User indices are tried first; what remains must lie within the built-in range.
    if (isUserSkinIndex (globalIndex))
        return loadUserSkin (openUserSkin (globalIndex), 0);

    if (builtInSource == nullptr || globalIndex < 0 || globalIndex >= numBuiltInSkins())
        return false;

    auto& layout = layoutManager();
    // The reload in place needs both managers on the built-in source, since this one can hold a
    // source whose page has not been loaded yet. The result is negated because reloadSkin answers
    // zero or false for success.
    if (currentSource == builtInSource.get() && layout.getSkinSource() == currentSource)
        return ! layout.reloadSkin (true, true, true, globalIndex, false);

    layout.clearPage (true, true, true, false);
    setSkinSource (builtInSource.get(), globalIndex);
    return layout.loadPage (builtInSource.get(), globalIndex, true, true, true, nullptr) == 0;
}

int SkinManager::getSelectedSkinIndex() const
{
    if (currentSource == nullptr)
        return -1;
    // Built-in skins come first in the common numbering, so the index within the source is already
    // the common one.
    if (currentSource == builtInSource.get())
        return currentSkin;
    auto* users = userSkins();
    // A user skin is recognised by its path: entry 1 behind three built-in skins gives 4. A source
    // opened from a path that is not in the list gives -1.
    const auto position = users != nullptr ? users->indexOf (currentSource->getPath()) : -1;
    return position >= 0 ? position + numBuiltInSkins() : -1;
}

juce::String SkinManager::getCurrentUserSkinPath() const
{
    return isUserSkinInUse() ? currentSource->getPath() : juce::String();
}

juce::String SkinManager::getSkinName (int globalIndex) const
{
    if (isUserSkinIndex (globalIndex))
    {
        // Not null, because openUserSkin repeats the index check that has just passed. The source
        // stays in a local until the name has been taken from its description.
        auto source = openUserSkin (globalIndex);
        const auto* skin = source->getSkin (0);
        return skin != nullptr ? skin->name : juce::String (invalidSkinName);
    }
    const auto* skin = builtInSource != nullptr && globalIndex >= 0 ? builtInSource->getSkin (globalIndex) : nullptr;
    return skin != nullptr ? skin->name : juce::String (invalidSkinName);
}

juce::String SkinManager::getSkinNameAt (const juce::String& path, int skinIndex) const
{
    const SkinDescription* skin = nullptr;
    // Declared outside the branch so that the opened source still exists when skin is read at the
    // end.
    std::unique_ptr<SkinSource> opened;
    if (path.isEmpty())
        skin = builtInSource != nullptr ? builtInSource->getSkin (skinIndex) : nullptr;
    else
    {
        opened = std::make_unique<SkinSourceFile> (path, skinIndex);
        skin = opened->getSkin (skinIndex);
    }
    return skin != nullptr ? skin->name : juce::String (invalidSkinName);
}

juce::String SkinManager::getSkinDescription (int globalIndex) const
{
    if (isUserSkinIndex (globalIndex))
    {
        auto source = openUserSkin (globalIndex);
        const auto* skin = source->getSkin (0);
        return skin != nullptr ? skin->description : juce::String (invalidSkinName);
    }
    const auto* skin = builtInSource != nullptr && globalIndex >= 0 ? builtInSource->getSkin (globalIndex) : nullptr;
    return skin != nullptr ? skin->description : juce::String();
}

juce::Image SkinManager::getSkinPreview (int globalIndex) const
{
    if (isUserSkinIndex (globalIndex))
    {
        const juce::File skinPath ((*userSkins())[globalIndex - numBuiltInSkins()]);
        const auto preview = skinPath.getParentDirectory().getChildFile ("preview.png");
        // The preview is read from disk without opening the skin, and a missing file gives a null
        // image.
        return preview.existsAsFile() ? core::loadCachedImage (preview) : juce::Image();
    }
    const auto* skin = builtInSource != nullptr && globalIndex >= 0 ? builtInSource->getSkin (globalIndex) : nullptr;
    // The preview name is looked up in the built-in source under the skin's own index, so that
    // skin need not be the current one.
    return skin != nullptr ? builtInSource->getImage (skin->preview, globalIndex) : juce::Image();
}

bool SkinManager::removeUserSkin (int globalIndex)
{
    if (! isUserSkinIndex (globalIndex))
        return false;
    // The settings exist here, since isUserSkinIndex fails without them. Only the list entry goes:
    // a skin in use stays loaded, and the user skins after the removed one move down by one index.
    internalSettings->removeUserSkinAt (globalIndex - numBuiltInSkins());
    return true;
}

bool SkinManager::installCurrentSkin (const juce::File& destinationFolder)
{
    if (currentSource == nullptr || currentSkin == -1)
        return false;
    // Copying comes first, so a failed copy adds nothing to the user list. Without settings the
    // files are still copied and the answer is true, but the skin gets no index.
    if (! currentSource->copySkinFiles (currentSkin, destinationFolder))
        return false;
    if (internalSettings != nullptr)
        internalSettings->addUserSkin (destinationFolder.getFullPathName());
    return true;
}

//==============================================================================
void SkinManager::clearDrawableCache()
{
    // Declared outside the locked block, so the drawables are released after the lock is free.
    // Holders still referenced elsewhere live on; only the cache's own references go.
    std::vector<CachedDrawable> old;
    {
        const juce::ScopedLock lock (drawableLock);
        old.swap (drawableCache);
    }
}

// Looks in the cache, then turns the icon name into its text and has the source load that. The
// lock is not held during loading; if two calls miss at once, both store an entry, and the search
// from the back finds the later one.
core::Ref<RefCountedDrawable> SkinManager::getDrawable (const juce::String& name)
{
    {
        // Keyed by the whole name: two names never share a drawable, even with equal hashes.
        const juce::ScopedLock lock (drawableLock);
        for (auto entry = drawableCache.rbegin(); entry != drawableCache.rend(); ++entry)
            if (entry->name == name)
                return entry->holder;
    }

    if (currentSource == nullptr || name.isEmpty())
        return nullptr;
    // The name is an icon name of the look-and-feel catalogue, not a file name. The result is
    // cached under that name, so a changed icon text shows only after the cache has been cleared.
    auto* catalogue = LookAndFeelCache::getInstanceWithoutCreating();
    const auto resolved = catalogue != nullptr ? catalogue->getIcon (name) : juce::String();
    if (resolved.isEmpty())
        return nullptr;
    auto drawable = currentSource->getDrawable (resolved);
    // Failures are not cached, so the next request for the name tries again.
    if (drawable == nullptr)
        return nullptr;

    core::Ref<RefCountedDrawable> holder (new RefCountedDrawable (std::move (drawable)));
    const juce::ScopedLock lock (drawableLock);
    drawableCache.push_back ({ name, holder });
    return holder;
}

juce::Image SkinManager::getImage (const juce::String& name) const
{
    if (currentSource == nullptr || name.isEmpty())
        return {};
    return currentSource->getImage (name, -1);
}

// Unlike getDrawable, passes the name straight to the source, without the icon lookup or the
// cache, and the caller owns the result.
std::unique_ptr<juce::Drawable> SkinManager::getSourceDrawable (const juce::String& name) const
{
    if (currentSource == nullptr || name.isEmpty())
        return nullptr;
    return currentSource->getDrawable (name);
}

bool SkinManager::isEmbeddedSkinInUse() const
{
    // Having no source at all counts as embedded.
    return currentSource == nullptr || currentSource->isEmbedded() || currentSource == builtInSource.get();
}

juce::String SkinManager::getFileText (const juce::String& name) const
{
    if (currentSource == nullptr)
        return {};
    // An empty name asks for the application text instead of a named file.
    return name.isEmpty() ? currentSource->getApplicationText() : currentSource->getFileText (name);
}

//==============================================================================
bool SkinManager::buildParameterEditors (juce::PropertyPanel& panel)
{
    // The answer tells whether there is a skin to show, so it is true even when no parameter
    // yields a row.
    const auto* skin = currentSource != nullptr ? currentSource->getSkin (currentSkin) : nullptr;
    if (skin == nullptr)
        return false;

    juce::Array<juce::PropertyComponent*> rows;
    for (const auto& parameter : skin->parameters)
    {
        if (! parameter.visible)
            continue;
        // The default stands in while the source holds no value for the parameter.
        const auto value = currentSource->hasParameter (parameter.paramName) ? currentSource->getParameterValue (parameter.paramName)
                                                                             : parameter.defaultParamValue;
        const auto& type = parameter.paramEditorType;
        juce::PropertyComponent* row = nullptr;
        if (type.startsWith ("colorSwatches:"))
        {
            // "colorSwatches:#f00;#0f0" gives the two swatches #f00 and #0f0. A semicolon inside
            // double quotes does not split, and the quotes are removed before parsing.
            juce::StringArray texts;
            texts.addTokens (type.fromFirstOccurrenceOf ("colorSwatches:", false, false), ";", "\"");
            juce::Array<juce::Colour> swatches;
            for (auto& text : texts)
                swatches.add (LayoutColor::parse (text.trim().unquoted()));
            row = new ColourPropertyComponent (parameter.displayName, true, value, parameter.defaultParamValue, swatches);
        }
        else if (type == "color")
            row = new ColourPropertyComponent (parameter.displayName, true, value, parameter.defaultParamValue);
        else if (type == "button")
            row = new ComponentButtonProperty (parameter.displayName);
        else if (type == "boolean")
            row = new ComponentCheckProperty (parameter.displayName, value == "true", {});
        // An editor type not handled above gives no row.
        if (row == nullptr)
            continue;

        // The change callback receives only the broadcaster, so the row itself carries the
        // parameter's name and kind.
        row->setComponentID (parameter.paramName);
        row->getProperties().set (parameterTypeProperty, parameter.kind);
        listenToRow (*row);
        rows.add (row);
    }

    // The panel takes ownership of the rows, which is why editorRows must cope with rows deleted
    // elsewhere.
    if (! rows.isEmpty())
        panel.addSection ("Properties", rows, true);
    return true;
}

bool SkinManager::buildPresetEditors (juce::PropertyPanel& panel)
{
    const auto* skin = currentSource != nullptr ? currentSource->getSkin (currentSkin) : nullptr;
    if (skin == nullptr)
        return false;

    juce::Array<juce::PropertyComponent*> rows;
    for (const auto& preset : skin->presets)
    {
        // Presets are offered only as buttons. No kind is set on these rows, because the callback
        // handles a button by its component ID alone.
        if (preset.paramEditorType != "button")
            continue;
        auto* row = new ComponentButtonProperty (preset.displayName);
        row->setComponentID (preset.presetName);
        listenToRow (*row);
        rows.add (row);
    }
    if (! rows.isEmpty())
        panel.addSection ("Presets", rows, true);
    return true;
}

void SkinManager::listenToRow (juce::PropertyComponent& row)
{
    if (auto* broadcaster = dynamic_cast<juce::ChangeBroadcaster*> (&row))
        broadcaster->addChangeListener (this);
    // Rows of closed or rebuilt panels are dropped here, so the list does not grow with each
    // rebuild.
    editorRows.erase (std::remove_if (editorRows.begin(), editorRows.end(), [] (const auto& r) { return r == nullptr; }),
                      editorRows.end());
    editorRows.emplace_back (&row);
}

void SkinManager::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The broadcaster and the component are separate bases of a row, so the cast goes across from
    // one to the other.
    auto* component = dynamic_cast<juce::Component*> (source);
    if (component == nullptr || currentSource == nullptr)
        return;
    const auto name = component->getComponentID();
    const auto type = component->getProperties()[parameterTypeProperty].toString();

    if (auto* colour = dynamic_cast<ColourPropertyComponent*> (component))
    {
        if (type != "keyword")
            return;
        // The default's length decides the form written: with "ff8800", six characters, the
        // keyword becomes six digits; with "80ff8800", eight characters, alpha is written in
        // front.
        const bool withAlpha = currentSource->getParameterDefaultValue (name).length() >= 7;
        currentSource->setKeyword (name, colour->getColour().toDisplayString (withAlpha).toLowerCase());
    }
    else if (dynamic_cast<ComponentButtonProperty*> (component) != nullptr)
    {
        currentSource->applyPreset (name);
    }
    else if (auto* check = dynamic_cast<ComponentCheckProperty*> (component))
    {
        const juce::String state (check->getState() ? "true" : "false");
        if (type == "script")
        {
            // Stored as well as run, so that pageLoaded can apply the value again after a later
            // load. A script value takes effect through its call, and the return skips the page
            // reload.
            currentSource->setScriptParameter (name, state);
            applyScriptParameter (name, state);
            return;
        }
        if (type != "keyword")
            return;
        currentSource->setKeyword (name, state);
    }
    else
    {
        return;
    }

    // Reached only after a keyword change or a preset, which take effect by reloading the skin
    // with the same index.
    layoutManager().reloadSkin (true, true, true, currentSkin, true);
}
} // namespace sorvane
