# cmake -DDEF=<exports ld listed> -DDLL=<dll name> -DIMPLIB=<path> -DDLLTOOL=<tool> -P import_library.cmake
# Makes a stand-in's import library again: ld's --kill-at strips the decoration
# from the import library's symbols too, so stdcall callers could not link.
# Here the symbols keep it (name@bytes) and import the undecorated exports.
file(STRINGS ${DEF} lines)
set(decorated "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^( +)[^ ]+ = ([^ ]+@[0-9]+)" "\\1\\2" line "${line}")
  string(APPEND decorated "${line}\n")
endforeach()
file(WRITE ${DEF}.decorated "${decorated}")
execute_process(COMMAND ${DLLTOOL} --kill-at -d ${DEF}.decorated -D ${DLL} -l ${IMPLIB} RESULT_VARIABLE status)
if(status)
  message(FATAL_ERROR "dlltool could not make ${IMPLIB}")
endif()
