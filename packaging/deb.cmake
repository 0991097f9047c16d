# What deploying hullmon needs beside the program and the sudo route
# (CMakeLists.txt), under <prefix>/share/hullmon/ where `cmake --install` and
# the Debian package (packaging/deb.sh) put it. The package adds each web
# server's configuration of hullmon under /etc, from deploy/conf/.
#   settings/  the settings files of each web server's configuration, with
#              the marks @KELM_PASSWORD@ and @DOCKER_BIN@; the package's
#              postinst fills them into /etc/hullmon/
#   sites/     whole site files with @NAME@ marks, for a server of hullmon's
#              own (the ones the tests and `make run` use)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/deploy/settings/ DESTINATION share/hullmon/settings)
install(FILES ${PROJECT_SOURCE_DIR}/deploy/apache.conf.in
              ${PROJECT_SOURCE_DIR}/deploy/nginx.conf.in
              ${PROJECT_SOURCE_DIR}/deploy/lighttpd.conf.in
        DESTINATION share/hullmon/sites)
