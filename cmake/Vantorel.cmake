# Shared build settings for every library and test program of the project.

function(vantorel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  # In a unity batch every source is an included file, and GCC then warns of each test fixture
  # kept in an anonymous namespace, as it would of one in a header.
  if(VANTOREL_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# vantorel_library(name SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A static library. Its users reach its headers as "folder/Name.h" through an include root that
# holds its own folder and nothing else of the tree, so a header of a library not linked is not
# found.
function(vantorel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${CMAKE_BINARY_DIR}/include-roots/${name})
  if(NOT EXISTS ${root}/${folder})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${name} PUBLIC ${root})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  vantorel_warnings(${name})
endfunction()

# vantorel_test(name SOURCES ... LIBS ... [WIDGETS])
# One GoogleTest program. Several test folders may join one program: the first call makes it,
# each later one adds its folder's sources and links, so related folders' cases link the
# program's libraries once. Joined folders share one main (WIDGETS or not). Tests are discovered
# when CTest runs, so discovery never needs the fixtures, and each case keeps its name whatever
# program holds it. WIDGETS links the offscreen QApplication main instead of gtest_main.
function(vantorel_test name)
  cmake_parse_arguments(ARG "WIDGETS" "" "SOURCES;LIBS" ${ARGN})
  set(sources)
  foreach(s IN LISTS ARG_SOURCES)
    get_filename_component(s ${s} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND sources ${s})
  endforeach()
  if(TARGET ${name})
    get_target_property(widgets ${name} VANTOREL_TEST_WIDGETS)
    if(NOT widgets STREQUAL ARG_WIDGETS)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR} joins ${name}, whose main differs (WIDGETS)")
    endif()
    # A helper source two joined folders both list is compiled once.
    get_target_property(have ${name} SOURCES)
    list(REMOVE_ITEM sources ${have})
    target_sources(${name} PRIVATE ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    return()
  endif()
  add_executable(${name} ${sources})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    VANTOREL_TEST_WIDGETS ${ARG_WIDGETS})
  if(ARG_WIDGETS)
    target_link_libraries(${name} PRIVATE vantorel_test_main_widgets)
  else()
    target_link_libraries(${name} PRIVATE vantorel_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    VANTOREL_FIXTURE_DIR="${VANTOREL_FIXTURE_DIR}"
    VANTOREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VANTOREL_BIN_DIR="${VANTOREL_BIN_DIR}")
  vantorel_warnings(${name})
  vantorel_test_groups(${name})
endfunction()

# CTest lists the program's cases when it runs (after a build that changed the program) and
# runs them in groups of one suite each: see WriteTestGroups.cmake.
function(vantorel_test_groups name)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${name}_groups.cmake")
  set(include "${CMAKE_CURRENT_BINARY_DIR}/${name}_groups_include.cmake")
  set(script "${PROJECT_SOURCE_DIR}/cmake/WriteTestGroups.cmake")
  file(GENERATE OUTPUT "${include}" CONTENT
"if(EXISTS \"$<TARGET_FILE:${name}>\")
  if(NOT EXISTS \"${out}\" OR NOT \"${out}\" IS_NEWER_THAN \"$<TARGET_FILE:${name}>\"
     OR NOT \"${out}\" IS_NEWER_THAN \"${script}\")
    set(EXE \"$<TARGET_FILE:${name}>\")
    set(WORKDIR \"${CMAKE_CURRENT_BINARY_DIR}\")
    set(OUT \"${out}\")
    set(GROUP 12)
    set(TIMEOUT 600)
    set(ENV \"QT_QPA_PLATFORM=offscreen\")
    include(\"${script}\")
  endif()
  include(\"${out}\")
else()
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include}")
endfunction()

# Writes every library's and program's sources and declared links into the build tree, where
# scripts/check-includes compares them with the #include lines.
function(vantorel_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    vantorel_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(vantorel_write_layering)
  vantorel_collect_targets(${CMAKE_SOURCE_DIR} targets)
  string(JOIN ";" folders ${VANTOREL_FOLDERS})
  set(content "folders ${folders}\n\n")
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "STATIC_LIBRARY|EXECUTABLE|INTERFACE_LIBRARY")
      continue()
    endif()
    get_target_property(dir ${t} SOURCE_DIR)
    string(APPEND content "target ${t}\ntype ${type}\ndir ${dir}\n")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      string(APPEND content "sources $<JOIN:$<TARGET_PROPERTY:${t},SOURCES>,;>\n")
      string(APPEND content "links $<JOIN:$<TARGET_PROPERTY:${t},LINK_LIBRARIES>,;>\n")
    endif()
    string(APPEND content "public $<JOIN:$<TARGET_PROPERTY:${t},INTERFACE_LINK_LIBRARIES>,;>\n\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/layering.txt CONTENT "${content}")
endfunction()

# Marks the sources cmake/UnityAlone.cmake lists to compile alone, in every target that has them.
function(vantorel_unity_alone)
  include(${CMAKE_SOURCE_DIR}/cmake/UnityAlone.cmake)
  vantorel_collect_targets(${CMAKE_SOURCE_DIR} targets)
  set(files)
  foreach(f IN LISTS VANTOREL_UNITY_ALONE)
    list(APPEND files ${CMAKE_SOURCE_DIR}/${f})
  endforeach()
  set_source_files_properties(${files} TARGET_DIRECTORY ${targets} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
