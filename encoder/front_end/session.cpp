/*
 * Drives a run from its argument line to its exit code, putting every question to the user before
 * anything is written. prepare() either plans a conversion or, for a disc-only line, leaves a
 * checked request in album_; run() then carries out whichever is there and can follow a conversion
 * with its disc images. After a run, a front end may also call prepareAlbum() and then
 * makeAlbum(). Standard exceptions and EncoderErrors thrown inside a step are caught by guarded(),
 * shown through showEnd() and returned as an exit code.
 */
#include "encoder/front_end/session.h"

#include "encoder/disc/disc_layout.h"
#include "encoder/mux/output_file.h"

#include <new>
#include <utility>
#include <vector>

namespace velmora::encoder {
namespace {

// Whatever escapes a step ends as one reported error and its exit code, never as a crash.
template <typename Work>
std::optional<int> guarded(SessionFrontEnd& frontEnd, StepEnd::Step step, Work work) {
    const auto reported = [&](const EncoderError& error) {
        const StepEnd end = errorEnd(step, error);
        frontEnd.showEnd(end);
        return end.exitCode;
    };
    // The order of the handlers matters: bad_alloc is itself a std::exception, so the general
    // handler has to come last. An EncoderError keeps its own exit code, while the other two are
    // reported as ExitCode::Encode.
    try {
        return work();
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
    return guarded(frontEnd_, StepEnd::Step::Conversion, [&]() -> std::optional<int> {
        const Options options = parseOptions(args);
        if (options.action == Options::Action::Help) {
            frontEnd_.showText(usageText());
            return 0;
        }
        if (options.action == Options::Action::Version) {
            frontEnd_.showText(std::string("velmora1 ") + VELMORA_VERSION + '\n');
            return 0;
        }
        if (options.action == Options::Action::MakeDisc) {
            return prepareAlbumLine(options);
        }
        frontEnd_.showFiles(options.inputPath, options.outputPath);
        conversion_ = std::make_unique<Conversion>(options);
        frontEnd_.showNotes(conversion_->plan().notes);
        const std::string& output = conversion_->outputPath();
        overwrite_ = options.overwrite;
        discMinutes_ = options.discMinutes;
        chapterMinutes_ = options.chapterMinutes;
        if (discMinutes_) {
            // Checked before the question and the conversion, so a name refused here costs the
            // user no encoding time.
            disc::requireImageName(output);
        }
        // One question for the output and every image a --disc run could replace.
        const bool outputThere = outputExists(output);
        const std::vector<std::string> images =
            discMinutes_ ? disc::existingImageFiles(output) : std::vector<std::string>{};
        // The output goes in ahead of the images because a refusal names only the first entry.
        std::vector<std::string> existing;
        if (outputThere) {
            existing.push_back(output);
        }
        existing.insert(existing.end(), images.begin(), images.end());
        if (!overwrite_ && !existing.empty()) {
            askBeforeReplacing(existing);
        }
        // Permission is kept apart for the film and the images. If only an image existed and the
        // user agreed to replace it, replaceExisting_ is false and replaceImages_ is true, so the
        // yes does not extend to an output file that turns up later.
        replaceExisting_ = overwrite_ || outputThere;
        replaceImages_ = imagesMayBeReplaced(images);
        frontEnd_.showStart(*conversion_);
        return std::nullopt;
    });
}

void Session::askBeforeReplacing(std::span<const std::string> existing) {
    // The two refusing cases have no break and rely on fail() not returning; only Replace lets the
    // caller go on.
    switch (frontEnd_.askReplace(existing)) {
    case SessionFrontEnd::ReplaceAnswer::NoOneToAsk:
        fail(ExitCode::Output, outputNotReplacedMessage(existing.front()));
    case SessionFrontEnd::ReplaceAnswer::Keep:
        fail(ExitCode::Cancelled, outputKeptMessage(existing.front()));
    case SessionFrontEnd::ReplaceAnswer::Replace:
        break;
    }
}

bool Session::imagesMayBeReplaced(std::span<const std::string> askedImages) const {
    return overwrite_ || !askedImages.empty();
}

std::optional<int> Session::prepareAlbumLine(const Options& options) {
    // Has to be set before claimAlbum(), which reads the member and overwrites the request's own
    // flag.
    overwrite_ = options.overwrite;
    claimAlbum({options.films, options.discName, *options.discMinutes, options.overwrite,
                options.chapterMinutes, options.menu});
    return std::nullopt;
}

std::optional<int> Session::prepareAlbum(disc::AlbumRequest request) {
    return guarded(frontEnd_, StepEnd::Step::Disc, [&]() -> std::optional<int> {
        claimAlbum(std::move(request));
        return std::nullopt;
    });
}

void Session::claimAlbum(disc::AlbumRequest request) {
    // A request refused here leaves no earlier one behind to be made by mistake.
    album_.reset();
    // The request is checked before the question, so the user is not asked about files for an
    // album that would be refused anyway.
    disc::checkAlbum(request);
    const std::vector<std::string> images = disc::existingImageFiles(request.name);
    if (!overwrite_ && !images.empty()) {
        askBeforeReplacing(images);
    }
    request.overwrite = imagesMayBeReplaced(images);
    // Stored only once the check and the question are passed, so after claimAlbum() a filled
    // album_ means the request was accepted.
    album_ = std::move(request);
}

int Session::makeAlbum(const CancelToken& cancel) {
    // Needs a filled album_, so call it only after prepareAlbum() returned nothing. The outer
    // dereference is valid because the work returns 0 and each handler in guarded() returns a
    // code.
    return *guarded(frontEnd_, StepEnd::Step::Disc, [&]() -> std::optional<int> {
        const auto appeared = [](const std::vector<std::string>& existing) -> bool {
            fail(ExitCode::Output, outputNotReplacedMessage(existing.front()));
        };
        const disc::DiscResult result = disc::makeAlbum(
            *album_, [&](const disc::DiscProgress& p) { frontEnd_.showDiscProgress(p); }, appeared,
            cancel);
        frontEnd_.showEnd(discEnd(result));
        return 0;
    });
}

int Session::run(const CancelToken& cancel) {
    // A disc-only line never created conversion_, so this branch must come before its first use.
    if (album_) {
        return makeAlbum(cancel);
    }
    const int code = *guarded(frontEnd_, StepEnd::Step::Conversion, [&]() -> std::optional<int> {
        const Summary summary = conversion_->run(
            replaceExisting_, [&](const Progress& p) { frontEnd_.showProgress(p); }, cancel);
        // Both members are set after the conversion returns and before showEnd(), so a front end
        // can already read them there; a conversion that throws leaves them as they were.
        finishedOutput_ = summary.outputPath;
        madeVideoCd_ = conversion_->plan().output == OutputKind::VideoCd;
        frontEnd_.showEnd(conversionEnd(summary, discMinutes_.has_value()));
        return 0;
    });
    if (code != 0 || !discMinutes_) {
        return code;
    }
    // The film alone, as an album of one with no menu.
    album_ = disc::AlbumRequest{{finishedOutput_}, finishedOutput_, *discMinutes_,
                                replaceImages_,    chapterMinutes_, false};
    // claimAlbum() is bypassed on this path: prepare() already asked about these images and left
    // the answer in replaceImages_, so no question interrupts the run after the conversion.
    return makeAlbum(cancel);
}

} // namespace velmora::encoder
