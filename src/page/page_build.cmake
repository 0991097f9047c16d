# Builds the page's byte blobs from the template page.html and the files it
# names. Run as:
#   cmake -DPAGE_DIR=<src/page> -DOUT=<generated .cpp> -DWORK=<folder>
#         -DVERSION=<x.y.z> -DESBUILD=<esbuild> -DXXD=<xxd> -P page_build.cmake
#
# esbuild makes what the browser runs: the script from its ES modules
# (js/start.js and what it imports) as one minified function scope, the
# log search's worker from its own entry point (js/log_worker_main.js),
# handed to the script as the text LOG_WORKER_SCRIPT, and the head's two
# theme scripts and the style sheet, minified. Minified, no comment reaches
# the browser. WORK keeps each result (the worker's script is read from
# there by the page tests).
#
# Template syntax, chosen so the skeleton can be read one element per line
# while the document carries line feeds only where the page needs them:
#   - every line feed of the template, with the indentation after it, is dropped;
#   - @@LF@@ stands for one line feed;
#   - @@VERSION@@ stands for the program's version (project() in CMakeLists.txt);
#   - @@NAME.js@@ and @@NAME.css@@ stand for that file beside the template
#     as esbuild minifies it; @@NAME.html@@ for its bytes less one trailing
#     line feed (the editor's final newline);
#   - @@script@@ stands for the page's script, as esbuild bundles it;
#   - @@standalone@@ ... @@end@@ holds bytes that only the standalone page
#     carries (the back link to the host's root page), @@embedded@@ ...
#     @@end@@ bytes that only the embedded page carries (its mark on the
#     document element, which the style sheet reads). The document becomes
#     a list of pieces, each with the pages that carry it, so that the page
#     writer decides once what an embedded page is.
# The page is 7-bit ASCII; any other byte fails the build.
# Each page's Content-Security-Policy allows its inline scripts and style
# sheets by their SHA-256, taken over each page's document as served: the
# generated file also holds, for each page, the policy's script-src and
# style-src directives.

cmake_minimum_required(VERSION 3.18)

foreach(var PAGE_DIR OUT WORK VERSION ESBUILD XXD)
  if(NOT ${var})
    message(FATAL_ERROR "page_build.cmake needs -D${var}")
  endif()
endforeach()
file(MAKE_DIRECTORY "${WORK}")

