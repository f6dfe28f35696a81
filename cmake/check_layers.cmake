# Fails when a source folder includes a header of a folder above it. LAYERS
# lists the folders of SOURCE from the bottom up (the build passes the list
# that cmake/layers.cmake makes); a unit test (*_test.cc) may include any.
#
#   cmake -DSOURCE=<src> -DLAYERS="platform;text;context;...;plugin_slots" -P check_layers.cmake
set(wrong "")
set(rank 0)
foreach(layer IN LISTS LAYERS)
  set(rank_${layer} ${rank})
  math(EXPR rank "${rank} + 1")
endforeach()
foreach(layer IN LISTS LAYERS)
  file(GLOB sources ${SOURCE}/${layer}/*.h ${SOURCE}/${layer}/*.cc)
  foreach(source IN LISTS sources)
    # Tests sit beside their sources but may use any layer.
    if(source MATCHES "_test\\.cc$")
      continue()
    endif()
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"/]+)/.*$" "\\1" folder "${line}")
      if(DEFINED rank_${folder} AND rank_${folder} GREATER rank_${layer})
        file(RELATIVE_PATH shown ${SOURCE} ${source})
        string(APPEND wrong "  ${shown}: ${line} (${folder} is above ${layer})\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(wrong)
  message(FATAL_ERROR "Includes that point up a layer:\n${wrong}")
endif()
message(STATUS "Every include points down or sideways.")
