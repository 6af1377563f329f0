/*
 * Makes disc images for one request and reports on stderr in both languages: a heading, progress,
 * the results, any warnings and a burning command. On a terminal the progress line is redrawn in
 * place; otherwise a line is written only when the step changes. Errors are not worded here but
 * passed on to the caller.
 */
#include "encoder/front_end/terminal_disc.h"

#include "encoder/text_format.h"

#include <iostream>
#include <unistd.h>

namespace velmora::encoder {
namespace {

constexpr int kLogSteps = 10; // lines a log gets for the step, instead of carriage returns

} // namespace

void makeDiscInTerminal(const disc::DiscRequest& request,
                        const disc::ConfirmReplaceFiles& confirmReplace,
                        const CancelToken& cancel) {
    const bool tty = isatty(STDERR_FILENO) != 0;
    int lastStep = -1;
    std::string lastLine;
    auto progress = [&](const disc::DiscProgress& p) {
        const std::string line = disc::discProgressLine(p);
        if (tty) {
            if (line != lastLine) {
                std::cerr << '\r' << line << "\033[K" << std::flush;
                lastLine = line;
            }
            return;
        }
        // The cast drops the remainder: a fraction of 0.37 gives 3.7 and so step 3, and nothing
        // more is logged until 0.4.
        const int step = static_cast<int>(p.fraction * kLogSteps);
        if (step != lastStep) {
            lastStep = step;
            std::cerr << line << '\n';
        }
    };
    std::cerr << format("velmora1: 製作光碟映像（{} 分鐘的光碟）\n"
                        "velmora1: making the disc image ({}-minute discs)\n",
                        request.minutes, request.minutes);
    disc::DiscResult result;
    try {
        result = disc::makeDiscImages(request, progress, confirmReplace, cancel);
    } catch (...) {
        // Closes the redrawn progress line so that later text starts on a fresh one; the exception
        // then goes on unchanged.
        if (tty) {
            std::cerr << '\n';
        }
        throw;
    }
    if (tty) {
        std::cerr << '\n';
    }
    for (const Message& line : disc::discResultMessages(result)) {
        std::cerr << "velmora1: " << line.chinese << "\nvelmora1: " << line.english << '\n';
    }
    for (const Message& warning : result.warnings) {
        std::cerr << "velmora1: 注意：" << warning.chinese
                  << "\nvelmora1: note: " << warning.english << '\n';
    }
    // Needs at least one image in the result, as front() on an empty vector is undefined. With two
    // images the command names the first .cue and the added note covers the other.
    const std::string& first = result.images.front().files.cue;
    std::cerr << format("velmora1: 燒錄：cdrdao write {}{}\nvelmora1: to burn: cdrdao write {}{}\n",
                        first, result.images.size() > 1 ? "（每片光碟一個 .cue）" : "", first,
                        result.images.size() > 1 ? " (one .cue per disc)" : "");
}

} // namespace velmora::encoder
