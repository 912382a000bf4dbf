# add_desktop_suite(NAME name COMMAND command... GENERATIONS host chroot... TIMEOUT seconds
#                   [SKIP_RETURN_CODE code])
# One ctest test per generation of a desktop, "<generation>" in NAME and COMMAND standing for it.
# The first generation is this host's, where the sanitized test build runs; the others run in
# chroots, with the released tools (DESKTOP_TOOLS_DIR). A suite reads its generation from
# DESKTOP_GENERATION and skips without root.
#
# Every desktop test takes one lock, whatever its generation: sessions of one chroot share its
# mounts, and on two cores two software-rendered compositors side by side starve each other until
# synthetic drags and focus changes time out. The other core runs the tests that need no desktop.
#
# The desktop tests are the run's longest chain, so they go first, even in a tree with no timings
# yet (ctest starts the costliest first): a generation's desktops back to back, this host's first,
# each generation's in the order their suites are registered (GNOME, KWin, sway).
function(add_desktop_suite)
  cmake_parse_arguments(PARSE_ARGV 0 suite "" "NAME;TIMEOUT;SKIP_RETURN_CODE" "COMMAND;GENERATIONS")
  list(GET suite_GENERATIONS 0 host)
  get_property(registered GLOBAL PROPERTY DESKTOP_SUITES_REGISTERED)
  math(EXPR registered "${registered} + 1")
  set_property(GLOBAL PROPERTY DESKTOP_SUITES_REGISTERED ${registered})
  set(generation_index 0)
  foreach(generation IN LISTS suite_GENERATIONS)
    math(EXPR cost "10000 - 1000 * ${generation_index} - ${registered}")
    math(EXPR generation_index "${generation_index} + 1")
    string(REPLACE "<generation>" "${generation}" name "${suite_NAME}")
    string(REPLACE "<generation>" "${generation}" command "${suite_COMMAND}")
    set(environment DESKTOP_GENERATION=${generation})
    if(NOT generation STREQUAL host)
      list(APPEND environment DESKTOP_TOOLS_DIR=${RELEASED_TOOLS_DIR})
    endif()
    add_test(NAME ${name} COMMAND ${command})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "${environment}" TIMEOUT ${suite_TIMEOUT} RESOURCE_LOCK desktop_session COST ${cost}
      SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" LABELS desktop)
    if(suite_SKIP_RETURN_CODE)
      set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE ${suite_SKIP_RETURN_CODE})
    endif()
  endforeach()
endfunction()

# add_desktop_suite_program(target SOURCES source... HELPERS MACRO=helper_target...
#                           [DEFINITIONS definition...] [LIBS library...])
# A desktop suite's GoogleTest program: it gets each helper program's path (a client it copies
# into its sessions) as MACRO, and the test build's and the released tools are built before it.
function(add_desktop_suite_program target)
  cmake_parse_arguments(PARSE_ARGV 1 program "" "" "SOURCES;HELPERS;DEFINITIONS;LIBS")
  add_executable(${target} ${program_SOURCES})
  target_link_libraries(${target} PRIVATE desktop_cases GTest::gtest_main ${program_LIBS})
  target_compile_definitions(${target} PRIVATE ${program_DEFINITIONS})
  add_dependencies(${target} activeprobe grabsentry sightcheck released_tools)
  foreach(helper IN LISTS program_HELPERS)
    string(REPLACE "=" ";" helper ${helper})
    list(GET helper 0 macro)
    list(GET helper 1 helper_target)
    target_compile_definitions(${target} PRIVATE ${macro}="$<TARGET_FILE:${helper_target}>")
    add_dependencies(${target} ${helper_target})
  endforeach()
endfunction()
