# The plug-in in its three formats, named as cmake/Identity.cmake says.
juce_add_plugin(Tavo
    PRODUCT_NAME "${TAVO_PRODUCT_NAME}"
    COMPANY_NAME "${TAVO_COMPANY_NAME}"
    COMPANY_WEBSITE "${TAVO_COMPANY_WEBSITE}"
    COMPANY_EMAIL "${TAVO_COMPANY_EMAIL}"
    DESCRIPTION "${TAVO_PRODUCT_NAME}"
    VERSION "${PROJECT_VERSION}"
    PLUGIN_MANUFACTURER_CODE "${TAVO_MANUFACTURER_CODE}"
    PLUGIN_CODE "${TAVO_PLUGIN_CODE}"
    FORMATS LV2 VST3 Standalone
    LV2URI "${TAVO_LV2_URI}"
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Fx Tools
    COPY_PLUGIN_AFTER_BUILD FALSE)

target_sources(Tavo PRIVATE "${CMAKE_SOURCE_DIR}/plugin/PluginEntry.cpp")

# Debian's JUCE derives the URI in the binary from the product name before it
# reads LV2URI, so the binary and manifest.ttl would disagree: pin it.
target_compile_definitions(Tavo PUBLIC
    JucePlugin_LV2URI="${TAVO_LV2_URI}")

target_link_libraries(Tavo PRIVATE tavo_editor tavo_engine)

# Only the entry points leave the binaries; everything else stays private to
# each, whatever other plug-ins a host loads beside it. The binaries are never
# unloaded once loaded: the schemas register with the shared Protocol Buffers
# runtime when loaded and cannot be withdrawn, so loading them a second time
# after an unload (hosts do, when they rescan) would end the process.
target_link_options(Tavo_LV2 PRIVATE "-Wl,--version-script=${CMAKE_SOURCE_DIR}/plugin/lv2-exports.map" "-Wl,-z,nodelete")
target_link_options(Tavo_VST3 PRIVATE "-Wl,--version-script=${CMAKE_SOURCE_DIR}/plugin/vst3-exports.map" "-Wl,-z,nodelete")

# Scale points in plain values, and the plug-in's class and licence, in
# dsp.ttl after the framework writes it.
add_executable(tavo-lv2-scale-points "${CMAKE_SOURCE_DIR}/tools/lv2/PlainScalePoints.cpp")
add_dependencies(Tavo_LV2 tavo-lv2-scale-points)

add_custom_command(TARGET Tavo_LV2 POST_BUILD
    COMMAND tavo-lv2-scale-points "$<TARGET_FILE_DIR:Tavo_LV2>/dsp.ttl"
    COMMAND "${CMAKE_COMMAND}"
        "-DTTL=$<TARGET_FILE_DIR:Tavo_LV2>/dsp.ttl"
        "-DURI=${TAVO_LV2_URI}"
        "-DLICENCE=${TAVO_COMPANY_WEBSITE}/licence"
        -P "${CMAKE_SOURCE_DIR}/cmake/Lv2Metadata.cmake"
    VERBATIM)

# cmake --install puts the bundles where Linux hosts look for them: lib/lv2
# and lib/vst3 under the prefix (/usr/local, or ~/.local for one user), and
# the standalone application in bin.
include(GNUInstallDirs)
set(TAVO_ARTEFACTS "${CMAKE_BINARY_DIR}/Tavo_artefacts/$<CONFIG>")
install(DIRECTORY "${TAVO_ARTEFACTS}/LV2/Tavo.lv2" DESTINATION "${CMAKE_INSTALL_LIBDIR}/lv2" USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${TAVO_ARTEFACTS}/VST3/Tavo.vst3" DESTINATION "${CMAKE_INSTALL_LIBDIR}/vst3" USE_SOURCE_PERMISSIONS)
install(PROGRAMS "${TAVO_ARTEFACTS}/Standalone/Tavo" DESTINATION "${CMAKE_INSTALL_BINDIR}")
