# Fuzz targets of the window's dialog layer.
if(TARGET velmora_platform)
  velmora_add_fuzzer(fuzz_integer_text SOURCES fuzz_integer_text.cpp LIBRARIES velmora_platform)
endif()
