/*
 * Runs one session on a terminal and prints what it reports. The session drives: it calls the
 * front end's methods to show files, notes, progress and each step's end, and to ask about
 * replacing files, while the front end decides only how that looks. Progress has two forms, one
 * line rewritten in place on a terminal and sparse separate lines elsewhere, and the state kept
 * between calls serves to drop repeats and to close an open progress line before the end is
 * printed.
 */
#include "encoder/front_end/front_end.h"
#include "encoder/front_end/progress_text.h"
#include "encoder/front_end/session.h"
#include "encoder/text_format.h"

#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>

namespace velmora::encoder {
namespace {

// Errors and progress go to stderr in both languages; help and the version to stdout.
class TerminalFrontEnd : public SessionFrontEnd {
public:
    // The terminal names the files once the run starts.
    void showFiles(const std::string&, const std::string&) override {}

    void showText(const std::string& text) override { std::cout << text; }

    void showNotes(std::span<const Note> notes) override {
        for (const Note& note : notes) {
            std::cerr << "velmora1: 注意：" << note.chinese << "\nvelmora1: note: " << note.english
                      << '\n';
        }
    }

    ReplaceAnswer askReplace(std::span<const std::string> existing) override {
        // Both ends must be a terminal: the question is written to stderr and the answer read from
        // stdin.
        if (!isatty(STDIN_FILENO) || !isatty(STDERR_FILENO)) {
            return ReplaceAnswer::NoOneToAsk;
        }
        // The question in each language on its own line; the answer goes after the English one.
        std::cerr << format(existing.size() == 1
                                ? "輸出檔 {} 已存在，要取代嗎？（y 取代，Enter 保留）\n"
                                  "The output exists; replace it? [y/N] "
                                : "輸出檔 {} 已存在，要取代嗎？（y 取代，Enter 保留）\n"
                                  "The outputs exist; replace them? [y/N] ",
                            joined(existing))
                  << std::flush;
        std::string answer;
        // End of input at the question counts as no, so nothing is replaced without an explicit
        // answer.
        if (!std::getline(std::cin, answer)) {
            return ReplaceAnswer::Keep;
        }
        return answer == "y" || answer == "Y" || answer == "yes" || answer == "是"
                   ? ReplaceAnswer::Replace
                   : ReplaceAnswer::Keep;
    }

    void showStart(const Conversion& conversion) override {
        frameRate_ = av_q2d(conversion.plan().frameRate);
        std::cerr << format("velmora1: {} → {}\n", conversion.inputPath(), conversion.outputPath());
    }

    void showProgress(const Progress& p) override {
        progressShown_ = true;
        if (tty_) {
            // The carriage return goes back over the previous line, and the escape sequence clears
            // what is left when that one was longer.
            std::cerr << '\r' << progressLine(p, frameRate_) << "\033[K" << std::flush;
            return;
        }
        // Logs get a line per tenth, not a flood of carriage returns.
        const int decile = p.totalFrames > 0 ? static_cast<int>(10 * p.frames / p.totalFrames)
                                             : static_cast<int>(p.elapsedSeconds / 10);
        // With 250 of 1000 frames done the decile is 2; with no known total it counts ten-second
        // spans, so 37 seconds gives 3.
        if (decile != lastDecile_) {
            lastDecile_ = decile;
            std::cerr << progressLine(p, frameRate_) << '\n';
        }
    }

    void showDiscProgress(const disc::DiscProgress& p) override {
        const std::string line = disc::discProgressLine(p);
        // The heading below relies on the last line being empty until the first report.
        if (line == lastDiscLine_) {
            return;
        }
        if (lastDiscLine_.empty()) {
            std::cerr << "velmora1: 製作光碟映像\nvelmora1: making the disc image\n";
        }
        lastDiscLine_ = line;
        if (tty_) {
            std::cerr << '\r' << line << "\033[K" << std::flush;
            return;
        }
        // A fraction of 0.37 gives 3, and nothing more is logged until 0.4.
        const int decile = static_cast<int>(10 * p.fraction);
        if (decile != lastDiscDecile_) {
            lastDiscDecile_ = decile;
            std::cerr << line << '\n';
        }
    }

    // Each step checks its own progress: after a conversion progressShown_ stays true, and would
    // put a blank line before a disc step that ended without reporting any.
    void showEnd(const StepEnd& end) override {
        // Ends a progress line the end would otherwise continue.
        if (tty_ && (end.step == StepEnd::Step::Disc ? !lastDiscLine_.empty() : progressShown_)) {
            std::cerr << '\n';
        }
        for (const Message& line : end.lines) {
            std::cerr << "velmora1: " << line.chinese << '\n';
            if (!line.english.empty()) {
                std::cerr << "velmora1: " << line.english << '\n';
            }
        }
    }

private:
    static std::string joined(std::span<const std::string> paths) {
        std::string text;
        for (const std::string& path : paths) {
            text += (text.empty() ? "" : ", ") + path;
        }
        return text;
    }

    const bool tty_ = isatty(STDERR_FILENO);
    double frameRate_ = 25;
    bool progressShown_ = false;
    // No decile is -1, so the first report is logged even at 0.
    int lastDecile_ = -1;
    std::string lastDiscLine_;
    int lastDiscDecile_ = -1;
};

} // namespace

int runInTerminal(std::span<const std::string_view> args) {
    TerminalFrontEnd frontEnd;
    Session session(frontEnd);
    if (const std::optional<int> ended = session.prepare(args)) {
        return *ended;
    }
    // The handlers come after prepare(), so a stop signal during its question is not turned into a
    // cancel that nothing there would look at.
    CancelToken cancel;
    installStopSignals(cancel);
    return session.run(cancel);
}

// Works without a session: a fresh front end has shown no progress, so only the error's lines are
// printed.
int reportInTerminal(const EncoderError& error) {
    const StepEnd end = errorEnd(StepEnd::Step::Conversion, error);
    TerminalFrontEnd().showEnd(end);
    return end.exitCode;
}

} // namespace velmora::encoder
