# Linking a program fully static in a release build; used by both tools and bench's floors.

# Released, a tool whose start-up time matters is linked fully static: with no dynamic loader and
# no shared objects to map it starts in about the time of /bin/true (see bench/probe). glibc's
# static getaddrinfo, which libxcb calls only for TCP displays, warns at link time that it loads
# the NSS modules of this same glibc at run time; true for a tool built where it runs, so the link
# warnings of that one target are silenced.
function(link_statically_when_released target)
  if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT ENABLE_SANITIZERS)
    target_link_options(${target} PRIVATE -static -Wl,--no-warnings)
  endif()
endfunction()
