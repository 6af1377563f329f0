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

// Prints a run's error as the terminal does and gives its exit code.
int reportInTerminal(const EncoderError& error);

// Whether a Qt window can be shown at all (a display or a platform plugin is named).
bool displayAvailable();

// The show mode: replaces this process with the window program, velmora1-window, found from
// this program's own path, with the same arguments and environment. Returns only when that
// failed, having said why: the exit code.
int runWindowProgram(char** argv);

} // namespace velmora::encoder
