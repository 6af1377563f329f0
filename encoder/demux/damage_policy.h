#pragma once

#include "encoder/message.h"

#include <string>
#include <vector>

namespace velmora::encoder {

// The -e policy. Without -e the first damage ends the run with a message that says where it
// is; with -e it is counted and the run goes on, each stage mending it in its own way.
class DamagePolicy {
public:
    DamagePolicy(std::string inputPath, bool ignoreErrors, double inputLengthSeconds);

    // The time of the packet last read, for the messages.
    void notePosition(double seconds) { position_ = seconds; }
    void report(const Message& what);
    int count() const { return count_; }
    // The first few damages skipped under -e, each with where it is.
    const std::vector<Message>& firstSkipped() const { return firstSkipped_; }

    // A timestamp that leaps far past both the expected time and the input's length is damage,
    // not a pause: trusted, it would fill hours of output with one picture or with silence.
    bool implausibleLeap(double time, double expected) const;

private:
    std::string inputPath_;
    bool ignoreErrors_;
    double inputLengthSeconds_;
    double position_ = 0;
    int count_ = 0;
    std::vector<Message> firstSkipped_;
};

} // namespace velmora::encoder
