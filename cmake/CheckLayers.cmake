# The folders are layers, from the ground up: a source file may include headers of its own layer
# and of the layers below it, never of a layer above. tests/, tools/ and bench/ may include any.
#
# Run at configure time (CMakeLists.txt) and as the ctest "layer_check":
#   cmake -DVS_SOURCE_DIR=<tree> -P cmake/CheckLayers.cmake

set(VS_LAYERS core platform engine content webapi/model webapi/api services plugin ui/toolkit ui/editor)

# The index of the layer that holds a path below the tree ("engine/RealFFT.h"), or -1.
function(_vs_layer_of path out)
    set(found -1)
    set(index 0)
    foreach(layer IN LISTS VS_LAYERS)
        string(LENGTH "${layer}/" length)
        string(SUBSTRING "${path}" 0 ${length} head)
        if(head STREQUAL "${layer}/")
            set(found ${index})
        endif()
        math(EXPR index "${index} + 1")
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Fails with one line per include that runs up a layer.
function(vs_check_layers source_dir)
    set(faults)
    foreach(layer IN LISTS VS_LAYERS)
        file(GLOB files RELATIVE "${source_dir}" "${source_dir}/${layer}/*.h" "${source_dir}/${layer}/*.cpp")
        _vs_layer_of("${layer}/" own)
        foreach(file IN LISTS files)
            file(STRINGS "${source_dir}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
            foreach(line IN LISTS lines)
                string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
                _vs_layer_of("${included}" target)
                if(target GREATER own)
                    list(GET VS_LAYERS ${target} above)
                    list(APPEND faults "  ${file} includes \"${included}\": ${layer}/ may not include ${above}/, a layer above it")
                endif()
            endforeach()
        endforeach()
    endforeach()
    if(faults)
        list(JOIN faults "\n" text)
        list(JOIN VS_LAYERS " < " order)
        message(FATAL_ERROR "Layer check: an include runs up a layer (from the ground up: ${order}):\n${text}")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND VS_SOURCE_DIR)
    vs_check_layers("${VS_SOURCE_DIR}")
endif()
