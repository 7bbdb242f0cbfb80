/*
 * Defines the registry's constructor and destructor, both defaulted.
 */
#include "mapping/circuits/KeyboardPresetRegistry.h"

namespace control
{
KeyboardPresetRegistry::KeyboardPresetRegistry() = default;

KeyboardPresetRegistry::~KeyboardPresetRegistry() = default;
} // namespace control
