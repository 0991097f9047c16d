# Builds the page's byte blobs from the template page.html and the files it
# names. Run as:
#   cmake -DPAGE_DIR=<src/page> -DOUT=<generated .cpp> -DVERSION=<x.y.z> -P page_embed.cmake
#
# Template syntax, chosen so the skeleton can be read one element per line
# while the document carries line feeds only where the page needs them:
#   - every line feed of the template, with the indentation after it, is dropped;
#   - @@LF@@ stands for one line feed;
#   - @@VERSION@@ stands for the program's version (project() in CMakeLists.txt);
#   - @@NAME.EXT@@ stands for the bytes of the file NAME.EXT beside the
#     template, less one trailing line feed (the editor's final newline);
#   - @@script@@ stands for the page's script: its parts (js/, listed in
#     PAGE_PARTS below) joined into one function scope;
#   - @@standalone@@ ... @@end@@ holds bytes that only the standalone page
#     carries (the back link to the host's root page), @@embedded@@ ...
#     @@end@@ bytes that only the embedded page carries (its mark on the
#     document element, which the style sheet reads). The document becomes
#     a list of pieces, each with the pages that carry it, so that the page
#     writer decides once what an embedded page is.
# The page is 7-bit ASCII; any other byte fails the build.
# Each page's Content-Security-Policy allows its inline scripts and style
# sheets by their SHA-256 (page_hashes below): the generated file also holds,
# for each page, the policy's script-src and style-src directives.
# With -DSCRIPT_OUT=<file> it also writes the joined script there (for the
# checks of the joined whole, scripts/lint.sh).

cmake_minimum_required(VERSION 3.18)

if(NOT PAGE_DIR OR NOT OUT OR NOT VERSION)
  message(FATAL_ERROR "page_embed.cmake needs -DPAGE_DIR, -DOUT and -DVERSION")
endif()

# The parts of the page's script, in the order they are joined. They are ES
# modules (so that tsc, ESLint and node --test read them as they are), and
# the join makes them one function scope, as one script: a part may import
# only parts listed before it, and so nothing is used before it is defined.
# Pure parts (no DOM) come first.
set(PAGE_PARTS
    replies    # the replies' typedefs, a field as text
    usage      # usage parsers and formats, carried figures, the history
    status     # health, exit code, attention, state groups, a state's operations
    sort       # sort keys, the header click cycle, the order of rows
    ports      # a ports text shortened, the link of a published port
    order      # which list reply shows, how a refresh asks
    schedule   # the timer of the live view and of Follow
    ansi       # terminal escapes in log lines: runs, the class table, CR
    log_merge  # the lines the log card holds: followed replies merged, the cap
    log_search # search in the log card: queries, match ranges, stepping
    log_worker # a regular expression searched in a worker, with its deadline
    timeline   # what happened: deaths folded, entry words, logs before a death
    detail_why # the details card's headline and its small texts
    helpers    # DOM helpers, storage, toggles, theme, the page's clock
    requests   # context, addresses, headers, the three requests
    sparks     # the usage cells and their small lines
    cells      # the state and name cells: marks, status and ports lines
    table      # the containers table, its filter and rows
    headers    # the sortable headers, aria-sort, the stored sort
    list       # asking for the list, showing it, live view, row operations
    log_view   # the log card's lines drawn, search marks, wrap, download
    logs       # the log card and Follow
    events_card # the node's timeline: the Events card
    detail_card # the details card: why, health checks, set-up
    detail_events # the details card's timeline and its logs before a death
    start)     # start-up: the theme, the controls, the first list

