# cmake -DBUNDLE=<path to Sternhall Phaser.vst3> -P InstallBundle.cmake
# Copies the bundle into the per-user VST3 folder of whoever runs it ($HOME
# is read now, not when the project was configured).
if(NOT DEFINED ENV{HOME} OR "$ENV{HOME}" STREQUAL "")
    message(FATAL_ERROR "HOME is not set")
endif()
set(target "$ENV{HOME}/.vst3/Sternhall Phaser.vst3")
file(MAKE_DIRECTORY "$ENV{HOME}/.vst3")
file(REMOVE_RECURSE "${target}")
file(COPY "${BUNDLE}/" DESTINATION "${target}")
message(STATUS "Installed ${target}")
