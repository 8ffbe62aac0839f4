# cmake -DBUNDLE=<bundle folder or plug-in file> -DFOLDER=<.vst3, .lv2 or .clap> -P InstallBundle.cmake
# Copies a plug-in bundle (or a single-file plug-in, as a CLAP is on Linux)
# into a per-user plug-in folder of whoever runs it ($HOME is read now, not
# when the project was configured).
if(NOT DEFINED ENV{HOME} OR "$ENV{HOME}" STREQUAL "")
    message(FATAL_ERROR "HOME is not set")
endif()
get_filename_component(bundle "${BUNDLE}" REALPATH)
get_filename_component(bundle_name "${bundle}" NAME)
set(target "$ENV{HOME}/${FOLDER}/${bundle_name}")
file(MAKE_DIRECTORY "$ENV{HOME}/${FOLDER}")
file(REMOVE_RECURSE "${target}")
# Modes of our own: the build tree's follow whatever umask the build ran with.
if(IS_DIRECTORY "${bundle}")
    file(COPY "${bundle}/" DESTINATION "${target}"
         DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
else()
    file(COPY "${bundle}" DESTINATION "$ENV{HOME}/${FOLDER}"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
message(STATUS "Installed ${target}")
