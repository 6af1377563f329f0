#include "encoder/front_end/front_end.h"
#include "encoder/front_end/progress_text.h"
#include "encoder/front_end/terminal_disc.h"
#include "encoder/mux/output_file.h"
#include "encoder/text_format.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace velmora::encoder {
namespace {

void printError(const EncoderError& error) {
    std::cerr << "velmora1: " << error.chinese() << '\n';
    if (!error.english().empty()) {
        std::cerr << "velmora1: " << error.english() << '\n';
    }
}

bool askReplace(const std::vector<std::string>& paths) {
    std::string names;
    for (const std::string& path : paths) {
        names += (names.empty() ? "" : "、") + path;
    }
    // The question in each language on its own line; the answer goes after the English one.
    // One question for every file the run would replace.
    std::cerr << (paths.size() == 1 ? format("輸出檔 {} 已存在，要取代嗎？（y 取代，Enter 保留）\n"
                                             "The output exists; replace it? [y/N] ",
                                             names)
                                    : format("輸出檔 {} 已存在，要取代嗎？（y 取代，Enter 保留）\n"
                                             "The outputs exist; replace them? [y/N] ",
                                             names))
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
        std::vector<std::string> existing;
        const bool outputThere = outputExists(conversion.outputPath());
        if (outputThere) {
            existing.push_back(conversion.outputPath());
        }
        if (options.discMinutes) {
            for (std::string& image : disc::existingImageFiles(conversion.outputPath())) {
                existing.push_back(std::move(image));
            }
        }
        bool replace = options.overwrite;
        bool replaceImages = options.overwrite;
        if (!options.overwrite && !existing.empty()) {
            if (!interactive) {
                fail(ExitCode::Output, outputNotReplacedMessage(existing.front()));
            }
            if (!askReplace(existing)) {
                fail(ExitCode::Cancelled, outputKeptMessage(existing.front()));
            }
            replace = outputThere;
            replaceImages = true;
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
        if (options.discMinutes) {
            // Images that appeared while converting get the question too.
            auto confirm = [&](const std::vector<std::string>& paths) {
                if (!interactive) {
                    fail(ExitCode::Output, outputNotReplacedMessage(paths.front()));
                }
                return askReplace(paths);
            };
            makeDiscInTerminal({summary.outputPath, *options.discMinutes, replaceImages}, confirm,
                               cancel);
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
