// The entry every fuzz target defines: libFuzzer calls it with each input,
// and regression_main.cpp with each input kept in the corpus.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
