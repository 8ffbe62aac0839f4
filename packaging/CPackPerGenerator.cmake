# Read by CPack for each generator (CPACK_PROJECT_CONFIG_FILE): the tarball
# holds the same tree as the .deb, at its top instead of under /usr.
if(CPACK_GENERATOR STREQUAL "TGZ")
    set(CPACK_PACKAGING_INSTALL_PREFIX "/")
    set(CPACK_PACKAGE_FILE_NAME "sternhall-phaser-${CPACK_PACKAGE_VERSION}-linux-x86_64")
endif()
