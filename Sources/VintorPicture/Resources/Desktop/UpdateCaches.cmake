# Runs after the files are installed: refreshes the desktop's caches of MIME
# types, desktop entries and icons so the new types are known at once. A
# staged install (DESTDIR set) leaves that to the package's own hooks; a
# missing tool or a failing one never fails the install.
if("$ENV{DESTDIR}" STREQUAL "")
  if(IS_ABSOLUTE "${VINTOR_INSTALL_DATADIR}")
    set(vintor_share "${VINTOR_INSTALL_DATADIR}")
  else()
    set(vintor_share "${CMAKE_INSTALL_PREFIX}/${VINTOR_INSTALL_DATADIR}")
  endif()
  set(vintor_updates
    "update-mime-database|${vintor_share}/mime"
    "update-desktop-database|-q|${vintor_share}/applications"
    "gtk-update-icon-cache|-q|-t|-f|${vintor_share}/icons/hicolor")
  foreach(vintor_update IN LISTS vintor_updates)
    string(REPLACE "|" ";" vintor_command "${vintor_update}")
    list(GET vintor_command 0 vintor_tool)
    list(REMOVE_AT vintor_command 0)
    find_program(vintor_tool_path "${vintor_tool}")
    if(vintor_tool_path)
      message(STATUS "Updating: ${vintor_tool}")
      execute_process(COMMAND "${vintor_tool_path}" ${vintor_command} RESULT_VARIABLE vintor_result)
      if(NOT vintor_result EQUAL 0)
        message(STATUS "${vintor_tool} failed (${vintor_result}); the install goes on")
      endif()
    endif()
    unset(vintor_tool_path CACHE)
    unset(vintor_tool_path)
  endforeach()
endif()
