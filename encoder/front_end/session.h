#pragma once

#include "encoder/conversion.h"
#include "encoder/disc/disc_image.h"
#include "encoder/errors.h"
#include "encoder/front_end/run_end.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora::encoder {

// What a front end shows and asks for a session. Calls made by prepare() come on the thread that
// called it, calls made by run() on the thread that runs it.
class SessionFrontEnd {
public:
    enum class ReplaceAnswer { Replace, Keep, NoOneToAsk };

    virtual ~SessionFrontEnd() = default;

    // The input and the output as named on the line; again once the line is parsed.
    virtual void showFiles(const std::string& input, const std::string& output) = 0;
    // The help or the version: the whole answer, the session ends with exit code 0.
    virtual void showText(const std::string& text) = 0;
    virtual void showNotes(std::span<const Note> notes) = 0;
    // One question for every existing file the run would replace.
    virtual ReplaceAnswer askReplace(std::span<const std::string> existing) = 0;
    // Everything is decided and nothing written yet; run() comes next.
    virtual void showStart(const Conversion& conversion) = 0;
    virtual void showProgress(const Progress& progress) = 0;
    // The disc-image step after a Video CD.
    virtual void showDiscProgress(const disc::DiscProgress& progress) = 0;
    // Each step's end, as the session worded it: the summary, the images made, or the error.
    // The run's exit code is what prepare(), run(), prepareAlbum() or makeAlbum() returns.
    virtual void showEnd(const StepEnd& end) = 0;
};

// One run of velmora1, whichever front end shows it: the front end only shows what the session
// reports and answers what it asks. A step after the conversion (a disc image, say) belongs here
// too: one more method that asks through askReplace and reports through calls of its own.
class Session {
public:
    explicit Session(SessionFrontEnd& frontEnd);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Parses the line, answers help and version, plans the conversion, passes on its notes and
    // asks before replacing; nothing is written. Returns the exit code when the session ends
    // here, nothing when run() is next.
    std::optional<int> prepare(std::span<const std::string_view> args);
    // Writes the output, reporting its progress and then its summary or error, and with --disc
    // makes the disc images; returns the exit code.
    int run(const CancelToken& cancel);

    // Whether run() finished a Video CD, of which disc images can be made, and where it is.
    bool madeVideoCd() const { return madeVideoCd_; }
    const std::string& finishedOutput() const { return finishedOutput_; }
    // The same after such a run, with the films the user lists (the finished one among them or
    // not) in `request`, its overwrite ignored for the session's own rule.
    std::optional<int> prepareAlbum(disc::AlbumRequest request);
    // Makes the images prepareAlbum() (or --make-disc) checked; returns the exit code.
    int makeAlbum(const CancelToken& cancel);

private:
    // --make-disc: checks the films and asks before replacing images; nothing is written.
    std::optional<int> prepareAlbumLine(const Options& options);
    void claimAlbum(disc::AlbumRequest request);
    // Asks once about every existing file; fails when there is no one to ask or they are kept.
    void askBeforeReplacing(std::span<const std::string> existing);
    // The one replace rule of both disc paths: --overwrite replaces any image, otherwise only
    // the images the user was asked about; one that appears after the question is kept.
    bool imagesMayBeReplaced(std::span<const std::string> askedImages) const;

    SessionFrontEnd& frontEnd_;
    std::unique_ptr<Conversion> conversion_;
    bool overwrite_ = false;
    bool replaceExisting_ = false;
    std::optional<int> discMinutes_; // --disc: the images follow the conversion
    bool replaceImages_ = false;
    bool madeVideoCd_ = false;
    std::string finishedOutput_;
    double chapterMinutes_ = disc::kDefaultChapterMinutes;
    std::optional<disc::AlbumRequest> album_;
};

} // namespace velmora::encoder
