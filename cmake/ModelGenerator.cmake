# The model classes of the web-service client are written from the key tables in
# webapi/model/tables/ by tools/model-generator/generate_models.py. They are committed; the
# generator runs at configure time, rewriting only classes whose tables changed, and a changed
# table or generator makes the next build configure (and so generate) again.

set(VS_MODEL_GENERATOR "${PROJECT_SOURCE_DIR}/tools/model-generator/generate_models.py")

function(vs_generate_models)
    file(GLOB tables CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/webapi/model/tables/*.models")
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        ${tables} "${VS_MODEL_GENERATOR}")
    execute_process(
        COMMAND "${Python3_EXECUTABLE}" "${VS_MODEL_GENERATOR}"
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
