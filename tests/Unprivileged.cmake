# Root ignores file modes and the serial exclusive-open flag, so a test about
# permissions or exclusive access proves nothing when only root runs it.
# korvane_add_unprivileged_test(NAME <name> TARGET <gtest executable>
#                               FILTER <gtest filter> [LABELS ...])
# registers the chosen cases once more, run as the user nobody (65534) with no
# supplementary groups. When the suite itself runs unprivileged, the cases
# simply run again as that user.
find_program(KORVANE_SETPRIV setpriv)

function(korvane_add_unprivileged_test)
  cmake_parse_arguments(ARG "" "NAME;TARGET;FILTER" "LABELS" ${ARGN})
  if(WIN32)
    return()
  endif()
  if(NOT KORVANE_SETPRIV)
    message(FATAL_ERROR "setpriv (util-linux) is needed for the unprivileged test runs")
  endif()
  # The wrapper drops to nobody only when started as root.
  add_test(NAME unprivileged.${ARG_NAME}
    COMMAND sh -c "if [ \"$(id -u)\" = 0 ]; then exec \"$0\" --reuid=65534 --regid=65534 --clear-groups \"$@\"; else shift; exec \"$@\"; fi"
            ${KORVANE_SETPRIV} -- $<TARGET_FILE:${ARG_TARGET}> --gtest_filter=${ARG_FILTER})
  set_tests_properties(unprivileged.${ARG_NAME} PROPERTIES
    LABELS "unprivileged;${ARG_LABELS}" TIMEOUT 300
    ENVIRONMENT "TMPDIR=/tmp"
    # A filter that matches nothing must not pass quietly.
    FAIL_REGULAR_EXPRESSION "Running 0 tests")
endfunction()
