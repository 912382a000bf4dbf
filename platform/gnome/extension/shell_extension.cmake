# Assembles a GNOME Shell extension for both module systems from one shared logic file: the
# service file gets the imports of each system put around it, next to that system's entry.
set(SHELL_EXTENSION_IMPORTS_DIR ${CMAKE_CURRENT_LIST_DIR})

# One more Shell version for the module entries of this build only: the weekly watch tries the
# newest GNOME Shell of Debian unstable before anyone declares it.
set(GNOME_SHELL_TRIAL_VERSION "" CACHE STRING
    "A GNOME Shell version the module entries declare in this build only (the weekly watch's trial)")

# shell_extension_versions(<entry: legacy|module> <out var>): the versions that entry declares, from
# shell_versions beside this file.
function(shell_extension_versions entry out)
  set(file ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/shell_versions)
  file(STRINGS ${file} line REGEX "^${entry} ")
  string(REPLACE " " ";" versions "${line}")
  list(REMOVE_AT versions 0)
  set(${out} ${versions} PARENT_SCOPE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
endfunction()

# assemble_shell_extension(UUID <uuid> SERVICE <file.js> CLASS <exported class> METADATA <file.in>
#   ENTRIES_DIR <dir with legacy/extension.js and module/extension.js>
#   LEGACY_VERSIONS <shell versions> MODULE_VERSIONS <shell versions> OUTPUT_DIR <dir>)
# writes OUTPUT_DIR/legacy/<uuid>/ and OUTPUT_DIR/module/<uuid>/; the module entry also declares
# GNOME_SHELL_TRIAL_VERSION when set.
function(assemble_shell_extension)
  cmake_parse_arguments(ARG "" "UUID;SERVICE;CLASS;METADATA;ENTRIES_DIR;OUTPUT_DIR"
                        "LEGACY_VERSIONS;MODULE_VERSIONS" ${ARGN})
  get_filename_component(service_name ${ARG_SERVICE} NAME)
  if(GNOME_SHELL_TRIAL_VERSION AND NOT GNOME_SHELL_TRIAL_VERSION IN_LIST ARG_MODULE_VERSIONS)
    list(APPEND ARG_MODULE_VERSIONS ${GNOME_SHELL_TRIAL_VERSION})
  endif()
  file(READ ${ARG_SERVICE} body)
  foreach(flavor legacy module)
    set(out ${ARG_OUTPUT_DIR}/${flavor}/${ARG_UUID})
    set(imports_file ${SHELL_EXTENSION_IMPORTS_DIR}/${flavor}/imports.js)
    file(READ ${imports_file} imports)
    set(exports "")
    if(flavor STREQUAL "module")
      set(exports "\nexport {${ARG_CLASS}};\n")
    endif()
    # CONTENT goes through @VAR@ substitution: the variables hold the text, so nothing in it is
    # substituted again.
    set(service_text "${imports}${body}${exports}")
    file(CONFIGURE OUTPUT ${out}/${service_name} CONTENT "@service_text@" @ONLY)
    configure_file(${ARG_ENTRIES_DIR}/${flavor}/extension.js ${out}/extension.js COPYONLY)

    string(TOUPPER ${flavor} upper)
    list(TRANSFORM ARG_${upper}_VERSIONS PREPEND "\"")
    list(TRANSFORM ARG_${upper}_VERSIONS APPEND "\"")
    list(JOIN ARG_${upper}_VERSIONS ", " EXTENSION_SHELL_VERSIONS)
    set(EXTENSION_UUID ${ARG_UUID})
    configure_file(${ARG_METADATA} ${out}/metadata.json @ONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${imports_file})
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_SERVICE})
endfunction()
