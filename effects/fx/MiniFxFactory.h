#pragma once

#include "effects/fx/MultiMacroFx.h"
#include "effects/fx/PresetList.h"

#include <cstddef>
#include <cstdint>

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

/** The process-wide maker of the product's mini-effect factory: create (the session
    processor's two preset lists) first destroys a factory it made before, then makes a new
    one that fills the lists and keeps it; destroy deletes the kept factory. Message thread. */
class MiniFxFactoryCreator
{
public:
    virtual ~MiniFxFactoryCreator() = default;
    virtual MiniFxFactory* create (fx::PresetList* lists) = 0;
    virtual void destroy() = 0;
};
} // namespace vorx
