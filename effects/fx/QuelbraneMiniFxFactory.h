#pragma once

#include "effects/fx/MiniFxFactory.h"

#include <functional>
#include <map>
#include <memory>

namespace quelbrane_engine
{
/** The product's mini-effect factory: nine effect kinds, each a two-axis macro
    (fx::MultiMacroFx<2>) over its inner effect: 0 low-pass, 1 high-pass, 2 delay (the DSP
    plug-in effects, with a 50 ms tail), 3 phaser, 4 flanger (a DSP plug-in effect), 5
    tremolo ("slicer"), 7 bit crusher, 8 noise and 13 reverberation (the catalogue effects
    over two-channel units).

    Construction registers the built-in presets of each kind in both preset lists (variant 0
    into the first, variant 1 into the second) and lists them for the slot. The lists belong
    to the session processor and must outlive the factory. Message thread. */
class QuelbraneMiniFxFactory final : public vorx::MiniFxFactory
{
public:
    /** `lists` points at the session processor's two preset lists (variant 0, variant 1). */
    explicit QuelbraneMiniFxFactory (fx::PresetList* lists);

    fx::MultiMacroFx<2>* createEffect (std::int32_t kind) override;
    bool loadPreset (fx::MultiMacroFx<2>& macro, const void* data, std::size_t size) override;
    fx::PresetList* getPresetList (int variant) override;

    /** The inner effect of a kind, without its macro; null for an unknown kind. */
    core::Ref<fx::Fx> createInnerEffect (std::int32_t kind) const;

private:
    std::map<std::int32_t, std::function<core::Ref<fx::Fx>()>> creators;
    fx::PresetList* presetLists;
};

/** The process-wide creator of the product's factory (see vorx::MiniFxFactoryCreator):
    a static object that lives until the process ends and deletes the last factory it made. */
class QuelbraneMiniFxFactoryCreator final : public vorx::MiniFxFactoryCreator
{
public:
    static QuelbraneMiniFxFactoryCreator& getInstance();

protected:
    std::unique_ptr<vorx::MiniFxFactory> createFactory (fx::PresetList* lists) override;
};
} // namespace quelbrane_engine
