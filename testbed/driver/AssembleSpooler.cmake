# cmake -DSOURCE=<fixture> -DTARGET=<spooler folder> -DEXTENSION=<lib> -DCLASSIC=<lib> -P AssembleSpooler.cmake
# The fixture tree, then both stand-in libraries into every driver folder and
# into "outside", under the names the fixture's drivers and models use.
file(REMOVE_RECURSE ${TARGET})
file(COPY ${SOURCE}/ DESTINATION ${TARGET})
file(GLOB folders LIST_DIRECTORIES true ${TARGET}/drivers/* ${TARGET}/outside)
foreach(folder ${folders})
  if(IS_DIRECTORY ${folder})
    file(COPY_FILE ${EXTENSION} ${folder}/libORVXEXT.so)
    file(COPY_FILE ${CLASSIC} ${folder}/libORVXCFG.so)
  endif()
endforeach()
