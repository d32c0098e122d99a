#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

// One line per request in the common log format, the shape web servers and
// log tools share:
//   127.0.0.1 - - [13/Dec/2026:10:00:00 +0000] "GET /ip HTTP/1.1" 200 9
// The request's headers are never written (they may carry what a client
// did not mean to publish), nor the client's identifier and e-mail address
// of a list request; bytes is "-" for a reply that was not sent whole.
std::string AccessLogLine(std::string_view peer, std::time_t when, std::string_view method,
                          std::string_view target, std::string_view version, int status, long long bytes);

// Writes line to standard output in one piece, so lines of different
// serving threads never mix.
void WriteLogLine(const std::string& line);
