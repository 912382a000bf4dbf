# Signs one tool: run as `cmake -D... -P sign_tool.cmake`, ad hoc after each link and with the
# configured identity at install (see signing.cmake).
#   CODESIGN           the codesign program
#   SIGN_FILE          the binary
#   SIGN_IDENTIFIER    its code-signing identifier: the tool's own name
#   SIGN_IDENTITY      "-" for ad hoc, else a keychain identity
#   SIGN_ENTITLEMENTS  an entitlements plist, or empty for none
#   SIGN_CONFIG        the build configuration
foreach(required CODESIGN SIGN_FILE SIGN_IDENTIFIER SIGN_IDENTITY)
  if("${${required}}" STREQUAL "")
    message(FATAL_ERROR "sign_tool.cmake: ${required} is not set")
  endif()
endforeach()

set(args --force --sign "${SIGN_IDENTITY}" --identifier "${SIGN_IDENTIFIER}")
# Debug builds go without the hardened runtime, so a debugger can attach.
string(TOUPPER "${SIGN_CONFIG}" config)
if(NOT config STREQUAL "DEBUG")
  list(APPEND args --options runtime)
endif()
# Notarization refuses a signature without a secure timestamp; an ad hoc one gets none, which
# also spares a network call per link.
if(SIGN_IDENTITY STREQUAL "-")
  list(APPEND args --timestamp=none)
else()
  list(APPEND args --timestamp)
endif()
if(NOT "${SIGN_ENTITLEMENTS}" STREQUAL "")
  list(APPEND args --entitlements "${SIGN_ENTITLEMENTS}")
endif()

execute_process(COMMAND "${CODESIGN}" ${args} "${SIGN_FILE}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "sign_tool.cmake: codesign failed (${status}) on ${SIGN_FILE}")
endif()
