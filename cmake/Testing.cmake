# tavik_add_gtest(<target>): registers a GoogleTest program with CTest. Natively each test case
# becomes its own CTest test; in the Windows cross build the whole program runs once under Wine
# (through CMAKE_CROSSCOMPILING_EMULATOR), since listing the cases would start Wine at build time.
function(tavik_add_gtest target)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# One test a case of an end-to-end script: GROUP.CASE runs `bash SCRIPT CASE` from the calling
# folder, with the variables of ENVIRONMENT (NAME=VALUE each) and the TIMEOUT in seconds, and any
# further test PROPERTIES (name value ...).
function(tavik_add_script_cases group script)
  cmake_parse_arguments(arg "" "TIMEOUT" "ENVIRONMENT;CASES;PROPERTIES" ${ARGN})
  foreach(case IN LISTS arg_CASES)
    add_test(NAME ${group}.${case} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/${script} ${case})
    set_tests_properties(${group}.${case} PROPERTIES
      ENVIRONMENT "${arg_ENVIRONMENT}" TIMEOUT ${arg_TIMEOUT} ${arg_PROPERTIES})
  endforeach()
endfunction()
