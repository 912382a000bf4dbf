# How each tool ships: on macOS signed and wrapped for notarisation (platform/macos/signing.cmake);
# elsewhere linked fully static when released, so one file runs on any Linux of its architecture
# (link_statically.cmake), and installed.
include(link_statically)

function(ship_tool target)
  if(APPLE)
    ship_macos_tool(${target})
  else()
    link_statically_when_released(${target})
    install(TARGETS ${target})
  endif()
endfunction()
