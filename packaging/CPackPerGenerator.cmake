# Read by CPack for each generator (CPACK_PROJECT_CONFIG_FILE): the tarball
# holds the same tree as the .deb, at its top instead of under /usr.
if(CPACK_GENERATOR STREQUAL "TGZ")
    set(CPACK_PACKAGING_INSTALL_PREFIX "/")
    set(CPACK_PACKAGE_FILE_NAME "${CPACK_STERNHALL_TARBALL_NAME}")
elseif(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_STERNHALL_SHLIBS_DEPENDS_FILE)
    # A portable build: the libraries' part of Depends, from dpkg-shlibdeps
    # in the build's root.
    if(NOT EXISTS "${CPACK_STERNHALL_SHLIBS_DEPENDS_FILE}")
        message(FATAL_ERROR "${CPACK_STERNHALL_SHLIBS_DEPENDS_FILE} is missing: make the packages with scripts/package.sh")
    endif()
    file(STRINGS "${CPACK_STERNHALL_SHLIBS_DEPENDS_FILE}" shlibs_depends LIMIT_COUNT 1)
    if(shlibs_depends STREQUAL "")
        message(FATAL_ERROR "${CPACK_STERNHALL_SHLIBS_DEPENDS_FILE} is empty")
    endif()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${shlibs_depends}, ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
endif()
