# What `cmake --install` puts where, and the two packages CPack makes from it: a Debian package
# of tavik in the native build, a zip of Tavik.scr in the Windows one. tools/package.sh makes
# the first, and the zip when asked (--win32).
include(GNUInstallDirs)
# Directories the installation makes are 0755 whatever the umask of the one who builds.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The release, as the packages, their file names and the documents give it: the project's
# version without its last part (always 0, the build number of the Windows version block).
# The Debian version is the release, so that it compares the same way to later releases; "-1"
# is the first packaging of that release. The display text "1.01" would compare equal to "1.1".
set(TAVIK_RELEASE "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
set(TAVIK_DEB_UPSTREAM "${TAVIK_RELEASE}")
set(TAVIK_DEB_REVISION 1)
set(TAVIK_MAINTAINER "Tavik maintainers <maintainers@users.noreply.c-seed-4f4ecbcc.example>")

set(CPACK_PACKAGE_NAME tavik)
set(CPACK_PACKAGE_VENDOR "Tavik maintainers")
set(CPACK_PACKAGE_VERSION "${TAVIK_DEB_UPSTREAM}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen bubble screen saver")
set(CPACK_VERBATIM_VARIABLES ON)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(staged ${PROJECT_BINARY_DIR}/packaging)

if(WIN32)
  # The zip a Windows user downloads: the program file as built, and how to install it, with
  # the line ends Notepad expects.
  configure_file(${packaging}/windows/Install.txt ${staged}/Install.txt @ONLY NEWLINE_STYLE CRLF)
  install(TARGETS Tavik RUNTIME DESTINATION .)
  install(FILES ${staged}/Install.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "Tavik-${TAVIK_DEB_UPSTREAM}-win32")
else()
  install(TARGETS tavik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # Debian wants manual pages and changelogs compressed, with no name or time stamp in the
  # gzip header, so that the same source makes the same package.
  set(compressed ${staged}/tavik.6.gz ${staged}/changelog.Debian.gz)
  configure_file(${packaging}/debian/changelog ${staged}/changelog.Debian @ONLY)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/tavik.6 ${staged}/tavik.6
    COMMAND gzip -9nf ${staged}/tavik.6
    COMMAND gzip -9nkf ${staged}/changelog.Debian
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/tavik.6 ${staged}/changelog.Debian
    COMMENT "Compressing the manual page and the changelog"
    VERBATIM)
  add_custom_target(tavik_compressed_docs ALL DEPENDS ${compressed})
  install(FILES ${staged}/tavik.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  install(FILES ${packaging}/debian/copyright ${staged}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tavik)

  # XScreenSaver looks for its display modes in its own directory and lists those that have a
  # settings file. The mode is the same program, so a link to it.
  set(hacks ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
  file(RELATIVE_PATH to_bin /${hacks} /${CMAKE_INSTALL_BINDIR}/tavik)
  file(MAKE_DIRECTORY ${staged}/xscreensaver)
  file(CREATE_LINK ${to_bin} ${staged}/xscreensaver/tavik SYMBOLIC)
  install(FILES ${staged}/xscreensaver/tavik DESTINATION ${hacks})
  install(FILES ${packaging}/xscreensaver/tavik.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)

  # mate-screensaver and xfce4-screensaver list the themes they find in applications/screensavers
  # (this one as "screensavers-tavik") and run each with XSCREENSAVER_WINDOW set, as XScreenSaver
  # does, but only a program of their own folders or XScreenSaver's: the theme's "tavik" is the
  # link above.
  install(FILES ${packaging}/desktop/tavik.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications/screensavers)
  # The watch started with the session, for whoever copies or links it to their autostart: the
  # package starts it for nobody.
  install(FILES ${packaging}/desktop/tavik-idle.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tavik/examples)

  set(CPACK_GENERATOR DEB)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_VERSION "${TAVIK_DEB_UPSTREAM}")
  set(CPACK_DEBIAN_PACKAGE_RELEASE "${TAVIK_DEB_REVISION}")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVIK_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION x11)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The libraries the program links, as dpkg-shlibdeps finds them in the built binary.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # What the README's recipes start it with: an idle daemon, and a locker.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS
      "xss-lock | xautolock | swayidle | xscreensaver, xsecurelock | i3lock | swaylock")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  string(CONCAT CPACK_PACKAGE_DESCRIPTION
      "Tavik covers the screen in navy, and twenty bubbles rise across it, each at\n"
      "its own speed and swaying on its own path. The first key press, button press\n"
      "or pointer movement ends it and gives the pointer back.\n"
      ".\n"
      "\"tavik --idle 300\" stays in the session and shows it each time the session\n"
      "has been idle for five minutes, on X11 and on Wayland; an autostart entry for\n"
      "it is in /usr/share/doc/tavik/examples. An idle daemon can start it instead\n"
      "(xss-lock or xautolock on X11, swayidle on Wayland). XScreenSaver runs it as\n"
      "one of its display modes, mate-screensaver and xfce4-screensaver list it as a\n"
      "theme, and xsecurelock shows it while the screen is locked.")
endif()

include(CPack)
