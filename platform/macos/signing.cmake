# Code signing of the tools: each under its own name, hardened runtime, identity from the cache.

# Ad hoc ("-") by default; a Developer ID for distribution; empty skips signing.
set(TOOLS_SIGN_IDENTITY "-" CACHE STRING "codesign identity for the tools (- is ad hoc, empty skips)")
# No entitlements by default: the tools JIT nothing and load no plug-ins, and each of the three
# entitlements host applications often carry weakens the hardened runtime. A host that must
# match its own names a file here, e.g. platform/macos/host_entitlements.plist.
set(TOOLS_ENTITLEMENTS "" CACHE FILEPATH "entitlements plist to sign the tools with (empty: none)")

# Installs a tool to bin/ and, unless signing is off, signs it after each link and signs the
# installed copy again, since installing may rewrite the file. Call it where the tool is defined.
function(sign_and_install_tool target)
  install(TARGETS ${target} RUNTIME DESTINATION bin)
  if(TOOLS_SIGN_IDENTITY STREQUAL "")
    return()
  endif()
  find_program(CODESIGN_PROGRAM codesign REQUIRED)
  set(sign ${CODESIGN_PROGRAM} --force --options runtime --identifier ${target})
  if(TOOLS_ENTITLEMENTS)
    list(APPEND sign --entitlements ${TOOLS_ENTITLEMENTS})
  endif()
  list(APPEND sign --sign ${TOOLS_SIGN_IDENTITY})

  add_custom_command(TARGET ${target} POST_BUILD COMMAND ${sign} $<TARGET_FILE:${target}> VERBATIM)

  set(code "execute_process(COMMAND")
  foreach(arg IN LISTS sign)
    string(APPEND code " [==[${arg}]==]")
  endforeach()
  string(APPEND code " \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${target}\"")
  string(APPEND code " COMMAND_ERROR_IS_FATAL ANY)")
  install(CODE "${code}")
endfunction()
