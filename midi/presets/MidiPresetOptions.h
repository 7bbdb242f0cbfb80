#pragma once

#include "mapping/editors/AutoRepeatOptionEditor.h"
#include "mapping/editors/LogicOptionEditors.h"
#include "mapping/editors/ValueOptionEditors.h"

#include <memory>

/** The option editors the MIDI preset families share, made the way every preset of
    a family makes them. Message thread only, like the editors. */
namespace midi::preset_options
{
inline std::unique_ptr<mapping::MappingOptionEditor> autoRepeat()
{
    return std::make_unique<mapping::AutoRepeatOptionEditor>();
}

inline std::unique_ptr<mapping::MappingOptionEditor> invert() { return std::make_unique<mapping::InvertOptionEditor>(); }

/** "VALUE": a whole number on `key` between the limits, loaded with "1" once made so
    that a fresh mapping steps or sets by one. */
inline std::unique_ptr<mapping::MappingOptionEditor> wholeValue (const char* key, int minimum, int maximum)
{
    auto editor = std::make_unique<mapping::IntegerValueOptionEditor> ("VALUE", key, minimum, maximum);
    editor->loadParameters ({ { key, "1" } });
    return editor;
}

/** "VALUE": a number on `key` between the limits in steps of 0.01, stored as it
    reads; it starts at 1. */
inline std::unique_ptr<mapping::MappingOptionEditor> hundredthsValue (const char* key, double minimum, double maximum)
{
    return std::make_unique<mapping::ValueOptionEditor> ("VALUE", key, minimum, maximum, 0.01, 1.0);
}

/** "VALUE" in percent, stored on "normal" from 0 to 1; it starts at 1 percent. */
inline std::unique_ptr<mapping::MappingOptionEditor> percentValue()
{
    return std::make_unique<mapping::NormalValueOptionEditor>();
}
} // namespace midi::preset_options
