# Writes DIR/sw.js from TEMPLATE: the list of FILES the worker keeps and a
# version made from their contents.
#   cmake -DDIR=... -DTEMPLATE=sw.js.in -DFILES=a,b -P service_worker.cmake
string(REPLACE "," ";" FILES "${FILES}")
set(hashes "")
set(names "")
foreach(name IN LISTS FILES)
  if(NOT EXISTS ${DIR}/${name})
    message(FATAL_ERROR "service worker: ${DIR}/${name} is missing")
  endif()
  file(SHA256 ${DIR}/${name} hash)
  string(APPEND hashes "${name} ${hash}\n")
  list(APPEND names "\"${name}\"")
endforeach()
string(SHA256 version "${hashes}")
string(SUBSTRING ${version} 0 16 VUSK_PAGE_VERSION)
list(JOIN names ", " VUSK_PAGE_FILES)
# configure_file leaves sw.js as it is when nothing changed.
configure_file(${TEMPLATE} ${DIR}/sw.js @ONLY)
