#pragma once

#include "effects/fx/MultiMacroFx.h"
#include "effects/fx/PresetList.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vorx
{
/** What a column mini-effect slot (vorx::MiniFx) asks of the product's effects: the
    effects of each kind, built as two-axis macros, and the built-in presets grouped by kind
    in two variants. The slot takes the kinds and presets from getPresetList (its kinds,
    each kind's presets and the extra presets), creates the effect of a preset's kind and
    loads the preset's sheet into it.

    Built, asked for effects and loading presets on the message thread; the slot holds its
    effect lock while it loads a preset. The lists are read-only once the factory is built. */
class MiniFxFactory
{
public:
    virtual ~MiniFxFactory() = default;

    /** A new macro over a new inner effect of that kind (the caller takes its reference);
        null for a kind the factory does not know. */
    virtual fx::MultiMacroFx<2>* createEffect (std::int32_t kind) = 0;

    /** Loads the sheet into the macro; false (and the macro unchanged) when the sheet is
        refused. */
    virtual bool loadPreset (fx::MultiMacroFx<2>& macro, const void* data, std::size_t size) = 0;

    /** The presets of variant 0 or 1; null for another variant. */
    virtual fx::PresetList* getPresetList (int variant) = 0;
};

/** The maker of the product's mini-effect factory, which it keeps: `create` (the session
    processor's two preset lists) first releases the factory it made before, so one is alive
    at a time, then makes a new one with `createFactory` (which fills the lists); `release`
    deletes the kept factory (nothing when there is none), and so does the destructor. The
    session processor creates through it and deletes nothing itself. Message thread. */
class MiniFxFactoryCreator
{
public:
    MiniFxFactoryCreator() = default;
    virtual ~MiniFxFactoryCreator() = default;

    MiniFxFactory* create (fx::PresetList* lists)
    {
        release();
        current = createFactory (lists);
        return current.get();
    }

    void release() { current.reset(); }

    MiniFxFactory* getFactory() const noexcept { return current.get(); }

protected:
    virtual std::unique_ptr<MiniFxFactory> createFactory (fx::PresetList* lists) = 0;

private:
    std::unique_ptr<MiniFxFactory> current;

    MiniFxFactoryCreator (const MiniFxFactoryCreator&) = delete;
    MiniFxFactoryCreator& operator= (const MiniFxFactoryCreator&) = delete;
};
} // namespace vorx
