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

# A GoogleTest program built from every .cpp of one test folder.
function(vs_add_test_program name folder)
    file(GLOB srcs CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp")
    if(NOT srcs)
        return()
    endif()
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE vs_test_support vs_fixtures VenueSimulacrum GTest::gtest GTest::gmock ${VS_SYSTEM_LIBS})
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/tests")
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
    # Every product folder points into a scratch folder of this test program, set before the
    # program starts so that even constants built at load time never see the real home folder.
    set(scratch "${CMAKE_BINARY_DIR}/test-scratch/${name}")
    set_tests_properties(${name} PROPERTIES
        TIMEOUT 1800
        LABELS "${folder}"
        ENVIRONMENT "VS_TEST_SCRATCH=${scratch};HOME=${scratch}/home;VS_DOCUMENTS_DIR=${scratch}/home/Documents;VS_DATA_DIR=${scratch}/data;VS_CACHE_DIR=${scratch}/cache;VS_REGISTRY_FILE=${scratch}/registry.json;XDG_CONFIG_HOME=${scratch}/home/.config;XDG_CACHE_HOME=${scratch}/home/.cache;XDG_DATA_HOME=${scratch}/home/.local/share")
endfunction()
