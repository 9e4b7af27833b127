# `cpack -G DEB` in the build folder: one package holding both programs.
# Its library dependencies are computed from the binaries; ZLib loads Qt's
# German translations and both need Qt's X11 platform plugin at run time,
# which no library link shows.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quarn developers")
set(CPACK_PACKAGE_CONTACT "Quarn developers <quarn@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Sprite frame sets and animations (Quarn), and a zlib file tool (ZLib)")
set(CPACK_PACKAGE_DESCRIPTION
    "Quarn builds frame sets from image files (PNG, GIF, JPEG, WebP, TGA, BMP) or one tiled bitmap, crops, tiles, animates and exports them as PNG or BMP sheets or animated GIF and WebP.\nZLib compresses a file with zlib and restores it, in a German one-window interface.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, qt6-qpa-plugins")
include(CPack)
