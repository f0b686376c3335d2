# Derives the public header, the Win32 module definition and the Linux
# version script from the export table (src/interface/export_table.inc).
#
# Used at configure time (include) with:
#   TARVIK_EXPORT_TABLE   path of the table
#   TARVIK_HEADER_IN      path of the header template
#   TARVIK_GENERATED_DIR  where tarvik.h, Tarvik.def and tarvik.map go
# Sets TARVIK_EXPORT_NAMES to the list of export names.

set(_row_re "^TARVIK_EXPORT\\(([A-Za-z_0-9]+), ([0-9]+), ([^,]+), ([^,]+), \\(([^)]*)\\), \\(([^)]*)\\), ([a-z]+), ([A-Za-z_0-9]+), \"([^\"]*)\"\\)$")

file(STRINGS "${TARVIK_EXPORT_TABLE}" _lines REGEX "^TARVIK_EXPORT\\(")
set(TARVIK_EXPORT_NAMES "")
set(_prototypes "")
set(_def "LIBRARY Tarvik.dll\nEXPORTS\n")
set(_map "/* Generated from src/interface/export_table.inc. */\n{\n  global:\n")

foreach(_line IN LISTS _lines)
  if(NOT _line MATCHES "${_row_re}")
    message(FATAL_ERROR "export table: cannot read row\n  ${_line}")
  endif()
  set(_name "${CMAKE_MATCH_1}")
  set(_argc "${CMAKE_MATCH_2}")
  set(_result "${CMAKE_MATCH_3}")
  set(_params "${CMAKE_MATCH_5}")
  set(_doc "${CMAKE_MATCH_9}")

  # The argument count must agree with the parameter list.
  if(_params STREQUAL "void")
    set(_count 0)
  else()
    string(REGEX REPLACE "[^,]" "" _commas "${_params}")
    string(LENGTH "${_commas}" _count)
    math(EXPR _count "${_count} + 1")
  endif()
  if(NOT _count EQUAL _argc)
    message(FATAL_ERROR "export table: ${_name} lists ${_argc} arguments but has ${_count} parameters")
  endif()
  if(_name IN_LIST TARVIK_EXPORT_NAMES)
    message(FATAL_ERROR "export table: ${_name} is listed twice")
  endif()

  list(APPEND TARVIK_EXPORT_NAMES "${_name}")
  set(TARVIK_EXPORT_RESULT_${_name} "${_result}")
  set(TARVIK_EXPORT_PARAMS_${_name} "${_params}")
  set(TARVIK_EXPORT_DOC_${_name} "${_doc}")
  math(EXPR _bytes "${_argc} * 4")
  # The description as a comment of lines of at most 80 characters.
  string(REPLACE ";" "@SEMICOLON@" _words "${_doc}")
  string(REPLACE " " ";" _words "${_words}")
  set(_comment "/*")
  set(_line "/*")
  foreach(_word IN LISTS _words)
    string(LENGTH "${_line} ${_word}" _width)
    if(_width GREATER 77)
      string(APPEND _comment "\n *")
      set(_line " *")
    endif()
    string(APPEND _comment " ${_word}")
    string(APPEND _line " ${_word}")
  endforeach()
  string(REPLACE "@SEMICOLON@" ";" _comment "${_comment}")
  string(APPEND _prototypes "${_comment} */\nTARVIK_API ${_result} TARVIK_CALL ${_name}(${_params});\n\n")
  if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
    string(APPEND _def "    ${_name}\n")  # x64 has one calling convention and no decoration
  else()
    string(APPEND _def "    ${_name}@${_bytes}\n")
  endif()
  string(APPEND _map "    ${_name};\n")
endforeach()

string(APPEND _map "  local:\n    *;\n};\n")
list(LENGTH TARVIK_EXPORT_NAMES TARVIK_EXPORT_COUNT)
string(STRIP "${_prototypes}" TARVIK_PROTOTYPES)

configure_file("${TARVIK_HEADER_IN}" "${TARVIK_GENERATED_DIR}/tarvik.h" @ONLY NEWLINE_STYLE UNIX)
file(CONFIGURE OUTPUT "${TARVIK_GENERATED_DIR}/Tarvik.def" CONTENT "${_def}" @ONLY NEWLINE_STYLE UNIX)
file(CONFIGURE OUTPUT "${TARVIK_GENERATED_DIR}/tarvik.map" CONTENT "${_map}" @ONLY NEWLINE_STYLE UNIX)
