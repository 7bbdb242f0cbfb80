#pragma once

#include "shell/QbxLookAndFeel.h"

#include <memory>

namespace quelbrane_program
{
/** The program's look-and-feel start-up step: makes the `QbxLookAndFeel`, registers it with
    the skin's look-and-feel cache under "lookAndFeel" (so the skin's entry of that name
    colours it whenever a skin is loaded), makes it JUCE's default look-and-feel, then fills
    the colour-id table from the program's colour providers. The caller owns the result until
    `releaseLookAndFeel`. Message thread, before any skin is loaded. */
std::unique_ptr<QbxLookAndFeel> installLookAndFeel();

/** The shutdown step that undoes `installLookAndFeel`: deletes the look-and-feel (leaving
    the pointer null), sets JUCE's default look-and-feel back to none, then deletes the
    skin's look-and-feel cache and the colour-id table. A null pointer is allowed; the rest
    still runs. Message thread, after the windows have gone. */
void releaseLookAndFeel (std::unique_ptr<QbxLookAndFeel>& lookAndFeel);
} // namespace quelbrane_program
