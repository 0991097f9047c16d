# The one-way rule of src/: each folder includes only the folders it may
# use, every include is written from src/ ("cgi/query.h"), and none climbs
# with "../". And replies are written in one vocabulary: json_str, with
# which a key could be escaped by hand, is seen only inside reply/. No
# action includes another. Prints every include that breaks a rule and
# fails.
#
# usage: cmake -DSRC=<src folder> -P tests/layers/check.cmake
#
# The folders, top first (docs/ARCHITECTURE.md). "top" is src/ itself:
# main and serve, the composition.
cmake_minimum_required(VERSION 3.18)
if(NOT SRC)
  message(FATAL_ERROR "usage: cmake -DSRC=<src folder> -P check.cmake")
endif()

set(may_use_top recorder api page record cgi reply proc util)
set(may_use_recorder engine record cgi reply proc util)
set(may_use_api actions engine cgi reply proc util)
set(may_use_actions record engine cgi reply proc util)
# The engine readers return values; the actions write them.
set(may_use_engine util)
set(may_use_page reply util)
set(may_use_cgi reply proc util)
set(may_use_reply util)
set(may_use_record)
set(may_use_proc)
set(may_use_util)
set(folders top recorder api actions engine page record cgi reply proc util)
# Headers only their own folder may include.
set(private_reply/json_str.h reply)

# The folder a path from src/ lies in: its first part, or top.
function(folder_of path out)
  if(path MATCHES "^([^/]+)/")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    set(${out} top PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE sources RELATIVE ${SRC} ${SRC}/*.h ${SRC}/*.cpp ${SRC}/*.in)
list(SORT sources)
set(broken 0)
set(checked 0)
foreach(source ${sources})
  folder_of(${source} from)
  if(NOT from IN_LIST folders)
    message("src/${source}: lies in ${from}/, which is no layer")
    math(EXPR broken "${broken} + 1")
    continue()
  endif()
  file(STRINGS ${SRC}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" target "${line}")
    math(EXPR checked "${checked} + 1")
    if(target MATCHES "(^|/)\\.\\.?/")
      message("src/${source}: includes \"${target}\", which climbs; write it from src/")
      math(EXPR broken "${broken} + 1")
      continue()
    endif()
    folder_of(${target} to)
    if(DEFINED private_${target} AND NOT from STREQUAL private_${target})
      message("src/${source}: includes \"${target}\", which only ${private_${target}}/ may use; write replies with reply/reply.h")
      math(EXPR broken "${broken} + 1")
      continue()
    endif()
    if(to STREQUAL from AND from STREQUAL "actions")
      # One action never includes another: what two actions share lies
      # below them, or comes to them through the call. An action's header
      # is one that declares its handler.
      get_filename_component(own ${source} NAME_WE)
      get_filename_component(other ${target} NAME_WE)
      if(NOT own STREQUAL other AND EXISTS ${SRC}/${target})
        file(STRINGS ${SRC}/${target} handlers REGEX "^void action_[a-z_]+\\(const action_call")
        if(handlers)
          message("src/${source}: includes \"${target}\", another action; share through engine/ or the call")
          math(EXPR broken "${broken} + 1")
        endif()
      endif()
    endif()
    if(to STREQUAL from AND NOT from STREQUAL "top")
      continue()
    endif()
    if(to STREQUAL "top" AND NOT from STREQUAL "top")
      message("src/${source}: includes \"${target}\", not written from src/ or from the top")
      math(EXPR broken "${broken} + 1")
    elseif(NOT to IN_LIST folders)
      message("src/${source}: includes \"${target}\" from ${to}/, which is no layer")
      math(EXPR broken "${broken} + 1")
    elseif(NOT from STREQUAL "top" AND NOT to IN_LIST may_use_${from})
      string(REPLACE ";" ", " allowed "${may_use_${from}}")
      if(allowed STREQUAL "")
        set(allowed "nothing of src/")
      endif()
      message("src/${source}: ${from}/ includes ${to}/ (\"${target}\"); ${from}/ may use ${allowed}")
      math(EXPR broken "${broken} + 1")
    endif()
  endforeach()
endforeach()

if(broken GREATER 0)
  message(FATAL_ERROR "layers: ${broken} include(s) against the one-way rule")
endif()
message("layers: ${checked} includes in ${SRC} point one way")
