# The dashboard page: page.html is the document template, and the style sheet
# and scripts beside it are pulled in at build time by page_build.cmake:
# esbuild bundles and minifies the script from its ES modules (js/), and the
# pieces of the document become byte blobs of exact length (xxd -i) in a
# generated source file. esbuild and xxd are Debian packages
# (scripts/deps.sh installs them).
# Sets HULLMON_PAGE_SOURCES for the program target.

find_program(HULLMON_ESBUILD esbuild)
find_program(HULLMON_XXD xxd)
foreach(tool ESBUILD XXD)
  if(NOT HULLMON_${tool})
    string(TOLOWER ${tool} name)
    message(FATAL_ERROR "${name} not found, which builds the page: run scripts/deps.sh")
  endif()
endforeach()

set(HULLMON_PAGE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(HULLMON_PAGE_OUT ${PROJECT_BINARY_DIR}/src/page)
set(HULLMON_PAGE_BLOBS ${HULLMON_PAGE_OUT}/page_blobs.cpp)
set(HULLMON_PAGE_ASSETS
    ${HULLMON_PAGE_DIR}/page.html
    ${HULLMON_PAGE_DIR}/back_link.html
    ${HULLMON_PAGE_DIR}/page.css
    ${HULLMON_PAGE_DIR}/theme_early.js
    ${HULLMON_PAGE_DIR}/theme_bridge.js)
file(GLOB HULLMON_PAGE_PARTS CONFIGURE_DEPENDS ${HULLMON_PAGE_DIR}/js/*.js)
list(APPEND HULLMON_PAGE_ASSETS ${HULLMON_PAGE_PARTS})

add_custom_command(
    OUTPUT ${HULLMON_PAGE_BLOBS}
    BYPRODUCTS ${HULLMON_PAGE_OUT}/log_worker.js ${HULLMON_PAGE_OUT}/page_script.js
    COMMAND ${CMAKE_COMMAND} -DPAGE_DIR=${HULLMON_PAGE_DIR} -DOUT=${HULLMON_PAGE_BLOBS} -DWORK=${HULLMON_PAGE_OUT}
            -DVERSION=${PROJECT_VERSION} -DESBUILD=${HULLMON_ESBUILD} -DXXD=${HULLMON_XXD}
            -P ${HULLMON_PAGE_DIR}/page_build.cmake
    DEPENDS ${HULLMON_PAGE_ASSETS} ${HULLMON_PAGE_DIR}/page_build.cmake ${PROJECT_SOURCE_DIR}/CMakeLists.txt
    COMMENT "Building the dashboard page"
    VERBATIM)

set(HULLMON_PAGE_SOURCES
    ${HULLMON_PAGE_DIR}/page.cpp
    ${HULLMON_PAGE_BLOBS})