# esbuild over one file, with the page's settings and any more arguments
# (none may hold a semicolon: CMake would split it); its output, less the
# final line feed, in `out`, and kept as WORK/<name>. ASCII output writes
# any other character as an escape; no legal comments, since no comment at
# all is to reach the browser.
function(page_esbuild name input out)
  execute_process(
    COMMAND "${ESBUILD}" "${input}" --minify --charset=ascii --legal-comments=none --log-level=warning ${ARGN}
    OUTPUT_VARIABLE text
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "esbuild failed on ${input}")
  endif()
  string(REGEX REPLACE "\n$" "" text "${text}")
  file(WRITE "${WORK}/${name}" "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Inside <script>, "</script" ends the element and "<!--" changes how the
# browser reads the rest.
function(page_script_check name text)
  string(TOLOWER "${text}" lower)
  if(lower MATCHES "</script|<!--")
    message(FATAL_ERROR "${name} holds </script or <!--, which would break the page")
  endif()
endfunction()

# Base64 of the SHA-256 of `text`: the hex digest back into bytes (xxd),
# then base64.
function(page_sha256_base64 text out)
  string(SHA256 digest "${text}")
  file(WRITE "${WORK}/digest.hex" "${digest}")
  execute_process(
    COMMAND "${XXD}" -r -p "${WORK}/digest.hex"
    COMMAND base64 -w 0
    OUTPUT_VARIABLE b64
    RESULT_VARIABLE failed)
  if(failed OR NOT b64 MATCHES "^[A-Za-z0-9+/]+=*$")
    message(FATAL_ERROR "could not write a SHA-256 in base64 (xxd, base64)")
  endif()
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
    page_sha256_base64("${content}" b64)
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

# The worker first: the page's script carries it as a string, which the
# worker is started from (a blob: address), so that the page fetches
# nothing. A JSON string literal, as esbuild's --define takes it, its
# semicolons escaped (\u003b) so that CMake keeps it one argument.
page_esbuild(log_worker.js "${PAGE_DIR}/js/log_worker_main.js" worker --bundle --format=iife)
string(REPLACE "\\" "\\\\" worker_literal "${worker}")
string(REPLACE "\"" "\\\"" worker_literal "${worker_literal}")
string(REPLACE "\n" "\\n" worker_literal "${worker_literal}")
string(REPLACE ";" "\\u003b" worker_literal "${worker_literal}")
page_esbuild(page_script.js "${PAGE_DIR}/js/start.js" PAGE_SCRIPT --bundle --format=iife
             "--define:LOG_WORKER_SCRIPT=\"${worker_literal}\"")
page_script_check("the page's script" "${PAGE_SCRIPT}")

file(READ "${PAGE_DIR}/page.html" tpl)
string(REGEX REPLACE "\n[ \t]*" "" tpl "${tpl}")

# The document as pieces: each one's text and the pages that carry it:
# "both", or, between @@standalone@@ or @@embedded@@ and @@end@@,
# "standalone" or "embedded".
set(pieces 0)
set(text0 "")
set(for0 "both")
set(current "both")
while(NOT tpl STREQUAL "")
  string(FIND "${tpl}" "@@" open)
  if(open EQUAL -1)
    string(APPEND text${pieces} "${tpl}")
    break()
  endif()
  string(SUBSTRING "${tpl}" 0 ${open} literal)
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
    string(APPEND text${pieces} "\n")
  elseif(name STREQUAL "script")
    string(APPEND text${pieces} "${PAGE_SCRIPT}")
  elseif(name STREQUAL "VERSION")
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
    if(NOT text${pieces} STREQUAL "")
      math(EXPR pieces "${pieces} + 1")
    endif()
    set(text${pieces} "")
    set(for${pieces} "${current}")
  elseif(name MATCHES "^[A-Za-z0-9_]+\\.(js|css)$")
    if(NOT EXISTS "${PAGE_DIR}/${name}")
      message(FATAL_ERROR "page template names a missing file: ${name}")
    endif()
    page_esbuild("${name}" "${PAGE_DIR}/${name}" text)
    if(name MATCHES "\\.js$")
      page_script_check("${name}" "${text}")
    endif()
    string(APPEND text${pieces} "${text}")
  elseif(name MATCHES "^[A-Za-z0-9_]+\\.html$")
    if(NOT EXISTS "${PAGE_DIR}/${name}")
      message(FATAL_ERROR "page template names a missing file: ${name}")
    endif()
    file(READ "${PAGE_DIR}/${name}" text)
    string(REGEX REPLACE "\n$" "" text "${text}")
    string(APPEND text${pieces} "${text}")
  else()
    message(FATAL_ERROR "page.html: unknown marker @@${name}@@")
  endif()
endwhile()
if(NOT current STREQUAL "both")
  message(FATAL_ERROR "page.html: @@${current}@@ without its @@end@@")
endif()

# Each piece's bytes as xxd -i writes them.
set(body "// Generated by src/page/page_build.cmake from the files in src/page/.\n")
string(APPEND body "// Edit those files, not this one.\n#include \"page/page_blobs.h\"\n\nnamespace {\n\n")
set(table "")
set(count 0)
foreach(i RANGE ${pieces})
  string(LENGTH "${text${i}}" size)
  if(size EQUAL 0)
    continue()
  endif()
  file(WRITE "${WORK}/piece${i}" "${text${i}}")
  execute_process(
    COMMAND "${XXD}" -i
    INPUT_FILE "${WORK}/piece${i}"
    OUTPUT_VARIABLE bytes
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "xxd failed on page piece ${i}")
  endif()
  if(bytes MATCHES "0x[89a-f][0-9a-f]")
    message(FATAL_ERROR "page piece ${i} holds a byte outside 7-bit ASCII")
  endif()
  string(APPEND body "const unsigned char kPiece${i}[${size}] = {\n${bytes}};\n\n")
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
