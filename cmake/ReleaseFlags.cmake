# The flags a distribution builds with: hardened, and reproducible from any
# build folder. CMake takes CFLAGS, CXXFLAGS and LDFLAGS from the
# environment on the first configure; dpkg-buildflags puts _FORTIFY_SOURCE
# in CPPFLAGS, which CMake ignores, so it is added here. An optimised ELF
# build is fortified and fully bound (-z relro -z now) even when the
# environment says nothing.
set(TARVIK_CPPFLAGS "$ENV{CPPFLAGS}" CACHE STRING "Preprocessor flags for C and C++ (CPPFLAGS at the first configure)")
if(TARVIK_CPPFLAGS)
  string(APPEND CMAKE_C_FLAGS " ${TARVIK_CPPFLAGS}")
  string(APPEND CMAKE_CXX_FLAGS " ${TARVIK_CPPFLAGS}")
endif()

if(NOT WIN32 AND NOT TARVIK_SANITIZE AND NOT TARVIK_TSAN)
  if(NOT "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}" MATCHES "_FORTIFY_SOURCE")
    # Fortification needs the optimiser: Debug builds go without.
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endif()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()

# Nothing of the build folder or the time of the build in what is built:
# debug information and __FILE__ name it "build", and a PE file carries no
# link time (the two would otherwise make every build differ).
add_compile_options(-ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
if(WIN32)
  add_link_options(LINKER:--no-insert-timestamp)
endif()
