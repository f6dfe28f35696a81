# The source folders are layers: each may use only the ones below it.
#
#   platform      the operating system, and nothing of the application
#   text          text routines: parsing, and the byte writers of the answers
#   context       what every call is given: the request, the host's
#                 configuration (all of it read and parsed here, the
#                 configured servers too), the Fetcher interface, what a
#                 call needs
#   sessions      where sessions live, the multiplexer tool, the one listing
#                 and lookup of sessions, the sessions call
#   llama         a llama.cpp server as the program sees it: addresses and
#                 the check of a call's server (run_call), origins, keys,
#                 curl, the readers of its answers, and the props, models
#                 and router calls
#   slots         the slots call, from a server or a session, and the slot
#                 figures
#   fleet         the servers, overview and metrics calls
#   plugin_slots  the start of a run, the access check, the routing table
#                 (what each call needs), the page
#
# slots_layer makes the library lib_NAME, linked to the libraries of the
# layers made before it, and an executable that links every object of
# lib_NAME with nothing but those: a call into a higher layer is an
# undefined symbol there, so a cycle fails the build. The CTest check
# "layer.includes_point_down" fails when a folder includes a higher folder's
# header.
set(SLOTS_LAYERS "")

# slots_layer(NAME [EXCLUDE REGEX] [EXTRA SOURCES...]): the library of
# src/NAME, built from every .cc file there but the unit tests (*_test.cc)
# and those matching REGEX, with the EXTRA sources added.
function(slots_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "EXCLUDE" "EXTRA")
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cc)
  list(FILTER sources EXCLUDE REGEX "_test\\.cc$")
  if(LAYER_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${LAYER_EXCLUDE}")
  endif()
  add_library(lib_${name} STATIC ${sources} ${LAYER_EXTRA})
  target_include_directories(lib_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  foreach(lower IN LISTS SLOTS_LAYERS)
    target_link_libraries(lib_${name} PUBLIC lib_${lower})
  endforeach()
  add_executable(layer_link_${name} ${PROJECT_SOURCE_DIR}/cmake/layer_link_main.cc)
  target_link_libraries(layer_link_${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,lib_${name}>")
  set_target_properties(layer_link_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                        ${PROJECT_BINARY_DIR}/layer_link)
  list(APPEND SLOTS_LAYERS ${name})
  set(SLOTS_LAYERS ${SLOTS_LAYERS} PARENT_SCOPE)
endfunction()
