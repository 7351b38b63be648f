# Writes what a build knows of its own version, from the project version and
# the commit checked out (run at configure time and again at every build, so
# a new commit shows without configuring again; files are rewritten only when
# their contents change, so an unchanged commit rebuilds nothing):
#   generated/build_version.h        the programs' --version and About box
#   packaging/package_version.cmake  the Debian packages' version (CPack)
#   packaging/changelog/<package>/changelog.Debian.gz
#   packaging/<app id>.metainfo.xml  the app's AppStream metainfo, this build its release
# Outside a git checkout (a source tarball) the commit reads "unknown".
#
# cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DVERSION=2.7 -DMAINTAINER=... \
#       -DAPP_ID=... -DPROJECT_URL=... -P build_version.cmake
cmake_minimum_required(VERSION 3.25)

set(commit "unknown")
set(commit_date "")
set(commit_rfc2822 "")
find_program(GIT_EXECUTABLE git)
if(GIT_EXECUTABLE)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} show -s --format=%h%n%cs%n%cD --abbrev=7 HEAD
                  OUTPUT_VARIABLE git_out RESULT_VARIABLE git_rc ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(git_rc EQUAL 0)
    string(REPLACE "\n" ";" git_lines "${git_out}")
    list(LENGTH git_lines n)
    if(n EQUAL 3)
      list(GET git_lines 0 commit)
      list(GET git_lines 1 commit_date)
      list(GET git_lines 2 commit_rfc2822)
    endif()
  endif()
endif()

# Debian version: the project's, then +git<commit date>.<commit> so that
# later commits sort later; the Debian revision is always 1.
if(commit STREQUAL "unknown")
  set(upstream_version "${VERSION}")
  # The day of the build (SOURCE_DATE_EPOCH when set), so that the
  # changelog is not rewritten at every build of the same day.
  string(TIMESTAMP changelog_date "%a, %d %b %Y 00:00:00 +0000" UTC)
  string(TIMESTAMP release_date "%Y-%m-%d" UTC)
  set(commit_date_note "")
else()
  string(REPLACE "-" "" compact_date "${commit_date}")
  set(upstream_version "${VERSION}+git${compact_date}.${commit}")
  set(changelog_date "${commit_rfc2822}")
  set(commit_date_note " of ${commit_date}")
  set(release_date "${commit_date}")
endif()
set(package_version "${upstream_version}-1")

set(MT_VERSION "${VERSION}")
set(MT_COMMIT "${commit}")
set(MT_COMMIT_DATE "${commit_date}")
set(MT_PACKAGE_VERSION "${package_version}")
configure_file(${SOURCE_DIR}/packaging/build_version.h.in ${BINARY_DIR}/generated/build_version.h @ONLY)

file(CONFIGURE OUTPUT ${BINARY_DIR}/packaging/package_version.cmake
     CONTENT "set(MT_PACKAGE_VERSION \"${package_version}\")\n")

# A changelog per package, compressed the way Debian wants it (gzip -9n:
# no name, no time stamp), remade only when its text changed.
foreach(package bmsctl morvanetools)
  set(dir ${BINARY_DIR}/packaging/changelog/${package})
  file(CONFIGURE OUTPUT ${dir}/changelog.Debian CONTENT
"${package} (${package_version}) unstable; urgency=medium

  * Built from commit ${commit}${commit_date_note}.

 -- ${MAINTAINER}  ${changelog_date}
")
  if(NOT EXISTS ${dir}/changelog.Debian.gz OR ${dir}/changelog.Debian IS_NEWER_THAN ${dir}/changelog.Debian.gz)
    execute_process(COMMAND gzip -9nkf ${dir}/changelog.Debian RESULT_VARIABLE gz_rc)
    if(NOT gz_rc EQUAL 0)
      message(FATAL_ERROR "gzip failed on ${dir}/changelog.Debian")
    endif()
  endif()
endforeach()

set(MT_APP_ID "${APP_ID}")
set(MT_PROJECT_URL "${PROJECT_URL}")
set(MT_RELEASE_VERSION "${upstream_version}")
set(MT_RELEASE_DATE "${release_date}")
configure_file(${SOURCE_DIR}/packaging/desktop/app.metainfo.xml.in ${BINARY_DIR}/packaging/${APP_ID}.metainfo.xml @ONLY)