# One file, without its final line feed.
function(page_file_text name out)
  set(path "${PAGE_DIR}/${name}")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "page template names a missing file: ${name}")
  endif()
  file(READ "${path}" text)
  string(REGEX REPLACE "\n$" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Base64 (RFC 4648, with padding) of the bytes that `hex` spells, three
# bytes (six digits) at a time.
function(page_hex_base64 hex out)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${hex}" len)
  set(b64 "")
  set(at 0)
  while(at LESS len)
    math(EXPR left "${len} - ${at}")
    if(left GREATER 6)
      set(left 6)
    endif()
    string(SUBSTRING "${hex}" ${at} ${left} group)
    # A short last group is filled with zero bits, and its missing
    # characters become "=".
    math(EXPR chars "${left} / 2 + 1")
    while(left LESS 6)
      string(APPEND group "0")
      math(EXPR left "${left} + 1")
    endwhile()
    math(EXPR value "0x${group}")
    foreach(shift 18 12 6 0)
      if(chars GREATER 0)
        math(EXPR index "(${value} >> ${shift}) & 63")
        string(SUBSTRING "${alphabet}" ${index} 1 char)
        string(APPEND b64 "${char}")
        math(EXPR chars "${chars} - 1")
      else()
        string(APPEND b64 "=")
      endif()
    endforeach()
    math(EXPR at "${at} + 6")
  endwhile()
  set(${out} "${b64}" PARENT_SCOPE)
endfunction()

# The policy's script-src and style-src directives of one page (its text):
# the SHA-256 of the content of every <script> and <style> element it
# carries, as the browser hashes them, in document order, each once. An
# element with attributes fails the build: it could be one the policy must
# treat otherwise (a src=, a nonce).
function(page_hashes text out)
  set(scripts "")
  set(styles "")
  set(rest "${text}")
  while(TRUE)
    string(FIND "${rest}" "<script" at_script)
    string(FIND "${rest}" "<style" at_style)
    if(at_script EQUAL -1 AND at_style EQUAL -1)
      break()
    endif()
    if(at_style EQUAL -1 OR (NOT at_script EQUAL -1 AND at_script LESS at_style))
      set(kind script)
      set(at ${at_script})
    else()
      set(kind style)
      set(at ${at_style})
    endif()
    string(LENGTH "<${kind}>" open_len)
    string(SUBSTRING "${rest}" ${at} ${open_len} open)
    if(NOT open STREQUAL "<${kind}>")
      message(FATAL_ERROR "page.html: a <${kind}> with attributes; the page's policy allows only plain inline elements")
    endif()
    math(EXPR from "${at} + ${open_len}")
    string(SUBSTRING "${rest}" ${from} -1 rest)
    string(FIND "${rest}" "</${kind}>" close)
    if(close EQUAL -1)
      message(FATAL_ERROR "page.html: a <${kind}> without its </${kind}>")
    endif()
    string(SUBSTRING "${rest}" 0 ${close} content)
    string(SHA256 digest "${content}")
    page_hex_base64("${digest}" b64)
    set(source "'sha256-${b64}'")
    if(NOT source IN_LIST ${kind}s)
      list(APPEND ${kind}s "${source}")
    endif()
    string(LENGTH "</${kind}>" close_len)
    math(EXPR after "${close} + ${close_len}")
    string(SUBSTRING "${rest}" ${after} -1 rest)
  endwhile()
  foreach(kind script style)
    if("${${kind}s}" STREQUAL "")
      set(${kind}s "'none'")
    endif()
    string(REPLACE ";" " " ${kind}s "${${kind}s}")
  endforeach()
  set(${out} "script-src ${scripts}; style-src ${styles}" PARENT_SCOPE)
endfunction()

# A script as the page carries it: without what only the checkers read (its
# @ts-check line, its imports, the export keywords, JSDoc blocks), and
# otherwise as written, comments included. The JSDoc blocks go because they
# are types rather than prose and would add a third to the page
# (docs/PERFORMANCE.md, "The page's size").
function(page_script_text text out)
  string(REGEX REPLACE "^// @ts-check\n" "" text "${text}")
  string(REGEX REPLACE "(^|\n)import ({[^}]*} from )?[^\n]*" "" text "${text}")
  string(REGEX REPLACE "(^|\n)export " "\\1" text "${text}")
  # JSDoc blocks: a block alone on its lines goes with them, one inside a
  # line (a cast) goes with the space after it.
  set(before "")
  while(NOT before STREQUAL text)
    set(before "${text}")
    string(REGEX REPLACE "\n[ \t]*/\\*\\*([^*]|\\*+[^*/])*\\*+/[ \t]*\n" "\n" text "${text}")
  endwhile()
  string(REGEX REPLACE "/\\*\\*([^*]|\\*+[^*/])*\\*+/ ?" "" text "${text}")
  string(REGEX REPLACE "\n\n\n+" "\n\n" text "${text}")
  string(REGEX REPLACE "^\n+" "" text "${text}")
  # Inside <script>, "</script" ends the element and "<!--" changes how the
  # browser reads the rest, in a comment as in code.
  string(TOLOWER "${text}" lower)
  if(lower MATCHES "</script|<!--")
    message(FATAL_ERROR "a script of the page holds </script or <!--, which would break the page")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The joined script, as text: "(function(){'use strict';" and each part as
# page_script_text makes it, then "})();".
function(page_script out)
  set(script "(function(){\n'use strict';\n")
  set(listed "")
  set(functions "")
  file(GLOB on_disk RELATIVE "${PAGE_DIR}/js" "${PAGE_DIR}/js/*.js")
  foreach(file ${on_disk})
    string(REGEX REPLACE "\\.js$" "" part "${file}")
    if(NOT part IN_LIST PAGE_PARTS)
      message(FATAL_ERROR "js/${file} is not in PAGE_PARTS (page_embed.cmake)")
    endif()
  endforeach()
  foreach(part ${PAGE_PARTS})
    set(path "${PAGE_DIR}/js/${part}.js")
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "PAGE_PARTS names a missing part: js/${part}.js")
    endif()
    file(READ "${path}" text)
    if(NOT text MATCHES "^// @ts-check\n//")
      message(FATAL_ERROR "js/${part}.js must start with // @ts-check and a comment saying what it holds")
    endif()
    # An import names what it takes from one part; Prettier writes a long one
    # over several lines, one name to a line.
    string(REGEX MATCHALL "\nimport ({[^}]*} from )?[^\n]*" imports "\n${text}")
    foreach(line ${imports})
      string(REGEX REPLACE "[ \n]+" " " line "${line}")
      string(REPLACE ", }" " }" line "${line}")
      if(NOT line MATCHES "^ import { [A-Za-z0-9_$]+(, [A-Za-z0-9_$]+)* } from '\\./([a-z_0-9]+)\\.js'$")
        message(FATAL_ERROR "js/${part}.js: an import must be: import { a, b } from './part.js';")
      endif()
      if(NOT CMAKE_MATCH_2 IN_LIST listed)
        message(FATAL_ERROR "js/${part}.js imports ${CMAKE_MATCH_2}.js, which PAGE_PARTS does not list before it")
      endif()
    endforeach()
    page_script_text("${text}" text)
    # Two top-level functions of one name would not fail: the later would
    # silently replace the earlier.
    string(REGEX MATCHALL "\nfunction [A-Za-z0-9_$]+" named "\n${text}")
    foreach(name ${named})
      string(REGEX REPLACE "^\nfunction " "" name "${name}")
      if(name IN_LIST functions)
        message(FATAL_ERROR "js/${part}.js: function ${name} is defined by an earlier part too")
      endif()
      list(APPEND functions "${name}")
    endforeach()
    string(APPEND script "${text}")
    list(APPEND listed "${part}")
  endforeach()
  string(APPEND script "})();")
  set(${out} "${script}" PARENT_SCOPE)
