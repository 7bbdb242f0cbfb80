#pragma once

#include "foundation/core/RefCounted.h"
#include "foundation/core/Singleton.h"
#include "skin/core/LayoutManager.h"
#include "skin/core/RefCountedDrawable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace sorvane
{
class InternalSettings;
class SkinSource;

/** The process-wide owner of the skin in use: the program's built-in skin source, the current
    source (the built-in one or a user skin on disk, which it then owns) with its skin index,
    and a cache of drawables loaded from it.

    Skins are numbered as one list: the built-in source's skins first (0 .. n-1), then the
    user skins of the skin internal settings (n + position). Each source's keyword and script
    parameter values are kept in the internal settings under the source's identifier, saved
    whenever the current source or skin changes, and loaded back when it becomes current;
    script parameters are applied again after every page load.

        auto& skins = SkinManager::getInstance();
        skins.setInternalSettings (&LayoutManager::getInstance().getInternalSettings());
        skins.setBuiltInSource (std::make_unique<ProgramSkin>());
        skins.resetToBuiltInSkin();
        skins.reloadCurrentSkin();

    `buildParameterEditors` and `buildPresetEditors` fill a property panel with rows for the
    current skin's parameters and presets; the manager hears the rows' changes, updates the
    source's values and reloads the skin.

    Script parameters are applied as a call of the parameter's name with its value: names
    that are not script identifiers are refused with a console warning, and values other than
    true, false and plain numbers go in as quoted, escaped text, since a stored or preset
    value is outside input.

    Lifetime: made on first use, deleted by the layout manager's destructor (or a test).
    Threads: message thread only. The drawable cache alone has a lock, because painting code
    fetches drawables. */
class SkinManager : public core::Singleton<SkinManager>,
                    public juce::ChangeListener,
                    public LayoutManagerListener
{
public:
    static constexpr const char* invalidSkinName = "Invalid Skin";
    static constexpr const char* parameterTypeProperty = "parameterType";
    static constexpr const char* scriptSourceName = "skinParameter";

    ~SkinManager() override;

    /** Takes ownership of the program's compiled-in skin source. */
    void setBuiltInSource (std::unique_ptr<SkinSource> source);
    SkinSource* getBuiltInSource() const noexcept { return builtInSource.get(); }
    /** Not owned; supplies the user-skin list and keeps the parameter values. */
    void setInternalSettings (InternalSettings* settings) noexcept { internalSettings = settings; }

    SkinSource* getSkinSource() const noexcept { return currentSource; }
    int getCurrentSkinIndex() const noexcept { return currentSkin; }
    /** Sets the index alone (the layout manager clears it with every page). */
    void setCurrentSkinIndex (int index) noexcept { currentSkin = index; }

    /** An empty path means the built-in source; otherwise a folder source opened on the path. */
    void setSkin (const juce::String& path, int skinIndex);
    /** Makes an owned source current with that skin. */
    void setSkinSource (std::unique_ptr<SkinSource> source, int skinIndex);
    /** For the built-in source or the current one (the layout manager calls it with the source
        it loads); any other source is not the manager's and is left alone: false. */
    bool setSkinSource (SkinSource* source, int skinIndex);
    void resetToBuiltInSkin() { setSkin ({}, -1); }
    /** Loads the current source's current skin through the layout manager; true on success. */
    bool reloadCurrentSkin();
    /** Saves the parameter values and lets the current source go. */
    void unloadSkin();

    void saveParameterValues();
    void loadParameterValues();

    int getNumSkins() const;
    bool isUserSkinIndex (int globalIndex) const;
    bool selectSkin (int globalIndex);
    int getSelectedSkinIndex() const;
    juce::String getCurrentUserSkinPath() const;
    juce::String getSkinName (int globalIndex) const;
    juce::String getSkinNameAt (const juce::String& path, int skinIndex) const;
    juce::String getSkinDescription (int globalIndex) const;
    juce::Image getSkinPreview (int globalIndex) const;
    bool removeUserSkin (int globalIndex);
    bool installCurrentSkin (const juce::File& destinationFolder);

    /** The drawable of an icon name of the look-and-feel documents, loaded once per skin and
        shared; null when the name is unknown or nothing loads. Asked for by painting code;
        the cache is locked, the loading belongs to the message thread. */
    core::Ref<RefCountedDrawable> getDrawable (const juce::String& name);
    juce::Image getImage (const juce::String& name) const;
    /** Loaded under the name as it is, not cached; owned by the caller. */
    std::unique_ptr<juce::Drawable> getSourceDrawable (const juce::String& name) const;
    bool isUserSkinInUse() const noexcept { return currentSource != nullptr && currentSource != builtInSource.get(); }
    bool isEmbeddedSkinInUse() const;
    juce::String getFileText (const juce::String& name) const;

    bool buildParameterEditors (juce::PropertyPanel& panel);
    bool buildPresetEditors (juce::PropertyPanel& panel);

    /** The script text that applies a parameter value: name + "(" + value + ")", with the
        value as a literal; empty when the name is not a script identifier. */
    static juce::String scriptParameterCall (const juce::String& name, const juce::String& value);

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void pageLoaded (LayoutManager&) override;

private:
    friend class core::Singleton<SkinManager>;
    SkinManager();

    struct CachedDrawable
    {
        juce::String name;
        core::Ref<RefCountedDrawable> holder;
    };

    /** The layout manager, with this manager among its listeners. */
    LayoutManager& layoutManager();
    void makeCurrent (SkinSource* source, std::unique_ptr<SkinSource> owned, int skinIndex);
    void dropOwnedSource();
    void clearDrawableCache();
    void applyScriptParameter (const juce::String& name, const juce::String& value);
    void listenToRow (juce::PropertyComponent& row);
    bool loadUserSkin (std::unique_ptr<SkinSource> source, int skinIndex);
    int numBuiltInSkins() const;
    const juce::StringArray* userSkins() const;
    std::unique_ptr<SkinSource> openUserSkin (int globalIndex) const;

    InternalSettings* internalSettings = nullptr;
    std::unique_ptr<SkinSource> builtInSource;
    SkinSource* currentSource = nullptr;
    std::unique_ptr<SkinSource> ownedSource; // the current source when it is a user skin
    int currentSkin = -1;
    LayoutManager* listenedTo = nullptr;
    juce::CriticalSection drawableLock;
    std::vector<CachedDrawable> drawableCache;
    // The editor rows this manager listens to: a panel the program keeps may outlive it.
    std::vector<juce::Component::SafePointer<juce::Component>> editorRows;

    JUCE_DECLARE_NON_COPYABLE (SkinManager)
};
} // namespace sorvane
