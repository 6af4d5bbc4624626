# cmake -DWEB_DIR=<web folder> -DOUT=<file> -P assemble_page.cmake
# Builds the page from its fragments (web/fragments.txt). The page sent at
# start, OUT, is page.html with every at-start fragment's .css in the style
# slot, .html in the markup slot and .js in the script slot, each in the order
# of the list; its script begins with LATER_FRAGMENTS, the fragments fetched
# later, each with the velno* functions it defines, and VIEW_LAYOUT, read from
# view_layout.json, which also gives the style its first variables. Each of
# those fragments is written beside OUT as fragments/<name>.html: its styles,
# its markup and its script.
cmake_policy(VERSION 3.20)
include("${CMAKE_CURRENT_LIST_DIR}/page_fragments.cmake")
velno_page_fragments("${WEB_DIR}/fragments.txt" at_start later)

# read_part(<name> <kind> <variable>): the fragment's file of that kind without
# its trailing line breaks, or nothing when the fragment has none.
function(read_part name kind var)
  set(part "")
  if(EXISTS "${WEB_DIR}/${name}.${kind}")
    file(READ "${WEB_DIR}/${name}.${kind}" part)
    string(REGEX REPLACE "\n+$" "" part "${part}")
  endif()
  set(${var} "${part}" PARENT_SCOPE)
endfunction()

# velno_functions(<script> <variable>): the names of the top-level velno*
# functions the script declares.
function(velno_functions script var)
  string(REGEX MATCHALL "(^|\n)(async )?function velno[A-Za-z0-9_]*" found "${script}")
  set(names "")
  foreach(match IN LISTS found)
    string(REGEX REPLACE "^.*function " "" match "${match}")
    list(APPEND names "${match}")
  endforeach()
  set(${var} "${names}" PARENT_SCOPE)
endfunction()

function(write_file file content)
  file(WRITE "${file}.tmp" "${content}")
  file(RENAME "${file}.tmp" "${file}")
endfunction()

get_filename_component(out_dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${out_dir}/fragments")

# The velno* functions of the page sent at start, which no later fragment may
# declare again: its stand-in would take the place of the function.
set(declared "")
foreach(name IN LISTS at_start)
  read_part(${name} js script)
  velno_functions("${script}" names)
  list(APPEND declared ${names})
endforeach()

set(table "// Written by the build: the fragments fetched later, in order, each with the velno* functions it defines.\nconst LATER_FRAGMENTS = [\n")
foreach(name IN LISTS later)
  set(file_text "")
  read_part(${name} css css)
  read_part(${name} html html)
  read_part(${name} js script)
  if(NOT css STREQUAL "")
    string(APPEND file_text "<style>\n${css}\n</style>\n")
  endif()
  if(NOT html STREQUAL "")
    string(APPEND file_text "${html}\n")
  endif()
  if(NOT script STREQUAL "")
    string(APPEND file_text "<script>\n'use strict';\n${script}\n</script>\n")
  endif()
  write_file("${out_dir}/fragments/${name}.html" "${file_text}")

  velno_functions("${script}" names)
  set(quoted "")
  foreach(function IN LISTS names)
    if(function IN_LIST declared)
      message(FATAL_ERROR "${name}.js: ${function} is declared by another fragment too")
    endif()
    list(APPEND declared "${function}")
    list(APPEND quoted "'${function}'")
  endforeach()
  list(JOIN quoted ", " quoted)
  string(APPEND table "  ['${name}', [${quoted}]],\n")
endforeach()
string(APPEND table "];")

# The main window's layout and colours (view_layout.json), which the native
# side reads too: as VIEW_LAYOUT for the script and as the style's variables.
file(READ "${WEB_DIR}/view_layout.json" layout)
string(REGEX REPLACE "\n+$" "" layout "${layout}")
string(APPEND table "\n\n// Written by the build from view_layout.json, which the native side reads too.\nconst VIEW_LAYOUT = Object.freeze(${layout});")
string(JSON toolbar_height GET "${layout}" toolbarHeight)
set(layout_style "/* Written by the build from view_layout.json. */\n:root {\n  --toolbar-height: ${toolbar_height}px;\n")
foreach(part toolbar toolbarLine view)
  string(JSON light GET "${layout}" colors light ${part})
  string(JSON dark GET "${layout}" colors dark ${part})
  string(APPEND layout_style "  --layout-${part}: light-dark(${light}, ${dark});\n")
endforeach()
string(APPEND layout_style "}")

file(READ "${WEB_DIR}/page.html" page)
foreach(kind css html js)
  set(joined "")
  if(kind STREQUAL "js")
    set(joined "${table}\n\n")
  elseif(kind STREQUAL "css")
    set(joined "${layout_style}\n\n")
  endif()
  foreach(name IN LISTS at_start)
    read_part(${name} ${kind} part)
    if(NOT part STREQUAL "")
      string(APPEND joined "${part}\n\n")
    endif()
  endforeach()
  string(REGEX REPLACE "\n+$" "" joined "${joined}")
  if(kind STREQUAL "css")
    set(slot "@STYLES@")
  elseif(kind STREQUAL "html")
    set(slot "@MARKUP@")
  else()
    set(slot "@SCRIPT@")
  endif()
  string(FIND "${page}" "${slot}" at)
  if(at LESS 0)
    message(FATAL_ERROR "page.html has no ${slot} slot")
  endif()
  string(REPLACE "${slot}" "${joined}" page "${page}")
endforeach()
write_file("${OUT}" "${page}")
