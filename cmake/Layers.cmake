# td_layer(NAME DIR [DEPS ...]): one static library from every .cpp below DIR.
# Sources are globbed so that adding a class needs no build-file edit; CONFIGURE_DEPENDS re-globs on build.
function(td_layer name dir)
    cmake_parse_arguments(L "" "" "DEPS;EXCLUDE" ${ARGN})
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
    foreach(ex ${L_EXCLUDE})
        list(FILTER srcs EXCLUDE REGEX "${ex}")
    endforeach()
    if(NOT srcs)
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${L_DEPS})
        return()
    endif()
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${L_DEPS})
endfunction()

# td_library(NAME SOURCES ... DEPS ...): one static library from the listed sources (for layers that share a
# folder with another).
function(td_library name)
    cmake_parse_arguments(L "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${L_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${L_DEPS})
endfunction()

# td_tests(NAME DIR [DEPS ...]): one GoogleTest program from every .cpp in DIR, run by CTest.
function(td_tests name dir)
    cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(NOT srcs)
        return()
    endif()
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE ${L_DEPS} td_testsupport GTest::gtest GTest::gmock)
    target_compile_definitions(${name} PRIVATE TD_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
                                               TD_CONTENT_DIR="${PROJECT_SOURCE_DIR}/content")
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
                         PROPERTIES TIMEOUT 300)
endfunction()
