# One precompiled header of JUCE and the standard library, built once and reused
# by every target (their flags match: all take them from quelbrane_juce).
add_library(quelbrane_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/pch_anchor.cpp)
target_link_libraries(quelbrane_pch PUBLIC quelbrane_juce)
target_compile_options(quelbrane_pch PRIVATE -Wall -Wextra)
quelbrane_debug_info(quelbrane_pch)
target_precompile_headers(quelbrane_pch PRIVATE
  <atomic> <cstdint> <functional> <memory> <string> <vector> <algorithm> <map> <mutex>
  <juce_core/juce_core.h> <juce_events/juce_events.h> <juce_graphics/juce_graphics.h>
  <juce_gui_basics/juce_gui_basics.h>)
