# The JUCE modules are compiled once, into one static library that every target
# links. The module targets are linked PRIVATE so their sources are built only
# here; their include paths and definitions are re-exported for our code.
set(QUELBRANE_JUCE_MODULES
  juce_core juce_events juce_data_structures juce_cryptography
  juce_graphics juce_gui_basics juce_gui_extra
  juce_audio_basics juce_audio_devices juce_audio_formats
  juce_audio_processors juce_audio_utils juce_dsp juce_osc)

set(QUELBRANE_JUCE_DEFINITIONS
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_WEB_BROWSER=1
  JUCE_USE_CURL=1
  JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_USE_MP3AUDIOFORMAT=0
  JUCE_USE_FLAC=1
  JUCE_USE_OGGVORBIS=1
  JUCE_ALSA=1
  JUCE_JACK=1
  JUCE_STANDALONE_APPLICATION=1
  JUCE_PLUGINHOST_VST=0
  JUCE_PLUGINHOST_VST3=0
  JUCE_PLUGINHOST_LV2=0
  JUCE_PLUGINHOST_LADSPA=0
  JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)

pkg_check_modules(QUELBRANE_JUCE_SYSTEM REQUIRED IMPORTED_TARGET
  vorbisfile vorbisenc vorbis ogg flac libpng libjpeg freetype2 alsa libcurl x11 xext xinerama xrandr xcursor)
# The web view runs WebKitGTK in a child process of the program's own executable; JUCE
# compiles that side only when it can see the GTK and WebKit headers.
pkg_check_modules(QUELBRANE_JUCE_WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.0 gtk+-3.0)

add_library(quelbrane_juce STATIC)
set(_juce_modules)
foreach(module IN LISTS QUELBRANE_JUCE_MODULES)
  list(APPEND _juce_modules juce::${module})
endforeach()
target_link_libraries(quelbrane_juce
  PRIVATE ${_juce_modules}
  PUBLIC PkgConfig::QUELBRANE_JUCE_SYSTEM PkgConfig::QUELBRANE_JUCE_WEBKIT juce::juce_recommended_config_flags Threads::Threads ${CMAKE_DL_LIBS} rt)
target_compile_definitions(quelbrane_juce PUBLIC ${QUELBRANE_JUCE_DEFINITIONS})
# The plug-in's tests host its VST3 with JUCE's own hosting classes. Only the hosting
# module's source, the test host and the plug-in's clients see the switch on: switching it
# for every target would recompile the whole tree for code that only the tests use, and no
# other header depends on it.
set(QUELBRANE_JUCE_PLUGINHOST_OPTIONS -UJUCE_PLUGINHOST_VST3 -DJUCE_PLUGINHOST_VST3=1)
get_target_property(_juce_processors_sources juce::juce_audio_processors INTERFACE_SOURCES)
list(FILTER _juce_processors_sources INCLUDE REGEX "/juce_audio_processors\\.cpp$")
set_source_files_properties(${_juce_processors_sources} PROPERTIES COMPILE_OPTIONS "${QUELBRANE_JUCE_PLUGINHOST_OPTIONS}")
foreach(module IN LISTS _juce_modules)
  target_include_directories(quelbrane_juce SYSTEM INTERFACE $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(quelbrane_juce INTERFACE $<TARGET_PROPERTY:${module},INTERFACE_COMPILE_DEFINITIONS>)
endforeach()
# JUCE's own sources are not ours to warn about, and in the everyday optimised build not
# ours to step through either: without their debug information the library compiles a
# fifth faster on a cold machine.
target_compile_options(quelbrane_juce PRIVATE -w $<$<CONFIG:RelWithDebInfo>:-g0>)
# JUCE 7.0.5 copies empty blocks with memcpy (a null source and a size of 0), and its GIF
# reader (which makes the standard mouse cursors on X11) first reads two bytes before its
# buffer array, inside its own object, before anything was decoded: both harmless, but
# UndefinedBehaviorSanitizer stops on them, so those two checks are left out of JUCE's own
# code in sanitizer builds. Our code keeps every check.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*undefined")
  target_compile_options(quelbrane_juce PRIVATE -fno-sanitize=nonnull-attribute,bounds)
endif()
