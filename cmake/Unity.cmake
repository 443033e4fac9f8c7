# Our targets compile as unity builds: their sources in batches, so that the
# framework's headers (most of each file's compile time) are read once a
# batch instead of once a file. Sources with options of their own (the
# kernels, the -O3 files) compile on their own, as CMake does for them, and
# so do those that include Xlib, whose macros (Success, Status, None) break
# whatever follows them. Turn it off while working on one file, to rebuild
# just that file.
option(TAVO_UNITY_BUILD "Compile our own targets in batches of sources" ON)

function(tavo_unity_build)
    if(NOT TAVO_UNITY_BUILD)
        return()
    endif()

    foreach(target IN LISTS ARGN)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
        # A type from a file's anonymous namespace in a class of that file is
        # fine: the batch includes the file, but nothing else sees it.
        target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
        get_target_property(sources ${target} SOURCES)
        get_target_property(source_dir ${target} SOURCE_DIR)

        foreach(source IN LISTS sources)
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}")
            if(EXISTS "${source}")
                file(STRINGS "${source}" xlib REGEX "#include [<\"](X11/|support/BareDisplay\\.h)")
                if(xlib)
                    set_source_files_properties("${source}" TARGET_DIRECTORY ${target}
                        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
                endif()
            endif()
        endforeach()
    endforeach()
endfunction()
