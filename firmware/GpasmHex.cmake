# korvane_gpasm_hex(OUTPUT file.hex SOURCE file.asm [PROCESSOR p16f877a]
#                   [DEFINES NAME=VALUE ...] [DEPENDS ...])
# Assembles an absolute-mode PIC source into a HEX file with CR LF line ends
# (gpasm -n), as HEX files usually come; korvane reads LF-only files as well.
function(korvane_gpasm_hex)
  cmake_parse_arguments(ARG "" "OUTPUT;SOURCE;PROCESSOR" "DEFINES;DEPENDS" ${ARGN})
  set(defines)
  if(ARG_PROCESSOR)
    list(APPEND defines -p ${ARG_PROCESSOR})
  endif()
  foreach(define IN LISTS ARG_DEFINES)
    list(APPEND defines -D ${define})
  endforeach()
  get_filename_component(source_dir ${ARG_SOURCE} DIRECTORY)
  add_custom_command(
    OUTPUT ${ARG_OUTPUT}
    COMMAND ${KORVANE_GPASM} -q -n -I ${source_dir} -I ${CMAKE_CURRENT_FUNCTION_LIST_DIR} ${defines} -o ${ARG_OUTPUT} ${ARG_SOURCE}
    DEPENDS ${ARG_SOURCE} ${ARG_DEPENDS}
    COMMENT "gpasm ${ARG_OUTPUT}"
    VERBATIM)
endfunction()
