# Read by ctest after the test lists: labels "threads" the tests of the suites
# that run more than one thread, which ThreadSanitizer runs (ctest -L threads).
include("${CMAKE_CURRENT_LIST_DIR}/ThreadedSuites.cmake")

foreach(list IN ITEMS tavo_tests_TESTS tavo_editor_tests_TESTS tavo_bundle_tests_TESTS)
    foreach(test IN LISTS ${list})
        # Names are Suite.Case, or Instances/Suite.Case/N for parameterised ones.
        string(REGEX REPLACE "^([^/]*/)?([^.]+)\\..*$" "\\2" suite "${test}")
        list(FIND TAVO_THREADED_SUITES "${suite}" index) # ctest runs this without if(IN_LIST)
        if(index GREATER -1)
            set_tests_properties("${test}" PROPERTIES LABELS threads)
        endif()
    endforeach()
endforeach()
