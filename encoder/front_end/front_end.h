#pragma once

#include "encoder/conversion.h"
#include "encoder/errors.h"

#include <span>
#include <string_view>

namespace velmora::encoder {

// Signals stop the run through this token: the first SIGINT/SIGTERM/SIGHUP cancels (the run then
// removes its temporary file), a second one removes it at once and ends the process.
void installStopSignals(CancelToken& token);
// Whether one of those signals arrived since installStopSignals.
bool stopSignalReceived();

// The terminal front end: asks before replacing on a TTY, shows one updating line.
int runInTerminal(std::span<const std::string_view> args);

// The progress window of the show mode; returns the exit code.
int runInWindow(std::span<const std::string_view> args, int& argc, char** argv);

// Whether a Qt window can be shown at all (a display or a platform plugin is named).
bool displayAvailable();

} // namespace velmora::encoder
