# The built-in skin: every file below skin/ becomes a byte array, and one generated
# source holds the table of them: the names (paths below skin/ with "\" between folders,
# sorted by their upper-cased form, so "_" sorts after the letters), their bytes and
# sizes, and a lookup that switches on the name's hash (juce::String::hashCode) and then
# compares the name itself. Two names of one hash would give two equal case labels: the
# build stops rather than serve one file for the other's name.
# Read it through SkinTable.h; no list to edit, a file added below skin/ is picked up.
file(GLOB_RECURSE _skin_files CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/skin
     ${CMAKE_CURRENT_SOURCE_DIR}/skin/*)

set(_skin_keys "")
foreach(_file IN LISTS _skin_files)
  string(REPLACE "/" "\\" _name "${_file}")
  string(TOUPPER "${_name}" _key)
  # The tab sorts below every character of a path, so a name sorts before the longer
  # names it begins.
  list(APPEND _skin_keys "${_key}\t${_file}")
endforeach()
list(SORT _skin_keys COMPARE STRING)

set(_skin_dir ${CMAKE_CURRENT_BINARY_DIR}/embedded/skin)
set(_skin_declarations "")
set(_skin_entries "")
set(_skin_cases "")
set(_skin_sources "")
set(_skin_index 0)
foreach(_keyed IN LISTS _skin_keys)
  string(REGEX REPLACE "^[^\t]*\t" "" _file "${_keyed}")
  string(REPLACE "/" "\\" _name "${_file}")
  string(REPLACE "\\" "\\\\" _literal "${_name}")
  string(REPLACE "\"" "\\\"" _literal "${_literal}")
  string(MAKE_C_IDENTIFIER "skin/${_file}" _symbol)
  set(_symbol "resource_${_symbol}")
  set(_input ${CMAKE_CURRENT_SOURCE_DIR}/skin/${_file})
  set(_output ${_skin_dir}/${_symbol}.cpp)
  add_custom_command(
    OUTPUT ${_output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${_input} -DOUTPUT=${_output} -DSYMBOL=${_symbol}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/EmbedResource.cmake
    DEPENDS ${_input} ${CMAKE_CURRENT_SOURCE_DIR}/EmbedResource.cmake
    COMMENT "Embedding skin file ${_file}"
    VERBATIM)
  list(APPEND _skin_sources ${_output})
  string(APPEND _skin_declarations "extern const unsigned char ${_symbol}[];\nextern const std::size_t ${_symbol}_size;\n")
  string(APPEND _skin_entries "    { u8\"${_literal}\", ${_symbol}, ${_symbol}_size },\n")
  string(APPEND _skin_cases "        case nameHash (u8\"${_literal}\"): index = ${_skin_index}; break;\n")
  math(EXPR _skin_index "${_skin_index} + 1")
endforeach()

file(CONFIGURE OUTPUT ${_skin_dir}/SkinTable.cpp CONTENT [[
// Generated from resources/SkinTable.cmake: the built-in skin's files.
#include "resources/SkinTable.h"

#include <cstring>

namespace resources::embedded
{
@_skin_declarations@
} // namespace resources::embedded

namespace resources::skin_table
{
namespace
{
struct Entry
{
    const char8_t* name;
    const unsigned char* data;
    std::size_t size;
};

using namespace resources::embedded;

const Entry entries[] = {
@_skin_entries@    { nullptr, nullptr, 0 }
};

} // namespace

const int fileCount = (int) (sizeof (entries) / sizeof (entries[0])) - 1;

const char* getFileName (int index) noexcept
{
    return index >= 0 && index < fileCount ? reinterpret_cast<const char*> (entries[index].name) : nullptr;
}

const void* find (const char* name, int& size) noexcept
{
    size = 0;
    if (name == nullptr)
        return nullptr;
    int index = -1;
    switch (nameHash (reinterpret_cast<const char8_t*> (name)))
    {
@_skin_cases@        default: return nullptr;
    }
    const auto& entry = entries[index];
    if (std::strcmp (reinterpret_cast<const char*> (entry.name), name) != 0)
        return nullptr;
    size = (int) entry.size;
    return entry.data;
}
} // namespace resources::skin_table
]] @ONLY)

list(APPEND _skin_sources ${_skin_dir}/SkinTable.cpp)
set_source_files_properties(${_skin_sources} PROPERTIES
  GENERATED TRUE SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
target_sources(quelbrane_resources PRIVATE ${_skin_sources})
