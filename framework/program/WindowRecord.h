#pragma once

#include <cstdint>

namespace program
{
/** Defaults and limits of the main window: one per program, changed by the
    product's constructor before the settings providers are made. */
struct WindowRecord
{
    bool resizable = true;
    bool maximised = false;
    bool nativeTitleBar = true;
    bool titleCentred = true;
    uint32_t backgroundColour = 0xff000000;
    int minimumWidth = 1280, minimumHeight = 720;
    int maximumWidth = 2048, maximumHeight = 2048;
    int defaultX = 100, defaultY = 100;
    int defaultWidth = 1280, defaultHeight = 720;
};
} // namespace program