endfunction()

page_script(PAGE_SCRIPT)
if(SCRIPT_OUT)
  file(WRITE "${SCRIPT_OUT}" "${PAGE_SCRIPT}\n")
endif()

file(READ "${PAGE_DIR}/page.html" tpl)
string(REGEX REPLACE "\n[ \t]*" "" tpl "${tpl}")

# The document as pieces: each one's bytes (hex), the same as text (for the
# hashes), and the pages that carry it: "both", or, between @@standalone@@
# or @@embedded@@ and @@end@@, "standalone" or "embedded".
set(pieces 0)
set(piece0 "")
set(text0 "")
set(for0 "both")
set(current "both")
while(NOT tpl STREQUAL "")
  string(FIND "${tpl}" "@@" open)
  if(open EQUAL -1)
    string(HEX "${tpl}" hex)
    string(APPEND piece${pieces} "${hex}")
    string(APPEND text${pieces} "${tpl}")
    break()
  endif()
  string(SUBSTRING "${tpl}" 0 ${open} literal)
  string(HEX "${literal}" hex)
  string(APPEND piece${pieces} "${hex}")
  string(APPEND text${pieces} "${literal}")
  math(EXPR name_start "${open} + 2")
  string(SUBSTRING "${tpl}" ${name_start} -1 tpl)
  string(FIND "${tpl}" "@@" close)
  if(close EQUAL -1)
    message(FATAL_ERROR "page.html: unterminated @@ marker")
  endif()
  string(SUBSTRING "${tpl}" 0 ${close} name)
  math(EXPR rest "${close} + 2")
  string(SUBSTRING "${tpl}" ${rest} -1 tpl)
  if(name STREQUAL "LF")
    string(APPEND piece${pieces} "0a")
    string(APPEND text${pieces} "\n")
  elseif(name STREQUAL "script")
    string(HEX "${PAGE_SCRIPT}" hex)
    string(APPEND piece${pieces} "${hex}")
    string(APPEND text${pieces} "${PAGE_SCRIPT}")
  elseif(name STREQUAL "VERSION")
    string(HEX "${VERSION}" hex)
    string(APPEND piece${pieces} "${hex}")
    string(APPEND text${pieces} "${VERSION}")
  elseif(name STREQUAL "standalone" OR name STREQUAL "embedded" OR name STREQUAL "end")
    if(name STREQUAL "end" AND current STREQUAL "both")
      message(FATAL_ERROR "page.html: @@end@@ without @@standalone@@ or @@embedded@@")
    elseif(NOT name STREQUAL "end" AND NOT current STREQUAL "both")
      message(FATAL_ERROR "page.html: @@${name}@@ inside @@${current}@@")
    endif()
    if(name STREQUAL "end")
      set(current "both")
    else()
      set(current "${name}")
    endif()
    if(NOT piece${pieces} STREQUAL "")
      math(EXPR pieces "${pieces} + 1")
    endif()
    set(piece${pieces} "")
    set(text${pieces} "")
    set(for${pieces} "${current}")
  elseif(name MATCHES "^[A-Za-z0-9_]+\\.js$")
    # The head's scripts are checked like the parts, and carried like them.
    file(READ "${PAGE_DIR}/${name}" text)
    if(NOT text MATCHES "^// @ts-check\n//")
      message(FATAL_ERROR "${name} must start with // @ts-check and a comment saying what it holds")
    endif()
    page_script_text("${text}" text)
    string(REGEX REPLACE "\n$" "" text "${text}")
    string(HEX "${text}" hex)
    string(APPEND piece${pieces} "${hex}")
    string(APPEND text${pieces} "${text}")
  elseif(name MATCHES "^[A-Za-z0-9_]+\\.[a-z]+$")
    page_file_text("${name}" text)
    string(HEX "${text}" hex)
    string(APPEND piece${pieces} "${hex}")
    string(APPEND text${pieces} "${text}")
  else()
    message(FATAL_ERROR "page.html: unknown marker @@${name}@@")
  endif()
