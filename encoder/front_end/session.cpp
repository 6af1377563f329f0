#include "encoder/front_end/session.h"

#include "encoder/mux/output_file.h"

#include <new>

namespace velmora::encoder {
namespace {

// Whatever escapes a step ends as one reported error and its exit code, never as a crash.
template <typename Step>
std::optional<int> guarded(SessionFrontEnd& frontEnd, Step step) {
    const auto reported = [&](const EncoderError& error) {
        frontEnd.showError(error);
        return static_cast<int>(error.code());
    };
    try {
        return step();
    } catch (const EncoderError& error) {
        return reported(error);
    } catch (const std::bad_alloc&) {
        return reported(EncoderError(ExitCode::Encode, "記憶體不足。", "out of memory."));
    } catch (const std::exception& error) {
        return reported(EncoderError(ExitCode::Encode, error.what()));
    }
}

} // namespace

Session::Session(SessionFrontEnd& frontEnd) : frontEnd_(frontEnd) {}

Session::~Session() = default;

std::optional<int> Session::prepare(std::span<const std::string_view> args) {
    // The last two arguments are the input and the output, so even a line that fails to parse
    // names its files.
    if (args.size() >= 2) {
        frontEnd_.showFiles(std::string(args[args.size() - 2]), std::string(args.back()));
    }
    return guarded(frontEnd_, [&]() -> std::optional<int> {
        const Options options = parseOptions(args);
        if (options.action == Options::Action::Help) {
            frontEnd_.showText(usageText());
            return 0;
        }
        if (options.action == Options::Action::Version) {
            frontEnd_.showText(std::string("velmora1 ") + VELMORA_VERSION + '\n');
            return 0;
        }
        frontEnd_.showFiles(options.inputPath, options.outputPath);
        conversion_ = std::make_unique<Conversion>(options);
        frontEnd_.showNotes(conversion_->plan().notes);
        const std::string& output = conversion_->outputPath();
        replaceExisting_ = options.overwrite;
        if (!replaceExisting_ && outputExists(output)) {
            switch (frontEnd_.askReplace(std::span(&output, 1))) {
            case SessionFrontEnd::ReplaceAnswer::NoOneToAsk:
                fail(ExitCode::Output, outputNotReplacedMessage(output));
            case SessionFrontEnd::ReplaceAnswer::Keep:
                fail(ExitCode::Cancelled, outputKeptMessage(output));
            case SessionFrontEnd::ReplaceAnswer::Replace:
                replaceExisting_ = true;
                break;
            }
        }
        frontEnd_.showStart(*conversion_);
        return std::nullopt;
    });
}

int Session::run(const CancelToken& cancel) {
    return *guarded(frontEnd_, [&]() -> std::optional<int> {
        const Summary summary = conversion_->run(
            replaceExisting_, [&](const Progress& p) { frontEnd_.showProgress(p); }, cancel);
        frontEnd_.showSummary(summary);
        return 0;
    });
}

} // namespace velmora::encoder
