# What `cmake --install` puts where, and the Debian package made of it (./package.sh).
#
# Two layouts:
#  - the default, for a prefix of the player's own (`cmake --install build --prefix ~/.local`):
#    the game in bin/, its assets in share/quillop/assets, fonts copied in;
#  - QUILLOP_DEBIAN_LAYOUT, for the package under /usr: the game in /usr/games, its assets in
#    /usr/share/games/quillop, and the fonts as links into Debian's font packages, which the
#    package depends on instead of carrying copies.
# The game looks for its assets in both places relative to its executable (AssetDir.cpp).
include(GNUInstallDirs)

option(QUILLOP_DEBIAN_LAYOUT "Install as Debian's games are laid out (the package)" OFF)

if(QUILLOP_DEBIAN_LAYOUT)
  set(QUILLOP_INSTALL_BIN games)
  set(QUILLOP_INSTALL_ASSETS ${CMAKE_INSTALL_DATADIR}/games/quillop)
else()
  set(QUILLOP_INSTALL_BIN ${CMAKE_INSTALL_BINDIR})
  set(QUILLOP_INSTALL_ASSETS ${CMAKE_INSTALL_DATADIR}/quillop/assets)
endif()

# An installed game carries no debug information: a Release install strips it as
# `cmake --install --strip` would, so does the package built through these rules.
install(CODE [[
  if(CMAKE_INSTALL_CONFIG_NAME MATCHES "^(Release|MinSizeRel)$")
    set(CMAKE_INSTALL_DO_STRIP TRUE)
  endif()
]])
install(TARGETS quillop RUNTIME DESTINATION ${QUILLOP_INSTALL_BIN})
# Stripped, it also loses the compilers' notes (.comment), as Debian's own packages do.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${QUILLOP_INSTALL_BIN}/quillop\" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR \"could not take .comment out of the installed game\")
    endif()
  endif()
")

if(QUILLOP_DEBIAN_LAYOUT)
  install(DIRECTORY ${QUILLOP_ASSET_DIR}/ DESTINATION ${QUILLOP_INSTALL_ASSETS} PATTERN fonts EXCLUDE)
  # Relative links, so the installed tree also works unpacked elsewhere (lintian asks for them).
  set(links_dir ${CMAKE_BINARY_DIR}/font-links)
  file(MAKE_DIRECTORY ${links_dir})
  foreach(entry ${FONT_MAP})
    string(REPLACE "=" ";" pair ${entry})
    list(GET pair 0 name)
    list(GET pair 1 src)
    file(RELATIVE_PATH rel /usr/${QUILLOP_INSTALL_ASSETS}/fonts ${src})
    file(CREATE_LINK ${rel} ${links_dir}/${name} SYMBOLIC)
  endforeach()
  install(DIRECTORY ${links_dir}/ DESTINATION ${QUILLOP_INSTALL_ASSETS}/fonts)
else()
  install(DIRECTORY ${QUILLOP_ASSET_DIR}/ DESTINATION ${QUILLOP_INSTALL_ASSETS})
endif()

# ---------------------------------------------------------------- desktop integration
set(dist ${CMAKE_SOURCE_DIR}/dist)
set(gen ${CMAKE_BINARY_DIR}/dist)
file(MAKE_DIRECTORY ${gen})

# The manual page, written from the option table by the documentation tool.
find_program(GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${gen}/quillop.6.gz
  COMMAND quillop_docs man ${QUILLOP_RELEASE_DATE} > ${gen}/quillop.6
  COMMAND ${GZIP} -9nf ${gen}/quillop.6
  DEPENDS quillop_docs VERBATIM)
# The changelog's entry names the version and date this build is of.
configure_file(${dist}/changelog.in ${gen}/changelog @ONLY)
add_custom_command(OUTPUT ${gen}/changelog.gz
  COMMAND ${GZIP} -9nc ${gen}/changelog > ${gen}/changelog.gz
  DEPENDS ${gen}/changelog VERBATIM)

# Launcher icons in the usual hicolor sizes, from the same artwork as the window's icon.
set(QUILLOP_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(icon_outputs)
foreach(size ${QUILLOP_ICON_SIZES})
  set(png ${gen}/icons/${size}x${size}/quillop.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${gen}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${CMAKE_SOURCE_DIR}/assets/images/icon.svg
    DEPENDS ${CMAKE_SOURCE_DIR}/assets/images/icon.svg VERBATIM)
  list(APPEND icon_outputs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
configure_file(${dist}/com.kestrane.quillop.metainfo.xml.in ${gen}/com.kestrane.quillop.metainfo.xml @ONLY)
add_custom_target(desktop_files ALL DEPENDS ${gen}/quillop.6.gz ${gen}/changelog.gz ${icon_outputs})

install(FILES ${CMAKE_SOURCE_DIR}/assets/images/icon.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME quillop.svg)
install(FILES ${dist}/quillop.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The replay file type the desktop entry opens (a package's trigger, or the player's own
# update-mime-database for a prefix, builds the database from it).
install(FILES ${dist}/quillop-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME quillop.xml)
install(FILES ${gen}/com.kestrane.quillop.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${gen}/quillop.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
if(QUILLOP_DEBIAN_LAYOUT)
  install(FILES ${dist}/copyright ${gen}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillop)
endif()

# ---------------------------------------------------------------- the Debian package
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillop)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "Bramblo Games <support@quillop.app>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Bramblo Games <support@quillop.app>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://quillop.app)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "one-touch colour-matching arcade game")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A two-block caterpillar sits on a white centre line and a tap swaps its
two colours. Gate pairs scroll towards it, and each block must carry the
colour of the gate half on its side: a match scores, a mismatch ends the
run.
.
Three modes (normal, reverse with the board upside down, and hardcore), a
tutorial, statistics for today and all time, achievements, leaderboards,
colour symbols for colour-blind players and twelve languages. Played with
the mouse, a touch screen, the keyboard or a game controller.")
# Depends: the libraries the game links, as dpkg-shlibdeps finds them, and the fonts it links to.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-comfortaa, fonts-play, fonts-wqy-microhei")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
