# Run at build time by the mistvale_hand_models target (CMakeLists.txt): brings the fetched
# hand-pose networks into the build tree. A file whose copy is already there and the same is
# left alone, so nothing that waits on the target is made again; a file not fetched yet is named,
# and the next build after scripts/fetch-hand-models.sh copies it.
#
#   cmake -Dsource=<folder> -Ddestination=<folder> -Dfiles=<name>,<name>... -P CopyHandModels.cmake
string(REPLACE "," ";" files "${files}")
file(MAKE_DIRECTORY "${destination}")
foreach(file IN LISTS files)
  if(EXISTS "${source}/${file}")
    file(COPY_FILE "${source}/${file}" "${destination}/${file}" ONLY_IF_DIFFERENT)
  else()
    message("Hand-pose model file ${file} is missing from ${source}: run "
      "scripts/fetch-hand-models.sh; without it the hand-pose analysis is unavailable")
  endif()
endforeach()
