# Puts the game's package folder together (cmake -P), as the device's
# installer receives it:
#   PACKAGE   the package folder to write (replaced whole)
#   MANIFEST  its package.txt
#   ARCHIVES  the folder holding every resource archive (*.dat)
#   LOOSE     a program folder: every file there but its archives and the
#             programs below goes in (language files, extra packs, credits)
#   PROGRAMS  the programs and the setup library, each under its own name
# Files are hard links where the file system allows it, else copies; the
# build replaces its outputs rather than rewriting them, so a link never
# changes under the package.
cmake_minimum_required(VERSION 3.25)

set(next "${PACKAGE}.new")
file(REMOVE_RECURSE "${next}")
file(MAKE_DIRECTORY "${next}")

function(qel_put from)
  get_filename_component(name "${from}" NAME)
  if(EXISTS "${next}/${name}")
    message(FATAL_ERROR "${name} would go into the package twice")
  endif()
  file(CREATE_LINK "${from}" "${next}/${name}" COPY_ON_ERROR)
endfunction()

set(program_names)
foreach(program IN LISTS PROGRAMS)
  get_filename_component(name "${program}" NAME)
  list(APPEND program_names "${name}")
  qel_put("${program}")
endforeach()

file(GLOB archives LIST_DIRECTORIES false "${ARCHIVES}/*.dat")
foreach(archive IN LISTS archives)
  qel_put("${archive}")
endforeach()

file(GLOB loose LIST_DIRECTORIES false "${LOOSE}/*")
foreach(file IN LISTS loose)
  get_filename_component(name "${file}" NAME)
  if(NOT name MATCHES "\\.dat$" AND NOT name IN_LIST program_names)
    qel_put("${file}")
  endif()
endforeach()

file(COPY_FILE "${MANIFEST}" "${next}/package.txt")

file(REMOVE_RECURSE "${PACKAGE}")
file(RENAME "${next}" "${PACKAGE}")
