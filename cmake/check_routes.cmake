# Fails when a document (the manual page docs/slots.1 and the calls of
# docs/behaviour.md) does not name every call of the routing table: each row
# of kRoutes in src/plugin_slots/dispatch.cc that names an action must appear
# there as "action=NAME".
#
#   cmake -DSOURCE=DIR -P check_routes.cmake
file(READ ${SOURCE}/src/plugin_slots/dispatch.cc dispatch)
string(REGEX MATCH "kRoutes\\[\\] = {[^;]*};" table "${dispatch}")
string(REGEX MATCHALL "{\"[a-z]+\"," rows "${table}")
set(actions "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "{\"([a-z]+)\"," "\\1" action "${row}")
  list(APPEND actions ${action})
endforeach()
if(NOT actions)
  message(FATAL_ERROR "found no action in the routing table of ${SOURCE}/src/plugin_slots/dispatch.cc")
endif()
set(failed "")
foreach(document docs/slots.1 docs/behaviour.md)
  file(READ ${SOURCE}/${document} text)
  foreach(action IN LISTS actions)
    if(NOT text MATCHES "action=${action}([^a-z]|$)")
      list(APPEND failed "${document}: action=${action}")
    endif()
  endforeach()
endforeach()
if(failed)
  message(FATAL_ERROR "not named: ${failed}")
endif()
list(LENGTH actions count)
message(STATUS "the manual page and the calls name all ${count} actions")
