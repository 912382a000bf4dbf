# Shipping the tools on macOS: universal binaries, each signed under its own name, installed
# where the host application wants them.

# Ad hoc ("-") by default; a "Developer ID Application: ..." identity for distribution; empty
# skips signing altogether.
set(TOOLS_SIGN_IDENTITY "-" CACHE STRING "codesign identity for the tools (- is ad hoc, empty skips)")

# The host application's entitlements by default, as the tools are meant to ship: a host's
# signing pipeline may rely on its helpers carrying them. See tools_entitlements_file.
set(TOOLS_ENTITLEMENTS "host" CACHE STRING
    "entitlements of the tools: host, sandbox, none, or a plist (relative to the source tree)")
set_property(CACHE TOOLS_ENTITLEMENTS PROPERTY STRINGS host sandbox none)

# bin/ under the prefix by default; an application bundle wants Contents/Helpers or
# Contents/MacOS under its own path as the prefix.
set(TOOLS_INSTALL_DIR "bin" CACHE STRING "where the tools are installed, relative to the prefix")

# The tools and every library they link; tests stay native (Homebrew's GoogleTest is one
# architecture). Empty builds the tools native too.
set(TOOLS_ARCHITECTURES "arm64;x86_64" CACHE STRING "architectures of the shipped tools")

# Sets out_var to the entitlements file a TOOLS_ENTITLEMENTS choice names, empty for none:
# host, the three the host application carries (allow-jit, allow-unsigned-executable-memory,
# disable-library-validation); sandbox, a Mac App Store host's helper (app-sandbox, inherit);
# none (or empty), least privilege; anything else, a plist of one's own. Stops the configure
# when the file is missing.
function(tools_entitlements_file choice out_var)
  if(choice STREQUAL "host")
    set(file "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/host_entitlements.plist")
  elseif(choice STREQUAL "sandbox")
    set(file "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/sandboxed_host_entitlements.plist")
  elseif(choice STREQUAL "none" OR choice STREQUAL "")
    set(${out_var} "" PARENT_SCOPE)
    return()
  else()
    get_filename_component(file "${choice}" ABSOLUTE BASE_DIR "${CMAKE_SOURCE_DIR}")
  endif()
  if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
    message(FATAL_ERROR "TOOLS_ENTITLEMENTS: no entitlements file at ${file}")
  endif()
  set(${out_var} "${file}" PARENT_SCOPE)
endfunction()

# Builds target and the libraries it links, through to their own, for TOOLS_ARCHITECTURES.
function(build_for_tools_architectures target)
  get_target_property(imported ${target} IMPORTED)
  if(imported OR NOT TOOLS_ARCHITECTURES)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(deps ${target} INTERFACE_LINK_LIBRARIES)
  else()
    set_property(TARGET ${target} PROPERTY OSX_ARCHITECTURES ${TOOLS_ARCHITECTURES})
    get_target_property(deps ${target} LINK_LIBRARIES)
  endif()
  foreach(dep IN LISTS deps)
    if(TARGET "${dep}")
      build_for_tools_architectures(${dep})
    endif()
  endforeach()
endfunction()

# A shipped tool: universal, signed ad hoc after each link, installed to TOOLS_INSTALL_DIR and
# signed there with TOOLS_SIGN_IDENTITY (installing may rewrite the file, and a real identity
# would otherwise prompt for the keychain and call the timestamp server on every link). Call it
# where the tool is defined.
function(ship_macos_tool target)
  build_for_tools_architectures(${target})
  install(TARGETS ${target} RUNTIME DESTINATION "${TOOLS_INSTALL_DIR}")
  if(TOOLS_SIGN_IDENTITY STREQUAL "")
    return()
  endif()
  find_program(CODESIGN_PROGRAM codesign REQUIRED)
  tools_entitlements_file("${TOOLS_ENTITLEMENTS}" entitlements)
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/sign_tool.cmake")
  set(common "-DCODESIGN=${CODESIGN_PROGRAM}" "-DSIGN_IDENTIFIER=${target}"
      "-DSIGN_ENTITLEMENTS=${entitlements}" "-DSIGN_CONFIG=$<CONFIG>")

  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" ${common} -DSIGN_IDENTITY=- "-DSIGN_FILE=$<TARGET_FILE:${target}>"
            -P "${script}"
    VERBATIM)

  if(IS_ABSOLUTE "${TOOLS_INSTALL_DIR}")
    set(installed "\$ENV{DESTDIR}${TOOLS_INSTALL_DIR}/${target}")
  else()
    set(installed "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TOOLS_INSTALL_DIR}/${target}")
  endif()
  set(code "execute_process(COMMAND [==[${CMAKE_COMMAND}]==]")
  foreach(arg IN LISTS common ITEMS "-DSIGN_IDENTITY=${TOOLS_SIGN_IDENTITY}")
    string(APPEND code " [==[${arg}]==]")
  endforeach()
  string(APPEND code " \"-DSIGN_FILE=${installed}\" -P [==[${script}]==] COMMAND_ERROR_IS_FATAL ANY)")
  install(CODE "${code}")
endfunction()
