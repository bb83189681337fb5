# Writes a Qt resource file listing every file of the built page (DIST) under /web.
file(GLOB_RECURSE files RELATIVE "${DIST}" "${DIST}/*")
list(SORT files)
set(body "<RCC>\n  <qresource prefix=\"/web\">\n")
foreach(f IN LISTS files)
  string(APPEND body "    <file alias=\"${f}\">${DIST}/${f}</file>\n")
endforeach()
string(APPEND body "  </qresource>\n</RCC>\n")
file(WRITE "${QRC}" "${body}")
