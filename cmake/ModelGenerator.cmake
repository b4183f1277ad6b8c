# The model classes of the web-service client are written from the key tables in
# webapi/model/tables/ by tools/model-generator/generate_models.py. They are committed; the
# generator runs at configure time, rewriting only classes whose tables changed, and a changed
# table or generator makes the next build configure (and so generate) again.

set(VS_MODEL_GENERATOR "${PROJECT_SOURCE_DIR}/tools/model-generator/generate_models.py")

# vs_generate_models([TABLES folder OUTPUT folder INCLUDE_DIR path]): the product's tables into
# webapi/model/ by default; tests pass a table folder of their own and an output in the build tree.
function(vs_generate_models)
    cmake_parse_arguments(ARG "" "TABLES;OUTPUT;INCLUDE_DIR" "" ${ARGN})
    set(arguments)
    if(ARG_TABLES)
        list(APPEND arguments --tables "${ARG_TABLES}" --output "${ARG_OUTPUT}" --include-dir "${ARG_INCLUDE_DIR}")
    else()
        set(ARG_TABLES "${PROJECT_SOURCE_DIR}/webapi/model/tables")
    endif()

    file(GLOB tables CONFIGURE_DEPENDS "${ARG_TABLES}/*.models")
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        ${tables} "${VS_MODEL_GENERATOR}")
    execute_process(
        COMMAND "${Python3_EXECUTABLE}" "${VS_MODEL_GENERATOR}" ${arguments}
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "The model generator failed:\n${errors}")
    endif()
    if(output)
        message(STATUS "${output}")
    endif()
endfunction()
