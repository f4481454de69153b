# Makes the export files of the filter from the one list of its exported
# names (src/mdbfilter.exports), in the build folder:
#   mdbfilter.def    the Windows module definition (an alias as NAME = TARGET)
#   mdbfilter.map    the ELF version script: the names global, all else local
#   mdbfilter.names  every exported name, one a line, for check-exports.sh
# and sets MDBFILTER_EXPORT_ALIASES to the aliases as NAME=TARGET. The build
# is configured again whenever the list changes.
function(mdbfilter_make_export_files list_file out_dir)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  file(STRINGS ${list_file} lines)
  set(names)
  set(plain)
  set(aliases)
  set(def_aliases)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    elseif(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*) *= *([A-Za-z_][A-Za-z0-9_]*)$")
      list(APPEND names ${CMAKE_MATCH_1})
      list(APPEND aliases "${CMAKE_MATCH_1}=${CMAKE_MATCH_2}")
      list(APPEND def_aliases "${CMAKE_MATCH_1} = ${CMAKE_MATCH_2}")
    elseif(line MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
      list(APPEND names ${line})
      list(APPEND plain ${line})
    else()
      message(FATAL_ERROR "${list_file}: not a name: '${line}'")
    endif()
  endforeach()

  set(def "; Made from src/mdbfilter.exports; edit that list, not this file.\n")
  string(APPEND def "LIBRARY mdbfilter.dll\nEXPORTS\n")
  foreach(n IN LISTS plain def_aliases)
    string(APPEND def "    ${n}\n")
  endforeach()
  set(map "/* Made from src/mdbfilter.exports; edit that list, not this file. */\n{\n  global:\n")
  foreach(n IN LISTS names)
    string(APPEND map "    ${n};\n")
  endforeach()
  string(APPEND map "  local: *;\n};\n")
  list(JOIN names "\n" all)

  # Written only when they change, so that an unchanged list relinks nothing.
  file(CONFIGURE OUTPUT ${out_dir}/mdbfilter.def CONTENT "${def}" @ONLY)
  file(CONFIGURE OUTPUT ${out_dir}/mdbfilter.map CONTENT "${map}" @ONLY)
  file(CONFIGURE OUTPUT ${out_dir}/mdbfilter.names CONTENT "${all}\n" @ONLY)
  set(MDBFILTER_EXPORT_ALIASES ${aliases} PARENT_SCOPE)
endfunction()
