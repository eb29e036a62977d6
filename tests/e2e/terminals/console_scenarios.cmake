# recall_console_scenarios(VARIABLE): VARIABLE lists the terminal scenarios that every console
# plays (`console_scenarios` in e2e/terminals/scenarios.sh), for the consoles that are not
# terminals of the POSIX game: the page and the Windows game's.
function(recall_console_scenarios variable)
  set(scenarios_file ${PROJECT_SOURCE_DIR}/tests/e2e/terminals/scenarios.sh)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${scenarios_file})
  file(READ ${scenarios_file} scenario_text)
  string(REGEX MATCH "\nconsole_scenarios=\\(([^)]*)\\)" found "${scenario_text}")
  string(REGEX REPLACE "[ \n]+" ";" scenarios "${CMAKE_MATCH_1}")
  list(REMOVE_ITEM scenarios "")
  if(NOT scenarios)
    message(FATAL_ERROR "no console_scenarios in ${scenarios_file}")
  endif()
  set(${variable} ${scenarios} PARENT_SCOPE)
endfunction()
