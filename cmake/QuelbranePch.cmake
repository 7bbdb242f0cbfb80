# One precompiled header of JUCE and the standard library, built once and reused
# by every target (their flags match: all take them from quelbrane_juce).
set(QUELBRANE_PCH_HEADERS
  <atomic> <cstdint> <functional> <memory> <string> <vector> <algorithm> <map> <mutex>
  <juce_core/juce_core.h> <juce_events/juce_events.h> <juce_graphics/juce_graphics.h>
  <juce_gui_basics/juce_gui_basics.h>)
add_library(quelbrane_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/pch_anchor.cpp)
target_link_libraries(quelbrane_pch PUBLIC quelbrane_juce)
target_compile_options(quelbrane_pch PRIVATE -Wall -Wextra)
quelbrane_debug_info(quelbrane_pch)
target_precompile_headers(quelbrane_pch PRIVATE ${QUELBRANE_PCH_HEADERS})

# The test binaries compile with flags of their own (quelbrane_test_flags), so they
# share a header of their own, which also holds GoogleTest's: every test source
# includes it.
add_library(quelbrane_test_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/pch_anchor.cpp)
target_link_libraries(quelbrane_test_pch PUBLIC quelbrane_juce GTest::gtest GTest::gmock)
target_compile_options(quelbrane_test_pch PRIVATE -Wall -Wextra)
quelbrane_debug_info(quelbrane_test_pch)
quelbrane_test_flags(quelbrane_test_pch)
target_precompile_headers(quelbrane_test_pch PRIVATE ${QUELBRANE_PCH_HEADERS} <gtest/gtest.h>)
