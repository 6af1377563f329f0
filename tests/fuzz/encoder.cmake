# Fuzz targets of velmora1: its option parser, its parameter file and its whole input path.
if(TARGET velmora_encoder)
  velmora_add_fuzzer(fuzz_encoder_options SOURCES fuzz_encoder_options.cpp
                     LIBRARIES velmora_encoder)
  velmora_add_fuzzer(fuzz_parameter_file SOURCES fuzz_parameter_file.cpp
                     LIBRARIES velmora_encoder)

  # Built as velmora_add_fuzzer does, but its test first makes AVI seeds with ffmpeg beside the
  # kept regression inputs.
  add_executable(fuzz_encoder_input fuzz_encoder_input.cpp)
  target_link_libraries(fuzz_encoder_input PRIVATE velmora_encoder velmora_warnings)
  target_link_options(fuzz_encoder_input PRIVATE -fsanitize=fuzzer)
  add_test(NAME fuzz.fuzz_encoder_input
           COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
                   ${CMAKE_CURRENT_SOURCE_DIR}/run-encoder-input-fuzzer.sh
                   $<TARGET_FILE:fuzz_encoder_input>
                   ${CMAKE_CURRENT_BINARY_DIR}/fuzz_encoder_input-corpus
                   ${CMAKE_CURRENT_SOURCE_DIR}/seeds/fuzz_encoder_input ${VELMORA_FUZZ_SECONDS})
  set_tests_properties(fuzz.fuzz_encoder_input PROPERTIES TIMEOUT 900)
endif()
