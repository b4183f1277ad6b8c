# Embedded interface resources: the artwork drawn by tools/asset-generator, the hand-written SVG
# icons of resources/svg and three fonts of Debian's font packages, compiled into one target as
# constant arrays by juceaide. The order and the file names come from resources/EmbeddedResources.txt.
#
# Unlike juce_add_binary_data, the juceaide step depends on every input file, so a changed icon,
# font or generator re-embeds the resources.

# Build-time tools are compiled without optimisation, debug information or sanitizers in every
# flavour: what they draw is the same, the framework's modules that they compile a second time
# take half as long, and the product's sources, which wait for the tools' output, start sooner.
function(vs_build_tool_options target)
    set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS -O0 -g0)
    set_property(TARGET ${target} PROPERTY LINK_OPTIONS "")
endfunction()

# A small JUCE-only static library (core, events, graphics) for build-time tools such as the asset
# generator, whose output the product's shared-code library embeds and so cannot link: the
# embedded data's header, which every product source may include, is written from that output.
function(vs_add_juce_graphics_library name)
    add_library(${name} STATIC)
    vs_build_tool_options(${name})
    target_link_libraries(${name}
        PRIVATE juce::juce_core juce::juce_events juce::juce_graphics
        PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS})
    target_compile_definitions(${name} PUBLIC
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 JUCE_STANDALONE_APPLICATION=1 JUCE_USE_CURL=0
        JUCE_WEB_BROWSER=0 JUCE_DISPLAY_SPLASH_SCREEN=0 JUCE_REPORT_APP_USAGE=0 JUCE_MODAL_LOOPS_PERMITTED=0)
    # Consumers see the module headers and definitions without compiling the modules again.
    foreach(module IN ITEMS juce_core juce_events juce_graphics)
        target_include_directories(${name} PUBLIC $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions(${name} PUBLIC $<TARGET_PROPERTY:${module},INTERFACE_COMPILE_DEFINITIONS>)
    endforeach()
endfunction()

# Finds a font file of a Debian font package; fails the configuration with a hint when it is missing.
function(_vs_find_font out file_name package)
    find_file(${out} "${file_name}"
        PATHS /usr/share/fonts /usr/local/share/fonts
        PATH_SUFFIXES truetype/open-sans opentype/inter truetype/inter
        NO_CMAKE_FIND_ROOT_PATH)
    if(NOT ${out})
        message(FATAL_ERROR "Font ${file_name} not found: install the Debian package ${package} (scripts/setup).")
    endif()
endfunction()

# vs_add_embedded_resources(<target> GENERATOR <asset generator target>)
# Generates the resource module and adds it to <target>; its header "EmbeddedData.h" (namespace
# EmbeddedData) is on <target>'s private include path.
function(vs_add_embedded_resources target)
    cmake_parse_arguments(ARG "" "GENERATOR" "" ${ARGN})
    set(manifest "${PROJECT_SOURCE_DIR}/resources/EmbeddedResources.txt")
    set(svg_dir "${PROJECT_SOURCE_DIR}/resources/svg")
    set(out_dir "${CMAKE_BINARY_DIR}/embedded-resources")
    set(art_dir "${out_dir}/artwork")
    set(code_dir "${out_dir}/code")
    file(MAKE_DIRECTORY "${art_dir}" "${code_dir}")
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${manifest}")

    _vs_find_font(VS_FONT_OPEN_SANS_BOLD OpenSans-Bold.ttf fonts-open-sans)
    _vs_find_font(VS_FONT_OPEN_SANS_REGULAR OpenSans-Regular.ttf fonts-open-sans)
    _vs_find_font(VS_FONT_INTER_REGULAR Inter-Regular.otf fonts-inter)
    set(font_OpenSans-Bold.ttf "${VS_FONT_OPEN_SANS_BOLD}")
    set(font_OpenSans-Regular.ttf "${VS_FONT_OPEN_SANS_REGULAR}")
    # The Inter data keeps its OpenType bytes but is embedded under a .ttf resource name.
    set(inter_copy "${out_dir}/fonts/InterRegular.ttf")
    add_custom_command(OUTPUT "${inter_copy}"
        COMMAND ${CMAKE_COMMAND} -E copy "${VS_FONT_INTER_REGULAR}" "${inter_copy}"
        DEPENDS "${VS_FONT_INTER_REGULAR}"
        VERBATIM)
    set(font_InterRegular.ttf "${inter_copy}")

    file(STRINGS "${manifest}" lines REGEX "^[a-z]")
    set(inputs)
    set(artwork)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
        list(GET fields 0 kind)
        list(GET fields 1 file_name)
        if(kind STREQUAL "font")
            if(NOT DEFINED font_${file_name})
                message(FATAL_ERROR "EmbeddedResources.txt: unknown font ${file_name}")
            endif()
            list(APPEND inputs "${font_${file_name}}")
        elseif(kind STREQUAL "svg")
            list(APPEND inputs "${svg_dir}/${file_name}")
        elseif(kind STREQUAL "png" OR kind STREQUAL "jpg")
            string(REGEX REPLACE "\\.[a-z]+$" "" base "${file_name}")
            list(APPEND artwork "${art_dir}/${file_name}" "${art_dir}/${base}@2x.${kind}")
            list(APPEND inputs "${art_dir}/${file_name}" "${art_dir}/${base}@2x.${kind}")
        else()
            message(FATAL_ERROR "EmbeddedResources.txt: unknown kind '${kind}' in '${line}'")
        endif()
    endforeach()

    # The generator draws every png/jpg line of the manifest; it uses the interface fonts for the
    # texts of the onboarding pictures.
    add_custom_command(OUTPUT ${artwork}
        COMMAND ${ARG_GENERATOR} "${manifest}" "${art_dir}" "${VS_FONT_OPEN_SANS_REGULAR}" "${VS_FONT_OPEN_SANS_BOLD}"
        DEPENDS ${ARG_GENERATOR} "${manifest}" "${VS_FONT_OPEN_SANS_REGULAR}" "${VS_FONT_OPEN_SANS_BOLD}"
        COMMENT "Drawing the interface artwork"
        VERBATIM)

    list(JOIN inputs "\n" input_text)
    set(input_list "${out_dir}/input_file_list")
    file(GENERATE OUTPUT "${input_list}" CONTENT "${input_text}\n")

    list(LENGTH inputs count)
    set(sources)
    foreach(index RANGE 1 ${count})
        list(APPEND sources "${code_dir}/BinaryData${index}.cpp")
    endforeach()
    add_custom_command(OUTPUT ${sources} "${code_dir}/EmbeddedData.h"
        COMMAND juce::juceaide binarydata EmbeddedData EmbeddedData.h "${code_dir}" "${input_list}"
        DEPENDS "${input_list}" ${inputs}
        COMMENT "Embedding ${count} interface resources"
        VERBATIM)

    target_sources(${target} PRIVATE ${sources} "${code_dir}/EmbeddedData.h")
    target_include_directories(${target} PRIVATE "${code_dir}")
endfunction()
