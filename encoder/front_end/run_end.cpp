/*
 * Turns the result or the error of one step into the StepEnd that a front end shows, so that
 * wording, outcome and exit code are settled together. The first line tells what happened and
 * later ones add skipped errors, warnings or the burning hint. The functions keep no state: the
 * session calls one as a step finishes and hands the value to showEnd().
 */
#include "encoder/front_end/run_end.h"

#include "encoder/front_end/progress_text.h"
#include "encoder/text_format.h"

namespace velmora::encoder {

StepEnd conversionEnd(const Summary& summary, bool more) {
    StepEnd end;
    end.more = more;
    end.lines.push_back({format("完成：{}，{}。", summary.outputPath, summaryChinese(summary)),
                         format("done: {} — {}", summary.outputPath, summaryText(summary))});
    if (summary.inputErrors > 0) {
        end.lines.push_back({format("略過了 {} 個輸入錯誤（-e）。", summary.inputErrors),
                             format("skipped {} input errors (-e).", summary.inputErrors)});
    }
    for (const Message& error : summary.firstInputErrors) {
        end.lines.push_back({"略過 " + error.chinese, "skipped " + error.english});
    }
    for (const Message& warning : summary.warnings) {
        end.lines.push_back(warning);
    }
    return end;
}

StepEnd discEnd(const disc::DiscResult& result) {
    StepEnd end;
    end.step = StepEnd::Step::Disc;
    end.lines = disc::discResultMessages(result);
    for (const Message& warning : result.warnings) {
        end.lines.push_back({"注意：" + warning.chinese, "note: " + warning.english});
    }
    end.lines.push_back(disc::burnMessage(result));
    return end;
}

StepEnd errorEnd(StepEnd::Step step, const EncoderError& error) {
    const bool cancelled = error.code() == ExitCode::Cancelled;
    // `more` is left at its default, false, because Session::run() starts no further step after an
    // error.
    return {.step = step,
            .outcome = cancelled ? StepEnd::Outcome::Cancelled : StepEnd::Outcome::Failed,
            .exitCode = static_cast<int>(error.code()),
            .lines = {{error.chinese(), error.english()}}};
}

} // namespace velmora::encoder
