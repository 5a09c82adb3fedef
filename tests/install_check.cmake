# Installs into a scratch prefix, checks what lands there, then builds the library example as an
# outside program twice, with find_package and with pkg-config, and runs both on a glyph. A cross
# build passes its TOOLCHAIN file and the EMULATOR that runs its programs.
file(REMOVE_RECURSE "${PREFIX}" "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}")
  endif()
endfunction()

run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}")
foreach(path bin/sdfgen share/man/man1/sdfgen.1 include/sdfgen/sdfgen.h include/sdfgen/image.h
             ${LIBDIR}/cmake/sdfgen/sdfgenConfig.cmake ${LIBDIR}/cmake/sdfgen/sdfgenTargets.cmake ${LIBDIR}/pkgconfig/sdfgen.pc)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "${path} was not installed")
  endif()
endforeach()
file(GLOB_RECURSE libraries "${PREFIX}/lib*/libsdfgen.*")
if(NOT libraries)
  message(FATAL_ERROR "the library was not installed")
endif()
file(GLOB private_headers "${PREFIX}/include/sdfgen/transform_*.h" "${PREFIX}/include/sdfgen/atomic_file.h")
if(private_headers)
  message(FATAL_ERROR "private headers were installed: ${private_headers}")
endif()

run(${EMULATOR} "${GLYPH}" "${WORK}/glyph.png" 128)

set(toolchain "")
if(TOOLCHAIN)
  set(toolchain "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
endif()

run("${CMAKE_COMMAND}" -S "${SOURCE_DIR}/tests/consumer" -B "${WORK}/cmake-build" -DCMAKE_PREFIX_PATH=${PREFIX} ${toolchain}
    -DEXAMPLE=${SOURCE_DIR}/examples/library_example.cpp "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
run("${CMAKE_COMMAND}" --build "${WORK}/cmake-build")
run(${EMULATOR} "${WORK}/cmake-build/consumer" "${WORK}/glyph.png" "${WORK}/from-cmake.png")

set(ENV{PKG_CONFIG_PATH} "${PREFIX}/${LIBDIR}/pkgconfig")
execute_process(COMMAND pkg-config --cflags --libs sdfgen OUTPUT_VARIABLE flags RESULT_VARIABLE result
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know sdfgen")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
separate_arguments(extra UNIX_COMMAND "${FLAGS}")
run("${CXX}" -std=c++17 ${extra} "${SOURCE_DIR}/examples/library_example.cpp" -o "${WORK}/consumer-pc" ${flags}
    "-Wl,-rpath,${PREFIX}/${LIBDIR}")
run(${EMULATOR} "${WORK}/consumer-pc" "${WORK}/glyph.png" "${WORK}/from-pkg-config.png")

file(READ "${WORK}/from-cmake.png" a HEX)
file(READ "${WORK}/from-pkg-config.png" b HEX)
if(NOT a OR NOT a STREQUAL b)
  message(FATAL_ERROR "the two consumers wrote different fields")
endif()
