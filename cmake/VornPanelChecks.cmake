# The checks of a panel library with panel-host, for every panel folder that
# brings a facility and a script (panels/CMakeLists.txt).
#
# VORN_PANEL_HOST_COMMAND is the command that runs panel-host: the test
# launcher (wine, valgrind), then the program. VORN_PANEL_HOST_OPTIONS, when
# set, are options given to every check (--layout=msvc where the panels are
# built with the Visual C++ layout).
include(VornTestEnvironment)

# vorn_panel_checks(NAME FACILITY SCRIPT): panel_NAME_validate runs
# panel-host validate on the panel library NAME with FACILITY (seed 1, so
# that a failure comes back the same on every run), and
# panel_NAME_script plays SCRIPT on it with run; each passes when panel-host
# exits with 0. A failure's replay scripts go to the panel's build folder.
function(vorn_panel_checks name facility script)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}-checks)
  file(MAKE_DIRECTORY ${work})
  add_test(NAME panel_${name}_validate
           COMMAND ${VORN_PANEL_HOST_COMMAND} validate $<TARGET_FILE:${name}> --facility ${facility}
                   --seed 1 ${VORN_PANEL_HOST_OPTIONS}
           WORKING_DIRECTORY ${work})
  add_test(NAME panel_${name}_script
           COMMAND ${VORN_PANEL_HOST_COMMAND} run $<TARGET_FILE:${name}> --facility ${facility}
                   --script ${script} ${VORN_PANEL_HOST_OPTIONS}
           WORKING_DIRECTORY ${work})
  vorn_test_environment(panel_${name}_validate)
  vorn_test_environment(panel_${name}_script)
endfunction()
