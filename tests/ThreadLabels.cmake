# Read by ctest after the test lists: labels "threads" the tests that run
# more than one thread (the master's, an audio thread, the update check's,
# the render thread, the aligner's workers), which ThreadSanitizer runs
# (ctest -L threads).
set(TAVO_THREADED_SUITES
    AlignCommand AudioThreadAutomation BlockWorkers DisplayHandoff EditorHosting EndToEnd
    FilmStripSlider GraphRendering MainViewTest MasterSchedule OfflineDeadline OfflineRender
    ParamSliderTest PluginBundles RealtimeSafety Soak TwoFormats UpdateCheck UpdateCheckCase
    AboutScreen LiveTimeAlignment)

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
