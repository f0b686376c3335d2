# The flags a distribution builds with. CMake takes CFLAGS, CXXFLAGS and
# LDFLAGS from the environment on the first configure; dpkg-buildflags puts
# _FORTIFY_SOURCE in CPPFLAGS, which CMake ignores, so it is added here. An
# optimised ELF build is fortified and fully bound (-z relro -z now) even
# when the environment says nothing.
if(DEFINED ENV{CPPFLAGS} AND NOT "$ENV{CPPFLAGS}" STREQUAL "")
  string(APPEND CMAKE_C_FLAGS " $ENV{CPPFLAGS}")
  string(APPEND CMAKE_CXX_FLAGS " $ENV{CPPFLAGS}")
endif()

if(NOT WIN32 AND NOT TARVIK_SANITIZE AND NOT TARVIK_TSAN)
  if(NOT "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}" MATCHES "_FORTIFY_SOURCE")
    # Fortification needs the optimiser: Debug builds go without.
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endif()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
