# Run by CPack on the staged tree of the Debian package, before it is packed: what dh_strip
# removes from a program beyond its symbols.
file(GLOB games "${CPACK_TEMPORARY_DIRECTORY}/usr/games/*")
if(NOT games)
  message(FATAL_ERROR "no game staged in ${CPACK_TEMPORARY_DIRECTORY}/usr/games")
endif()
foreach(game ${games})
  execute_process(COMMAND ${CPACK_RECALL_STRIP} --remove-section=.comment --remove-section=.note
                          ${game}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
