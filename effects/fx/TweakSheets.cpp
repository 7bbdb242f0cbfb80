/*
 * Loads and saves tweak sheets from memory or files, and works out where preset files live.
 * Loading reads into a temporary model and applies it only if the whole sheet was accepted. Preset
 * paths build on a process-wide data folder that must be set first; until then the path functions
 * return an empty file.
 */
#include "effects/fx/TweakSheets.h"

#include "effects/fx/Tweakable.h"

#include <mutex>

namespace fx
{
namespace tweak_sheet_files
{
std::mutex& folderLock()
{
    static std::mutex lock;
    return lock;
}

juce::File& dataFolder()
{
    // Callers must hold folderLock() for as long as they use this reference.
    static juce::File folder;
    return folder;
}
} // namespace tweak_sheet_files

bool loadTweakSheetModel (const void* data, std::size_t size, TweakSheetModel& model)
{
    if (data == nullptr)
        return false;
    // The stream refers to the caller's bytes without copying them, which is enough as it ends
    // with this call.
    juce::MemoryInputStream input (data, size, false);
    return model.read (input);
}

bool loadTweakSheet (const void* data, std::size_t size, Tweakable& target)
{
    core::Ref<TweakSheetModel> model (new TweakSheetModel());
    return loadTweakSheetModel (data, size, *model) && model->applyTo (target);
}

bool loadTweakSheetFile (const juce::File& path, Tweakable& target)
{
    juce::FileInputStream input (path);
    if (! input.openedOk())
        return false;
    core::Ref<TweakSheetModel> model (new TweakSheetModel());
    return model->read (input) && model->applyTo (target);
}

bool saveTweakSheetModel (const juce::File& path, int tag, TweakSheetModel& model)
{
    if (path == juce::File())
        return false;
    model.setTag (tag);
    // Writing goes to a temporary file first, so a failed write leaves an existing sheet at the
    // path untouched.
    juce::TemporaryFile temporary (path);
    {
        // The inner scope closes the stream before the temporary file replaces the target.
        juce::FileOutputStream output (temporary.getFile());
        if (! output.openedOk() || ! model.write (output))
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

bool saveTweakSheet (const juce::File& path, int tag, Tweakable& source)
{
    core::Ref<TweakSheetModel> model (new TweakSheetModel());
    // One name that does not fit a record stops the save before any file is touched.
    return model->fillFrom (source) && saveTweakSheetModel (path, tag, *model);
}

void setProgramDataFolder (const juce::File& folder)
{
    const std::lock_guard<std::mutex> hold (tweak_sheet_files::folderLock());
    tweak_sheet_files::dataFolder() = folder;
}

juce::File getProgramDataFolder()
{
    // The returned copy is made while the lock is held.
    const std::lock_guard<std::mutex> hold (tweak_sheet_files::folderLock());
    return tweak_sheet_files::dataFolder();
}

juce::File getPresetsFolder()
{
    const auto data = getProgramDataFolder();
    if (data == juce::File())
        return {};
    auto folder = data.getChildFile ("FxPresets");
    if (folder.isDirectory() || folder.createDirectory().wasOk())
        return folder;
    // Falls back to the data folder itself when the subfolder cannot be created.
    return data;
}

bool isSafePresetNamePart (const juce::String& text)
{
    // The text must stay a single path component; even "a..b" is refused.
    if (text.isEmpty() || text == "." || text.containsAnyOf ("/\\:") || text.contains ("..")
        || juce::File::isAbsolutePath (text))
        return false;
    for (auto c : text)
        if (c < 0x20)
            return false;
    return true;
}

juce::File getPresetFilePath (const juce::String& name, int number, const juce::String& group)
{
    if (! isSafePresetNamePart (name) || ! isSafePresetNamePart (group))
        return {};
    const auto folder = getPresetsFolder();
    if (folder == juce::File())
        return {};
    // Name "Warm", number 3 and group "Tremolo" give Tremolo/Warm_3.Tremolo.fts.
    return folder.getChildFile (group).getChildFile (name + "_" + juce::String (number) + "." + group + ".fts");
}
} // namespace fx
