# V8 as shipped inside Debian's libnode, unpacked by scripts/setup.
set(QUELBRANE_LIBNODE_ROOT ${CMAKE_SOURCE_DIR}/third_party/libnode/root)
find_library(QUELBRANE_LIBNODE NAMES node PATHS ${QUELBRANE_LIBNODE_ROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} NO_DEFAULT_PATH REQUIRED)
add_library(quelbrane_v8 SHARED IMPORTED GLOBAL)
set_target_properties(quelbrane_v8 PROPERTIES
  IMPORTED_LOCATION ${QUELBRANE_LIBNODE}
  INTERFACE_INCLUDE_DIRECTORIES "${QUELBRANE_LIBNODE_ROOT}/usr/include/node;${CMAKE_BINARY_DIR}/quelbrane_v8_inspector"
  INTERFACE_LINK_OPTIONS "-Wl,-rpath,${QUELBRANE_LIBNODE_ROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}")
# The inspector's header ships only beside a second copy of V8's headers: it alone is copied
# into a folder of its own, so its quoted includes resolve to the headers above.
configure_file(${QUELBRANE_LIBNODE_ROOT}/usr/include/nodejs/deps/v8/include/v8-inspector.h
  ${CMAKE_BINARY_DIR}/quelbrane_v8_inspector/v8-inspector.h COPYONLY)
# V8 is built without run-time type information: UndefinedBehaviorSanitizer's type checks
# would ask for type information of V8's classes that the library does not export.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*undefined")
  set_property(TARGET quelbrane_v8 APPEND PROPERTY INTERFACE_COMPILE_OPTIONS -fno-sanitize=vptr)
endif()
