#pragma once

#include "encoder/conversion.h"
#include "encoder/disc/disc_image.h"
#include "encoder/errors.h"
#include "encoder/message.h"

#include <vector>

namespace velmora::encoder {

// How one step of a run ended (the conversion, or the disc images after it), worded once here
// for every front end: the terminal prints each line in both languages, the window the Chinese.
struct StepEnd {
    enum class Step { Conversion, Disc };
    enum class Outcome { Done, Failed, Cancelled };

    Step step = Step::Conversion;
    Outcome outcome = Outcome::Done;
    int exitCode = 0;
    std::vector<Message> lines; // the first says what happened
    bool more = false;          // another step of the same run follows (the images after --disc)
};

StepEnd conversionEnd(const Summary& summary, bool more);
StepEnd discEnd(const disc::DiscResult& result);
// A refusal, a failure or a cancel (a declined replacement is a cancel) of either step.
StepEnd errorEnd(StepEnd::Step step, const EncoderError& error);

} // namespace velmora::encoder
