# The Linux release packages: the installed tree (both tools in bin/, the Shell extension's two
# entries under share/desktop-probes/gnome-shell/, a short README) as a .tar.gz and a .deb, named
# after the version in project() and the target's architecture.
include(GNUInstallDirs)

set(PACKAGE_NAME desktop-probes)
set(PACKAGE_ARCHITECTURE ${CMAKE_SYSTEM_PROCESSOR})
# Debian names two architectures its own way.
if(PACKAGE_ARCHITECTURE STREQUAL "x86_64")
  set(DEB_ARCHITECTURE amd64)
elseif(PACKAGE_ARCHITECTURE STREQUAL "aarch64")
  set(DEB_ARCHITECTURE arm64)
else()
  set(DEB_ARCHITECTURE ${PACKAGE_ARCHITECTURE})
endif()

# The module entry's first and last GNOME Shell, for the README's words.
shell_extension_versions(module module_versions)
list(GET module_versions 0 SHELL_MODULE_FIRST)
list(GET module_versions -1 SHELL_MODULE_LAST)
configure_file(${CMAKE_CURRENT_LIST_DIR}/README.in ${CMAKE_BINARY_DIR}/package-README @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package-README RENAME README
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PACKAGE_NAME})

set(CPACK_PACKAGE_NAME ${PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "desktop-probes")
set(CPACK_PACKAGE_CONTACT "desktop-probes maintainers <maintainers@desktopprobes.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "activeprobe and grabsentry: the frontmost application and drags, for a host application")
set(CPACK_PACKAGE_FILE_NAME ${PACKAGE_NAME}-${PROJECT_VERSION}-linux-${PACKAGE_ARCHITECTURE})
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
# A host ships the tools, not their symbols: stripped, about a fifth smaller.
set(CPACK_STRIP_FILES ON)
# Folders get plain modes whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The tools are static, so the package depends on nothing.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${DEB_ARCHITECTURE})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
# The .deb links the extension's entry the machine's GNOME Shell loads, again when the Shell changes.
if(GNOME_SHELL_EXTENSION_ENTRY STREQUAL "both")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/deb/postinst
      ${CMAKE_CURRENT_LIST_DIR}/deb/postrm ${CMAKE_CURRENT_LIST_DIR}/deb/triggers)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "activeprobe prints the frontmost application and whether it shows a window;\ngrabsentry reports drags until its input ends. Both are statically linked. The GNOME\nShell extension lets them see native windows on GNOME's Wayland session.")

include(CPack)
