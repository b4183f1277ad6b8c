# The framework's VST3 client (its plug-in wrapper) is compiled from a patched copy in the build
# folder, while the framework itself stays as Debian installs it. The patch, explained in the
# README, makes the wrapper tell the host what a state restore changed only once the host's call
# has returned. Configuring fails when the patch no longer applies to the installed framework.

function(vs_use_patched_vst3_client)
    set(client "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    set(original "${client}/VST3/juce_VST3_Wrapper.cpp")
    set(entry "${client}/juce_audio_plugin_client_VST3.cpp")
    set(patch_file "${PROJECT_SOURCE_DIR}/cmake/patches/juce_VST3_Wrapper.patch")
    set(folder "${CMAKE_BINARY_DIR}/juce-vst3-client")
    set(patched "${folder}/juce_VST3_Wrapper.cpp")
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}" "${patch_file}")

    find_program(VS_PATCH_PROGRAM patch)
    if(NOT VS_PATCH_PROGRAM)
        message(FATAL_ERROR "The program \"patch\" is needed to build the VST3 client (Debian package \"patch\")")
    endif()

    # The framework's sources have Windows line ends; the copy and the patch have Unix ones.
    file(READ "${original}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    file(WRITE "${folder}/work/original.cpp" "${text}")
    file(REMOVE "${folder}/work/patched.cpp")
    execute_process(COMMAND "${VS_PATCH_PROGRAM}" --batch --forward --fuzz=0 --reject-file=- --quiet
                            --output=${folder}/work/patched.cpp ${folder}/work/original.cpp ${patch_file}
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0 OR NOT EXISTS "${folder}/work/patched.cpp")
        message(FATAL_ERROR "The patch ${patch_file} does not apply to the framework's VST3 client "
                            "${original}:\n${output}\nMake the patch again for this version of the framework.")
    endif()
    # Copied only when it changed, so that configuring again compiles nothing anew.
    file(COPY_FILE "${folder}/work/patched.cpp" "${patched}" ONLY_IF_DIFFERENT)

    get_target_property(sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(FIND sources "${entry}" index)
    if(index EQUAL -1)
        message(FATAL_ERROR "The framework's VST3 client target does not compile ${entry}: the patched copy cannot replace it")
    endif()
    list(REMOVE_AT sources ${index})
    list(APPEND sources "${patched}")
    set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${sources}")

    # The copy names the client's own headers relative to its original folder.
    set_source_files_properties("${patched}" PROPERTIES COMPILE_OPTIONS "-iquote;${client}/VST3")
endfunction()
