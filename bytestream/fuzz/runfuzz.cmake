# Runs the fuzzer for a bounded time on a copy of the committed corpus in a temporary folder,
# so the run never adds files to the source tree.
#   cmake -DFUZZER=<binary> -DCORPUS=<folder> -DWORK=<parent of the temporary folder> -DSECONDS=<n> -P runfuzz.cmake
string(RANDOM LENGTH 10 suffix)
set(dir "${WORK}/fuzz-${suffix}")
file(MAKE_DIRECTORY "${dir}/corpus")
file(GLOB seeds "${CORPUS}/*")
file(COPY ${seeds} DESTINATION "${dir}/corpus")
execute_process(
  COMMAND "${FUZZER}" -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048 -artifact_prefix=${dir}/ "${dir}/corpus"
  RESULT_VARIABLE rc)
file(GLOB crashes "${dir}/crash-*" "${dir}/leak-*" "${dir}/timeout-*" "${dir}/oom-*")
if(NOT rc EQUAL 0)
  # Keep the failing input beside the build for a look; the folder goes.
  foreach(c ${crashes})
    file(COPY "${c}" DESTINATION "${WORK}")
  endforeach()
  file(REMOVE_RECURSE "${dir}")
  message(FATAL_ERROR "fuzzer failed (${rc}); inputs kept in ${WORK}")
endif()
file(REMOVE_RECURSE "${dir}")
