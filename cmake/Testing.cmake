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
