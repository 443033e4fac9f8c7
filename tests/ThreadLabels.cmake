# Read by ctest after the test lists: labels "threads" the tests of the suites
# that run more than one thread, which ThreadSanitizer runs (ctest -L threads),
# and "editor" the editor's tests, which reach Mesa's OpenGL (whose generated
# code allocates for the process's life, from frames no leak suppression can
# name: AddressSanitizer runs them without the leak check, ctest -L editor).
include("${CMAKE_CURRENT_LIST_DIR}/ThreadedSuites.cmake")

foreach(list IN ITEMS tavo_tests_TESTS tavo_editor_tests_TESTS tavo_bundle_tests_TESTS)
    string(FIND "${list}" "editor" editorList) # no if(STREQUAL) on a name that is also a variable
    foreach(test IN LISTS ${list})
        # Names are Suite.Case, or Instances/Suite.Case/N for parameterised ones.
        string(REGEX REPLACE "^([^/]*/)?([^.]+)\\..*$" "\\2" suite "${test}")
        list(FIND TAVO_THREADED_SUITES "${suite}" index) # ctest runs this without if(IN_LIST)
        set(labels "")

        if(index GREATER -1)
            list(APPEND labels threads)
        endif()

        if(editorList GREATER -1)
            list(APPEND labels editor)
        endif()

        if(labels)
            set_tests_properties("${test}" PROPERTIES LABELS "${labels}")
        endif()
    endforeach()
endforeach()
