# The plug-in binaries: JUCE's VST3 and LV2 clients around createPluginFilter, linked
# against quelbrane_plugin and the one JUCE library (JUCE's own plug-in CMake would compile
# its modules again). The plug-in's sources are compiled once, in quelbrane_plugin; each
# format adds only its client's one source, and both link the same shared client utilities.
get_target_property(_juce_modules_dir juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(QUELBRANE_PLUGIN_CLIENT_DIR ${_juce_modules_dir}/juce_audio_plugin_client)
set(QUELBRANE_PLUGIN_PRODUCT "Quelbrane Demo")
set(QUELBRANE_PLUGIN_LV2_URI "urn:tarnweld:quelbrane-demo")

# The LV2 client includes a header JUCE's own build generates; the URI itself is defined on
# the command line, because Debian's JUCE checks for it (and falls back to the plug-in's
# name, which is no URI) before it includes that header.
set(_plugin_generated ${CMAKE_CURRENT_BINARY_DIR}/plugin_client_generated)
file(MAKE_DIRECTORY ${_plugin_generated})
file(WRITE ${_plugin_generated}/JuceLV2Defines.h.in "#pragma once\n")
file(COPY_FILE ${_plugin_generated}/JuceLV2Defines.h.in ${_plugin_generated}/JuceLV2Defines.h ONLY_IF_DIFFERENT)

# What JUCE's clients read of the plug-in: the identity of PluginIdentity.h, an instrument
# with two inputs and two outputs, MIDI both ways and an editor. No VST2 compatibility: the
# VST3 client would need the VST2 SDK's headers for it.
add_library(quelbrane_plugin_client_settings INTERFACE)
target_include_directories(quelbrane_plugin_client_settings INTERFACE ${_plugin_generated})
target_link_libraries(quelbrane_plugin_client_settings INTERFACE quelbrane_juce juce::juce_vst3_headers juce::juce_lilv_headers)
target_compile_definitions(quelbrane_plugin_client_settings INTERFACE
  JucePlugin_Build_VST=0 JucePlugin_Build_VST3=1 JucePlugin_Build_LV2=1 JucePlugin_Build_AU=0
  JucePlugin_Build_AUv3=0 JucePlugin_Build_AAX=0 JucePlugin_Build_RTAS=0
  JucePlugin_Build_Standalone=0 JucePlugin_Build_Unity=0 JucePlugin_Enable_ARA=0
  JucePlugin_Name="${QUELBRANE_PLUGIN_PRODUCT}" JucePlugin_Desc="${QUELBRANE_PLUGIN_PRODUCT}"
  JucePlugin_Manufacturer="Tarnweld" JucePlugin_ManufacturerWebsite="" JucePlugin_ManufacturerEmail=""
  JucePlugin_ManufacturerCode=0x5461726e JucePlugin_PluginCode=0x5a6f6274
  JucePlugin_VSTUniqueID=JucePlugin_PluginCode
  JucePlugin_Version=1.0.0 JucePlugin_VersionString="1.0.0" JucePlugin_VersionCode=100
  JucePlugin_IsSynth=1 JucePlugin_IsMidiEffect=0 JucePlugin_WantsMidiInput=1 JucePlugin_ProducesMidiOutput=1
  JucePlugin_EditorRequiresKeyboardFocus=0
  JucePlugin_VSTNumMidiInputs=16 JucePlugin_VSTNumMidiOutputs=16
  "JucePlugin_Vst3Category=\"Instrument|Synth\""
  JucePlugin_LV2URI="${QUELBRANE_PLUGIN_LV2_URI}"
  JUCE_VST3_CAN_REPLACE_VST2=0)
# The clients must see the hosting switch the library was compiled with (the VST3 SDK's
# implementation is in the library when it hosts VST3).
target_compile_options(quelbrane_plugin_client_settings INTERFACE ${QUELBRANE_JUCE_PLUGINHOST_OPTIONS})

add_library(quelbrane_plugin_client_utils OBJECT ${QUELBRANE_PLUGIN_CLIENT_DIR}/juce_audio_plugin_client_utils.cpp)
target_link_libraries(quelbrane_plugin_client_utils PRIVATE quelbrane_plugin_client_settings)
# JUCE's own sources are not ours to warn about, as in the JUCE library.
target_compile_options(quelbrane_plugin_client_utils PRIVATE -w)
quelbrane_debug_info(quelbrane_plugin_client_utils)

# One MODULE a format, named and placed as its hosts look for it. Only the clients' entry
# points are exported: the static libraries' symbols stay inside the plug-in, so a host
# with JUCE of its own never binds to the plug-in's copy.
add_library(quelbrane_plugin_client_vst3 OBJECT ${QUELBRANE_PLUGIN_CLIENT_DIR}/juce_audio_plugin_client_VST3.cpp)
add_library(quelbrane_plugin_client_lv2 OBJECT ${QUELBRANE_PLUGIN_CLIENT_DIR}/juce_audio_plugin_client_LV2.cpp)
foreach(_client quelbrane_plugin_client_vst3 quelbrane_plugin_client_lv2)
  target_link_libraries(${_client} PRIVATE quelbrane_plugin_client_settings)
  target_compile_options(${_client} PRIVATE -w)
  set_target_properties(${_client} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  quelbrane_debug_info(${_client})
endforeach()

function(quelbrane_plugin_module target client output_dir)
  add_library(${target} MODULE $<TARGET_OBJECTS:${client}> $<TARGET_OBJECTS:quelbrane_plugin_client_utils> ${ARGN})
  target_link_libraries(${target} PRIVATE quelbrane_plugin_client_settings)
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX ".so" OUTPUT_NAME "${QUELBRANE_PLUGIN_PRODUCT}"
    LIBRARY_OUTPUT_DIRECTORY "${output_dir}"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  quelbrane_debug_info(${target})
endfunction()

set(QUELBRANE_PLUGIN_VST3_BUNDLE "${CMAKE_CURRENT_BINARY_DIR}/${QUELBRANE_PLUGIN_PRODUCT}.vst3")
set(QUELBRANE_PLUGIN_LV2_BUNDLE "${CMAKE_CURRENT_BINARY_DIR}/${QUELBRANE_PLUGIN_PRODUCT}.lv2")
quelbrane_plugin_module(quelbrane-plugin-demo_VST3 quelbrane_plugin_client_vst3 "${QUELBRANE_PLUGIN_VST3_BUNDLE}/Contents/x86_64-linux")
quelbrane_plugin_module(quelbrane-plugin-demo_LV2 quelbrane_plugin_client_lv2 "${QUELBRANE_PLUGIN_LV2_BUNDLE}")
target_link_libraries(quelbrane-plugin-demo_VST3 PRIVATE quelbrane_plugin)
target_link_libraries(quelbrane-plugin-demo_LV2 PRIVATE quelbrane_plugin)
# What the LV2 description is written from (see lv2_description/): the same LV2 client and
# shell, with a stand-in for the program; a build tool, never installed.
set(_lv2_description_dir "${CMAKE_CURRENT_BINARY_DIR}/lv2_description")
quelbrane_plugin_module(quelbrane_plugin_lv2_description quelbrane_plugin_client_lv2 "${_lv2_description_dir}"
  ${CMAKE_CURRENT_SOURCE_DIR}/lv2_description/LV2DescriptionFilter.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/QuelbraneShellProcessor.cpp ${CMAKE_CURRENT_SOURCE_DIR}/PluginIdentity.cpp)
target_link_libraries(quelbrane_plugin_lv2_description PRIVATE framework_program)
target_compile_options(quelbrane_plugin_lv2_description PRIVATE -Wall -Wextra)

# The LV2 bundle's manifest.ttl, dsp.ttl and ui.ttl come from the plug-in itself: JUCE's
# dump program loads a build of the plug-in and asks its client to write them beside it.
add_executable(quelbrane_lv2_turtle_dump ${QUELBRANE_PLUGIN_CLIENT_DIR}/LV2/juce_LV2TurtleDumpProgram.cpp)
target_link_libraries(quelbrane_lv2_turtle_dump PRIVATE ${CMAKE_DL_LIBS})
target_compile_options(quelbrane_lv2_turtle_dump PRIVATE -w)
add_custom_command(TARGET quelbrane-plugin-demo_LV2 POST_BUILD
  COMMAND $<TARGET_FILE:quelbrane_lv2_turtle_dump> "$<TARGET_FILE:quelbrane_plugin_lv2_description>"
  COMMAND ${CMAKE_COMMAND} -E copy "${_lv2_description_dir}/manifest.ttl" "${_lv2_description_dir}/dsp.ttl"
          "${_lv2_description_dir}/ui.ttl" "${QUELBRANE_PLUGIN_LV2_BUNDLE}/"
  VERBATIM)
add_dependencies(quelbrane-plugin-demo_LV2 quelbrane_plugin_lv2_description quelbrane_lv2_turtle_dump)

add_custom_target(quelbrane-plugin-demo DEPENDS quelbrane-plugin-demo_VST3 quelbrane-plugin-demo_LV2)

# A VST3 host of the tests' own, from JUCE's hosting classes: never shipped.
file(GLOB _host_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/host/*.cpp)
quelbrane_test_binary(quelbrane_plugin_host_tests "${_host_tests}" quelbrane_plugin)
target_compile_options(quelbrane_plugin_host_tests PRIVATE ${QUELBRANE_JUCE_PLUGINHOST_OPTIONS})
target_compile_definitions(quelbrane_plugin_host_tests PRIVATE QUELBRANE_PLUGIN_VST3_BUNDLE="${QUELBRANE_PLUGIN_VST3_BUNDLE}")
add_dependencies(quelbrane_plugin_host_tests quelbrane-plugin-demo_VST3)
quelbrane_register_tests(quelbrane_plugin_host_tests SERIAL)
# Its switch differs from the shared test header's, so that header would go unused anyway.
set_target_properties(quelbrane_plugin_host_tests PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)

# Debian's LV2 tools against the built bundle.
add_test(NAME quelbrane_plugin_lv2info
         COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/scripts/lv2info_lists_the_plugin.py
                 "${QUELBRANE_PLUGIN_LV2_BUNDLE}" "${QUELBRANE_PLUGIN_LV2_URI}")
set_tests_properties(quelbrane_plugin_lv2info PROPERTIES TIMEOUT 180)

# jalv runs the bundle live on a JACK dummy server, fed by a tone of the test's own.
pkg_check_modules(QUELBRANE_PLUGIN_JACK REQUIRED IMPORTED_TARGET jack)
add_executable(jack_tone_source tests/tools/JackToneTool.cpp)
target_compile_options(jack_tone_source PRIVATE -Wall -Wextra)
target_link_libraries(jack_tone_source PRIVATE PkgConfig::QUELBRANE_PLUGIN_JACK)
add_test(NAME quelbrane_plugin_jalv
         COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/scripts/jalv_runs_the_plugin_live.py
                 "${QUELBRANE_PLUGIN_LV2_BUNDLE}" "${QUELBRANE_PLUGIN_LV2_URI}" $<TARGET_FILE:jack_tone_source>)
# Alone: it holds the machine-wide JACK lock the other JACK tests share.
set_tests_properties(quelbrane_plugin_jalv PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
