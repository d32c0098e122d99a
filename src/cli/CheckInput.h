#pragma once

#include <chrono>
#include <cstddef>
#include <string>

// The text of one input of "vantor check": a file, a FIFO, or standard
// input ("-").  Every input is read once, so nothing a writer sends is lost
// to a look beforehand, and within bounds: at most kCheckInputLimit bytes,
// and a FIFO that no writer opens within kFifoWriterWait is given up.
inline constexpr std::size_t kCheckInputLimit = std::size_t{64} << 20;
inline constexpr std::chrono::seconds kFifoWriterWait{10};

struct CheckInput {
    std::string text;
    std::string error;  // a one-line reason when the input cannot be used
};

// fd is the descriptor of standard input, read for "-".
CheckInput ReadCheckInput(const std::string& path, int standardInput);