endwhile()
if(NOT current STREQUAL "both")
  message(FATAL_ERROR "page.html: @@${current}@@ without its @@end@@")
endif()

set(body "// Generated by src/page/page_embed.cmake from the files in src/page/.\n")
string(APPEND body "// Edit those files, not this one.\n#include \"page/page_blobs.h\"\n\nnamespace {\n\n")
set(table "")
set(count 0)
foreach(i RANGE ${pieces})
  string(LENGTH "${piece${i}}" hexlen)
  math(EXPR size "${hexlen} / 2")
  if(size EQUAL 0)
    continue()
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${piece${i}}")
  if(bytes MATCHES "0x[89a-f][0-9a-f],")
    message(FATAL_ERROR "page piece ${i} holds a byte outside 7-bit ASCII")
  endif()
  # Sixteen bytes a line keeps the generated file readable.
  string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line_pattern)
  string(REGEX REPLACE "(${line_pattern})" "\\1\n" bytes "${bytes}")
  string(APPEND body "const unsigned char kPiece${i}[${size}] = {\n${bytes}\n};\n\n")
  string(APPEND table "    {kPiece${i}, ${size}, page_for::${for${i}}},\n")
  math(EXPR count "${count} + 1")
endforeach()
string(APPEND body "}  // namespace\n\nconst page_piece kPagePieces[] = {\n${table}};\n")
string(APPEND body "const std::size_t kPagePieceCount = ${count};\n")

# Each page's text, as mode_html writes it, and its hashes.
foreach(page standalone embedded)
  set(document "")
  foreach(i RANGE ${pieces})
    if(for${i} STREQUAL "both" OR for${i} STREQUAL page)
      string(APPEND document "${text${i}}")
    endif()
  endforeach()
  page_hashes("${document}" hashes_${page})
endforeach()
string(APPEND body "\nconst char kPageHashesStandalone[] = \"${hashes_standalone}\";\n")
string(APPEND body "const char kPageHashesEmbedded[] = \"${hashes_embedded}\";\n")

file(WRITE "${OUT}" "${body}")
