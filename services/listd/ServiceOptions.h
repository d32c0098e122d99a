#pragma once

#include <string>

#include "ServiceLimits.h"
#include "ServicePages.h"

// The command line of vantor-listd.
struct ServiceOptions {
    std::string lists;
    std::string address = "127.0.0.9";  // loopback unless an operator says otherwise
    int port = 0;
    int requiredVersion = 110;
    std::string speedKeyword = kDefaultSpeedKeyword;
    std::string portFile;
    ServiceLimits limits;
};

enum class ParseResult { kRun, kHelp, kWrong };

// Reads argv into options; on kWrong, error says why.
ParseResult ParseServiceOptions(int argc, char** argv, ServiceOptions& options, std::string& error);

// The usage text, with the defaults of options.
std::string ServiceUsage(const ServiceOptions& defaults);
