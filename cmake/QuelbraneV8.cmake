# V8 as shipped inside Debian's libnode, unpacked by scripts/setup.
set(QUELBRANE_LIBNODE_ROOT ${CMAKE_SOURCE_DIR}/third_party/libnode/root)
find_library(QUELBRANE_LIBNODE NAMES node PATHS ${QUELBRANE_LIBNODE_ROOT}/usr/lib/x86_64-linux-gnu NO_DEFAULT_PATH REQUIRED)
add_library(quelbrane_v8 SHARED IMPORTED GLOBAL)
set_target_properties(quelbrane_v8 PROPERTIES
  IMPORTED_LOCATION ${QUELBRANE_LIBNODE}
  INTERFACE_INCLUDE_DIRECTORIES ${QUELBRANE_LIBNODE_ROOT}/usr/include/node
  INTERFACE_LINK_OPTIONS "-Wl,-rpath,${QUELBRANE_LIBNODE_ROOT}/usr/lib/x86_64-linux-gnu")
