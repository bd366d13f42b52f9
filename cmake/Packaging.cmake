# The Debian package, made by `cpack -G DEB` in a build tree; scripts/package makes a release
# build for it. The package installs under /usr whatever prefix the build tree was set up with.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sonexa)
set(CPACK_PACKAGE_VENDOR Brightfold)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small desktop player for folders of FLAC files")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Opening a FLAC file plays it and makes the FLAC files of its folder the\n"
    "playlist, sorted by path; Previous and Next walk that list and the end of a\n"
    "file starts the next one. A file opened while the player runs plays in the\n"
    "window that is already open.")
set(SONEXA_PACKAGE_MAINTAINER "Brightfold <sonexa@brightfold.example>" CACHE STRING
    "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT ${SONEXA_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the program links come from dpkg-shlibdeps. libvlc loads the rest as plugins:
# the file access, the FLAC demuxer and decoder, the mixer and the PulseAudio and ALSA outputs
# are all in vlc-plugin-base. libvlc-bin keeps the plugin cache up to date; without it libvlc
# loads every plugin it has at each start.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "vlc-plugin-base, libvlc-bin")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Folders as Debian has them whatever the umask of whoever builds the package.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
