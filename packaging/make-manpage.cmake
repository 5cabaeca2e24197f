# Writes the manual page of dataRecovery-cli: the options come from the
# program's own --help text, so the page cannot drift from it; the rest
# (exit status, examples) comes from the hand-written part in MANUAL_TAIL.
# Called as: cmake -DCLI=... -DMANUAL_TAIL=... -DVERSION=... -DOUTPUT=... -P make-manpage.cmake

execute_process(COMMAND ${CLI} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${CLI} --help failed (${rc})")
endif()

# roff reads a backslash as an escape and a leading dot or quote as a request.
function(roff_text out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  if(text MATCHES "^[.']")
    set(text "\\&${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A semicolon in the text would split CMake's list of lines: park it aside.
string(ASCII 1 semicolon)
string(REPLACE ";" "${semicolon}" help "${help}")
string(REPLACE "\n" ";" lines "${help}")
set(description "")
set(body "")
set(section "")
foreach(line IN LISTS lines)
  if(line MATCHES "^Usage: ")
    continue()
  elseif(line MATCHES "^([A-Za-z]+):$")
    string(TOUPPER "${CMAKE_MATCH_1}" section)
    string(APPEND body ".SH ${section}\n")
  elseif(section STREQUAL "")
    if(NOT line STREQUAL "")
      roff_text(text "${line}")
      string(APPEND description "${text}\n")
    endif()
  elseif(line MATCHES "^  ([^ ].*[^ ])  +([^ ].*)$")
    # One option or argument: its name, then the first line of its text.
    roff_text(name "${CMAKE_MATCH_1}")
    roff_text(text "${CMAKE_MATCH_2}")
    string(APPEND body ".TP\n.B ${name}\n${text}\n")
  elseif(line MATCHES "^ +([^ ].*)$")
    roff_text(text "${CMAKE_MATCH_1}")
    string(APPEND body "${text}\n")
  endif()
endforeach()

string(REPLACE "${semicolon}" ";" description "${description}")
string(REPLACE "${semicolon}" ";" body "${body}")
file(READ ${MANUAL_TAIL} tail)
file(WRITE ${OUTPUT}
".TH DATARECOVERY-CLI 1 \"\" \"dataRecovery ${VERSION}\" \"User Commands\"
.SH NAME
dataRecovery\\-cli \\- find deleted files on a drive or disk image and restore them
.SH SYNOPSIS
.B dataRecovery\\-cli
[\\fIoptions\\fR] \\fISOURCE\\fR
.SH DESCRIPTION
${description}${body}${tail}")
