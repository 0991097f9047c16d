#!/bin/sh
# Debian's hardening flags for the program as shipped, from dpkg-buildflags
# with every hardening feature on: the stack protector, _FORTIFY_SOURCE, full
# RELRO and immediate binding (PIE comes from CMakeLists.txt, which links the
# static program with -static-pie). Prints the flags of one kind, the
# preprocessor's included in CXXFLAGS as CMake reads no CPPFLAGS; prints
# nothing where dpkg-buildflags is missing (a machine without dpkg-dev
# builds the program without them). Run from the source folder:
# dpkg-buildflags maps the folder it runs in to "." in file names.
#
# usage: packaging/buildflags.sh CXXFLAGS|LDFLAGS
set -eu
command -v dpkg-buildflags >/dev/null 2>&1 || exit 0
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
case ${1:-} in
CXXFLAGS) echo "$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" ;;
LDFLAGS) dpkg-buildflags --get LDFLAGS ;;
*) echo "usage: $0 CXXFLAGS|LDFLAGS" >&2; exit 2 ;;
esac
