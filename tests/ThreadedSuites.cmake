# The test suites that run more than one thread (the master's, an audio
# thread, the update check's, the render thread, the aligner's workers):
# ThreadSanitizer builds only their files and runs only them (ctest label
# "threads", given by ThreadLabels.cmake).
set(TAVO_THREADED_SUITES
    AlignCommand AudioThreadAutomation BlockWorkers DisplayHandoff EditorHosting EndToEnd
    FilmStripSlider GraphRendering MainViewTest MasterSchedule OfflineDeadline OfflineRender
    ParamSliderTest PluginBundles RealtimeSafety Soak TwoFormats UpdateCheck UpdateCheckCase
    AboutScreen LiveTimeAlignment TimeAlignmentThreads HostThreads)
