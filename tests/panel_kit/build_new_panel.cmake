# scripts/new-panel writes a panel, and it builds, validates and plays its
# script with no edit: the panel folder is written into a panels folder of
# its own (with the project's panels/CMakeLists.txt), built against this
# build of the project (panel_build/), and checked by ctest there with the
# panel-host that checks that build's panel folders. Its marker carries the
# author given to new-panel.
#
# Given: SOURCE_DIR, WORK, GENERATOR, MAKE_PROGRAM, TOOLCHAIN, COMPILER,
# BUILD_TYPE, CXX_FLAGS, MODULE_LINKER_FLAGS, SHARED_LINKER_FLAGS, BOUNDARY,
# FRAMEWORK, STRING_LIBRARY, STRING_RUNTIME, STRING_INCLUDE_DIRS,
# MODULE_RUNTIME, PANEL_HOST (the command that runs panel-host),
# PANEL_HOST_OPTIONS and ENVIRONMENT (lists joined with "|").
set(author "Panel kit test")
set(panels ${WORK}/panels)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${panels})
file(COPY ${SOURCE_DIR}/panels/CMakeLists.txt DESTINATION ${panels})

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${out}${err}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status})")
  endif()
  set(output "${out}${err}" PARENT_SCOPE)
endfunction()

run("new-panel" bash ${SOURCE_DIR}/scripts/new-panel TEST Widget --panel 2 --author ${author}
    --panels ${panels})

set(configure ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/panel_kit/panel_build -B ${WORK}/build
    -G ${GENERATOR} -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DVORN_WARNINGS_AS_ERRORS=ON
    -DCMAKE_CXX_COMPILER=${COMPILER} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_MODULE_LINKER_FLAGS=${MODULE_LINKER_FLAGS}"
    "-DCMAKE_SHARED_LINKER_FLAGS=${SHARED_LINKER_FLAGS}"
    -DVORN_SOURCE_DIR=${SOURCE_DIR} -DVORN_PANELS_DIR=${panels}
    -DVORN_BOUNDARY_LIBRARY=${BOUNDARY} -DVORN_FRAMEWORK_LIBRARY=${FRAMEWORK}
    -DVORN_STRING_LIBRARY=${STRING_LIBRARY} -DVORN_STRING_RUNTIME=${STRING_RUNTIME}
    "-DVORN_STRING_INCLUDE_DIRS=${STRING_INCLUDE_DIRS}"
    "-DVORN_PANEL_HOST=${PANEL_HOST}" "-DVORN_PANEL_HOST_OPTIONS=${PANEL_HOST_OPTIONS}"
    "-DVORN_PANEL_TEST_ENVIRONMENT=${ENVIRONMENT}")
if(MAKE_PROGRAM)
  list(APPEND configure -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
endif()
if(TOOLCHAIN)
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
if(MODULE_RUNTIME)
  list(APPEND configure "-DVORN_MODULE_RUNTIME_LIBRARIES=${MODULE_RUNTIME}")
endif()
run("configuring the panel's build" ${configure})
run("building the panel" ${CMAKE_COMMAND} --build ${WORK}/build --parallel 2)
run("the panel's checks" ${CMAKE_CTEST_COMMAND} --test-dir ${WORK}/build --output-on-failure)
foreach(check validate script)
  if(NOT output MATCHES "panel_Widget_${check} [.]+ +Passed")
    message(FATAL_ERROR "ctest ran no passing panel_Widget_${check}")
  endif()
endforeach()

file(GLOB library ${WORK}/build/bin/Widget.so ${WORK}/build/bin/Widget.dll)
file(STRINGS ${library} markers REGEX "^VORN_SIG,")
set(expected "VORN_SIG,name=vorn_script_helper,type=LIB,version=4.8.6.0,date=16/06/2017,author=${author}")
if(NOT markers STREQUAL expected)
  message(FATAL_ERROR "the marker of ${library} is \"${markers}\", not \"${expected}\"")
endif()

# On Windows the version resource names the same author, as its company, in
# the resource's UTF-16 text.
if(library MATCHES "\\.dll$")
  string(HEX "${author}" author_hex)
  string(REGEX REPLACE "(..)" "\\100" utf16 "${author_hex}")
  file(READ ${library} bytes HEX)
  string(HEX "CompanyName" company_hex)
  string(REGEX REPLACE "(..)" "\\100" company_utf16 "${company_hex}")
  if(NOT bytes MATCHES "${company_utf16}0000(0000)?${utf16}0000")
    message(FATAL_ERROR "the version resource of ${library} does not name \"${author}\" as its company")
  endif()
endif()
