# Writes one resource file as a byte array, with a zero byte after the data (not
# counted in the size) so that a text can be read as a C string.
#   cmake -DINPUT=<file> -DOUTPUT=<source> -DSYMBOL=<name> -P EmbedResource.cmake
file(READ "${INPUT}" _hex HEX)
string(LENGTH "${_hex}" _hex_length)
math(EXPR _size "${_hex_length} / 2")

# Sixteen bytes to a line.
string(REPEAT "[0-9a-f]" 32 _line_pattern)
string(REGEX REPLACE "(${_line_pattern})" "\\1\n" _lines "${_hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_lines}")

file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}\n"
  "#include <cstddef>\n\n"
  "namespace resources::embedded\n{\n"
  "extern const unsigned char ${SYMBOL}[];\n"
  "extern const std::size_t ${SYMBOL}_size;\n"
  "const unsigned char ${SYMBOL}[] = {\n${_bytes}\n0x00 };\n"
  "const std::size_t ${SYMBOL}_size = ${_size};\n"
  "} // namespace resources::embedded\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
