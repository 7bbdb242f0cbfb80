#include "effects/fx/QuelbraneMiniFxFactory.h"

#include "effects/dsp/DspEffects.h"
#include "effects/fx/BitCrusherFx.h"
#include "effects/fx/BuiltInPresets.h"
#include "effects/fx/DspFx.h"
#include "effects/fx/NoiseFx.h"
#include "effects/fx/PhaserFx.h"
#include "effects/fx/ReverbFx.h"
#include "effects/fx/TremoloFx.h"
#include "effects/fx/TweakSheets.h"

namespace quelbrane_engine
{
namespace mini_fx_factory
{
constexpr int dspTailMs = 50;

template <typename DspClass>
core::Ref<fx::Fx> makeDspEffect()
{
    auto* effect = new fx::DspFx (std::make_unique<DspClass> (mofx::defaultDspConfig()));
    effect->setTailLength (dspTailMs);
    return core::Ref<fx::Fx> (effect);
}

template <typename Effect, typename UnitClass>
core::Ref<fx::Fx> makeUnitEffect()
{
    return core::Ref<fx::Fx> (new Effect (std::make_unique<UnitClass>()));
}

// The order of presentation: each name is listed in both variants.
const char* const listedNames[] { "Delay", "Infinite Delay", "Basic Slicer", "Fast Gate", "Flangus",
                                  "Jet-Up", "Metalizer", "Low Phaser", "Crush", "Bliss", "Low-Pass",
                                  "Hi-Pass", "Big Bright Hall", "Freezer", "Reactor" };
} // namespace mini_fx_factory

QuelbraneMiniFxFactory::QuelbraneMiniFxFactory (fx::PresetList* lists) : presetLists (lists)
{
    using namespace mini_fx_factory;
    const std::map<std::int32_t, std::function<core::Ref<fx::Fx>()>> kinds {
        { 0, makeDspEffect<mofx::LowPassDsp> },
        { 1, makeDspEffect<mofx::HiPassDsp> },
        { 2, makeDspEffect<mofx::DelayDsp> },
        { 3, makeUnitEffect<fx::PhaserFx, audio::PhaserUnit> },
        { 4, makeDspEffect<mofx::FlangerDsp> },
        { 5, makeUnitEffect<fx::TremoloFx, audio::TremoloUnit> },
        { 7, makeUnitEffect<fx::BitCrusherFx, audio::BitCrusherUnit> },
        { 8, makeUnitEffect<fx::NoiseFx, audio::NoiseUnit> },
        { 13, makeUnitEffect<fx::ReverbFx, audio::ReverbUnit> },
    };

    const auto variant0 = fx::getBuiltInPresets (0);
    const auto variant1 = fx::getBuiltInPresets (1);
    for (const auto& group : fx::getBuiltInPresetGroups())
    {
        if (presetLists != nullptr)
        {
            presetLists[0].addGroup (group.kind, &variant0[static_cast<std::size_t> (group.first)], group.count);
            presetLists[1].addGroup (group.kind, &variant1[static_cast<std::size_t> (group.first)], group.count);
        }
        creators[group.kind] = kinds.at (group.kind);
    }

    if (presetLists != nullptr)
        for (auto name : listedNames)
        {
            presetLists[0].showPreset (name);
            presetLists[1].showPreset (name);
        }
}

core::Ref<fx::Fx> QuelbraneMiniFxFactory::createInnerEffect (std::int32_t kind) const
{
    const auto found = creators.find (kind);
    return found == creators.end() ? core::Ref<fx::Fx>() : found->second();
}

fx::MultiMacroFx<2>* QuelbraneMiniFxFactory::createEffect (std::int32_t kind)
{
    auto inner = createInnerEffect (kind);
    return inner ? new fx::MultiMacroFx<2> (std::move (inner)) : nullptr;
}

bool QuelbraneMiniFxFactory::loadPreset (fx::MultiMacroFx<2>& macro, const void* data, std::size_t size)
{
    return fx::loadTweakSheet (data, size, macro);
}

fx::PresetList* QuelbraneMiniFxFactory::getPresetList (int variant)
{
    if (presetLists == nullptr || variant < 0 || variant > 1)
        return nullptr;
    return &presetLists[variant];
}

QuelbraneMiniFxFactoryCreator& QuelbraneMiniFxFactoryCreator::getInstance()
{
    static QuelbraneMiniFxFactoryCreator creator;
    return creator;
}

std::unique_ptr<vorx::MiniFxFactory> QuelbraneMiniFxFactoryCreator::createFactory (fx::PresetList* lists)
{
    return std::make_unique<QuelbraneMiniFxFactory> (lists);
}
} // namespace quelbrane_engine
