# Shared build rules: the plug-in's shared-code library (JUCE modules and every product source,
# compiled once), the VST3 module, and helpers for the test programs and tools that link it.

set(VS_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_PLUGINHOST_VST3=1
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_MODAL_LOOPS_PERMITTED=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

set(VS_JUCE_MODULES
    juce::juce_audio_processors
    juce::juce_audio_formats
    juce::juce_dsp
    juce::juce_gui_extra
    juce::juce_cryptography)

# System libraries that Debian's repacked JUCE needs and that only juce_add_* targets receive.
set(VS_SYSTEM_LIBS
    juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    ZLIB::ZLIB
    CURL::libcurl
    cpprestsdk::cpprest
    OpenSSL::SSL
    OpenSSL::Crypto
    Boost::boost
    Threads::Threads
    ${CMAKE_DL_LIBS})

# Product sources: every .cpp of the subsystem folders.
function(vs_collect_product_sources out)
    set(dirs core platform engine content webapi/model webapi/api services plugin ui/toolkit ui/editor)
    set(all)
    foreach(d IN LISTS dirs)
        file(GLOB srcs CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${d}/*.cpp")
        list(APPEND all ${srcs})
    endforeach()
    set(${out} ${all} PARENT_SCOPE)
endfunction()

# Compiles the target's sources in groups of about `size` per unit, in path order: sources of one
# folder share most of their headers (the framework's, the REST library's), which then cost one
# parse per group instead of one per file. Sources with their own definitions, options or group,
# and sources outside the checkout or generated into the build folder, are compiled on their own.
function(vs_group_sources target prefix size)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    # GCC takes a grouped source for a header and warns of every class deriving from one in an
    # anonymous namespace (each test fixture), which is right for a source compiled on its own.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    get_target_property(srcs ${target} SOURCES)
    list(SORT srcs)
    foreach(src IN LISTS srcs)
        if(NOT src MATCHES "\\.cpp$")
            continue()
        endif()
        get_source_file_property(defs "${src}" TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
        get_source_file_property(opts "${src}" TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
        get_source_file_property(group "${src}" TARGET_DIRECTORY ${target} UNITY_GROUP)
        if(defs OR opts OR group)
            continue()
        endif()
        get_filename_component(dir "${src}" DIRECTORY)
        file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${dir}")
        if(rel MATCHES "^\\.\\." OR dir MATCHES "^${CMAKE_BINARY_DIR}/")
            continue()
        endif()
        string(MAKE_C_IDENTIFIER "${prefix}_${rel}" key)
        if(NOT DEFINED count_${key})
            set(count_${key} 0)
        endif()
        math(EXPR batch "${count_${key}} / ${size}")
        math(EXPR count_${key} "${count_${key}} + 1")
        set_source_files_properties("${src}" TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${key}_${batch}")
    endforeach()
endfunction()

# A GoogleTest program built from every .cpp of one test folder. With SHARDS n, ctest runs it as n
# tests (<name>-1 .. <name>-n), each running every n-th test case, so that the longest programs
# spread over the cores instead of finishing last on one.
function(vs_add_test_program name folder)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "SHARDS" "")
    file(GLOB srcs CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp")
    if(NOT srcs)
        return()
    endif()
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE vs_test_support vs_fixtures VenueSimulacrum GTest::gtest GTest::gmock ${VS_SYSTEM_LIBS})
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/tests")
    vs_group_sources(${name} ${name} 6)
    if(NOT arg_SHARDS)
        set(arg_SHARDS 1)
    endif()
    foreach(index RANGE 1 ${arg_SHARDS})
        if(arg_SHARDS EQUAL 1)
            set(test ${name})
            set(sharding)
        else()
            set(test ${name}-${index})
            math(EXPR shard "${index} - 1")
            set(sharding "GTEST_TOTAL_SHARDS=${arg_SHARDS};GTEST_SHARD_INDEX=${shard};")
        endif()
        # Every product folder points into a scratch folder of this run of the test, set before
        # the program starts so that even constants built at load time never see the real home
        # folder; runs side by side (copies of the suites) each have their own.
        add_test(NAME ${test}
                 COMMAND sh "${PROJECT_SOURCE_DIR}/tests/support/run-in-scratch.sh"
                         "${CMAKE_BINARY_DIR}/test-scratch/${test}" $<TARGET_FILE:${name}> --gtest_color=no)
        set_tests_properties(${test} PROPERTIES
            TIMEOUT 1800
            LABELS "${folder}"
            ENVIRONMENT "${sharding}")
    endforeach()
endfunction()
