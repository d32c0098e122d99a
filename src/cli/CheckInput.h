#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The text of one input of "vantor check": a file, a FIFO, or standard
// input ("-").  Every input is read once, so nothing a writer sends is lost
// to a look beforehand, and within bounds: at most kCheckInputLimit bytes,
// and a FIFO that no writer opens within kFifoWriterWait is given up.
inline constexpr std::size_t kCheckInputLimit = std::size_t{64} << 20;
inline constexpr std::chrono::seconds kFifoWriterWait{10};

// Reads the input to its end, handing each block to block as it comes
// (block returns false to stop reading; it gets an empty block whenever the
// input is quiet for a while, to say whether to go on waiting).  Returns a one-line reason when the
// input cannot be read to its end, empty otherwise.  standardInput is the
// descriptor read for "-".
std::string ReadCheckInput(const std::string& path, int standardInput,
                           const std::function<bool(std::string_view block)>& block);
