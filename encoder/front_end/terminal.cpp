#include "encoder/front_end/front_end.h"
#include "encoder/front_end/progress_text.h"
#include "encoder/mux/output_file.h"
#include "encoder/text_format.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

namespace velmora::encoder {
namespace {

void printError(const EncoderError& error) {
    std::cerr << "velmora1: " << error.chinese() << '\n';
    if (!error.english().empty()) {
        std::cerr << "velmora1: " << error.english() << '\n';
    }
}

bool askReplace(const std::string& path) {
    // The question in each language on its own line; the answer goes after the English one.
    std::cerr << format("輸出檔 {} 已存在，要取代嗎？（y 取代，Enter 保留）\n"
                        "The output exists; replace it? [y/N] ",
                        path)
              << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) {
        return false;
    }
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "是";
}

} // namespace

int runInTerminal(std::span<const std::string_view> args) {
    try {
        const Options options = parseOptions(args);
        if (options.action == Options::Action::Help) {
            std::cout << usageText();
            return 0;
        }
        if (options.action == Options::Action::Version) {
            std::cout << "velmora1 " << VELMORA_VERSION << '\n';
            return 0;
        }
        Conversion conversion(options);
        for (const Note& note : conversion.plan().notes) {
            std::cerr << "velmora1: 注意：" << note.chinese << "\nvelmora1: note: " << note.english
                      << '\n';
        }
        const bool interactive = isatty(STDIN_FILENO) && isatty(STDERR_FILENO);
        bool replace = options.overwrite;
        if (!replace && outputExists(conversion.outputPath())) {
            if (!interactive) {
                fail(ExitCode::Output, outputNotReplacedMessage(conversion.outputPath()));
            }
            if (!askReplace(conversion.outputPath())) {
                fail(ExitCode::Cancelled, outputKeptMessage(conversion.outputPath()));
            }
            replace = true;
        }
        CancelToken cancel;
        installStopSignals(cancel);
        const double rate = av_q2d(conversion.plan().frameRate);
        const bool tty = isatty(STDERR_FILENO);
        int lastDecile = -1;
        std::cerr << format("velmora1: {} → {}\n", conversion.inputPath(), conversion.outputPath());
        auto progress = [&](const Progress& p) {
            if (tty) {
                std::cerr << '\r' << progressLine(p, rate) << "\033[K" << std::flush;
                return;
            }
            // Logs get a line per tenth, not a flood of carriage returns.
            const int decile = p.totalFrames > 0 ? static_cast<int>(10 * p.frames / p.totalFrames)
                                                 : static_cast<int>(p.elapsedSeconds / 10);
            if (decile != lastDecile) {
                lastDecile = decile;
                std::cerr << progressLine(p, rate) << '\n';
            }
        };
        const Summary summary = conversion.run(replace, progress, cancel);
        if (tty) {
            std::cerr << '\n';
        }
        std::cerr << format("velmora1: 完成：{}，{}。\nvelmora1: done: {} — {}\n",
                            summary.outputPath, summaryChinese(summary), summary.outputPath,
                            summaryText(summary));
        if (summary.inputErrors > 0) {
            std::cerr << format("velmora1: 略過了 {} 個輸入錯誤（-e）。\n"
                                "velmora1: skipped {} input errors (-e).\n",
                                summary.inputErrors, summary.inputErrors);
        }
        for (const Message& told : summary.inputErrorsTold) {
            std::cerr << "velmora1: 略過 " << told.chinese << "\nvelmora1: skipped " << told.english
                      << '\n';
        }
        for (const Message& warning : summary.warnings) {
            std::cerr << "velmora1: " << warning.chinese << "\nvelmora1: " << warning.english
                      << '\n';
        }
        return 0;
    } catch (const EncoderError& error) {
        if (isatty(STDERR_FILENO)) {
            std::cerr << '\n';
        }
        printError(error);
        return static_cast<int>(error.code());
    } catch (const std::bad_alloc&) {
        std::cerr << "velmora1: 記憶體不足。\nvelmora1: out of memory.\n";
        return static_cast<int>(ExitCode::Encode);
    }
}

} // namespace velmora::encoder
