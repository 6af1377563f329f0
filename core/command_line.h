#pragma once

#include "core/conversion_settings.h"

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The encoder's command line, one text as the launcher takes it.
std::string buildEncoderCommandLine(const ConversionSettings& settings);

// Quotes one argument by the Windows command-line rules, leaving it unchanged when it is
// non-empty and holds no blank, tab or double quote.
std::string quoteArgument(std::string_view argument);

// Splits a command line into arguments by the Windows rules: blanks and tabs separate,
// double quotes group, backslashes are literal except before a double quote.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

} // namespace velmora
