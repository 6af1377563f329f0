/*
 * Makes disc images by running vcdimager's command-line tools as child processes. runVcdimager
 * builds the arguments and hands them to runTool, which collects the output through a pipe while
 * it reports the image file's growth and watches for a cancel. When the tool has succeeded,
 * imagerWarnings goes through that output and puts its warnings into the program's words. A failed
 * run or a warning that film would be lost ends in an error instead of a result.
 */
#include "encoder/disc/vcdimager.h"

#include "core/program_search.h"
#include "core/program_spawn.h"
#include "encoder/errors.h"
#include "encoder/text_format.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::encoder::disc {
namespace {

constexpr const char* kProgram = "vcdimager";
// Also the longest a silent tool can delay a cancel or a progress report.
constexpr int kPollMillis = 100;
constexpr std::string_view kWarningPrefix = "++ WARN: ";
constexpr std::string_view kErrorPrefix = "**ERROR: ";

// The needle is looked for anywhere in the line and the table is searched in order, so a needle
// must be particular enough not to catch another warning's line.
struct KnownWarning {
    std::string_view needle; // a piece of vcdimager's line that names the case
    std::string_view chinese;
    std::string_view english;
    bool losesFilm;
};

// vcdimager's warnings that matter for our films, in our words.
constexpr std::array kKnownWarnings{
    KnownWarning{"shorter than 75 sectors", "影片不到一秒，有些播放機可能不播放這片光碟。",
                 "the film is shorter than a second; some players may not play the disc.", false},
    KnownWarning{"requires an audio stream", "影片沒有聲音，有些播放機可能不播放這片光碟。",
                 "the film has no sound; some players may not play the disc.", false},
    KnownWarning{"sampling frequency",
                 "聲音的取樣率不是 Video CD 的 44100 Hz，有些播放機會沒有聲音。",
                 "the sound is not sampled at the Video CD's 44100 Hz; some players will be "
                 "silent.",
                 false},
    KnownWarning{"is not layer II", "聲音不是 MPEG Layer II，有些播放機會沒有聲音。",
                 "the sound is not MPEG Layer II; some players will be silent.", false},
    KnownWarning{"has bitrate", "聲音的位元率不是 Video CD 的 224 kbit/s，有些播放機會沒有聲音。",
                 "the sound's bitrate is not the Video CD's 224 kbit/s; some players will be "
                 "silent.",
                 false},
    KnownWarning{"may not fit on 74min", "映像比 74 分鐘的光碟大，請燒在更長的光碟上。",
                 "the image is larger than a 74-minute disc; burn it on a longer one.", false},
    KnownWarning{"will be ignored", "MPEG 檔中有損壞的封包，之後的影片不會在光碟上。",
                 "the MPEG file has a broken packet; the film after it would be missing from "
                 "the disc.",
                 true},
};

// Picks the tool's error lines and joins them with "; ", without their prefix. If there are none,
// the end of the output has to do: of 500 bytes, those from 300 on.
std::string lastLines(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    std::string errors;
    while (std::getline(in, line)) {
        if (line.starts_with(kErrorPrefix)) {
            errors += (errors.empty() ? "" : "; ") + line.substr(kErrorPrefix.size());
        }
    }
    return errors.empty() ? text.substr(text.size() > 200 ? text.size() - 200 : 0) : errors;
}

[[noreturn]] void toolFailed(const std::string& name, const std::string& detail) {
    fail(ExitCode::Output, format("{} 無法製作光碟映像：{}", name, detail),
         format("{} could not make the disc image: {}", name, detail));
}

// A pipe's read end, closed on every way out.
class ReadEnd {
public:
    // Takes over the descriptor: the caller must not close it as well.
    explicit ReadEnd(int fd) : fd_(fd) {}
    ReadEnd(const ReadEnd&) = delete;
    ReadEnd& operator=(const ReadEnd&) = delete;
    ~ReadEnd() { close(fd_); }
    int fd() const { return fd_; }

private:
    int fd_;
};

} // namespace

// An unknown line never counts as losing film, so a new kind of warning is shown but does not stop
// the job.
ImagerWarning imagerWarning(std::string_view line) {
    for (const KnownWarning& known : kKnownWarnings) {
        if (line.find(known.needle) != std::string_view::npos) {
            return {{std::string(known.chinese), std::string(known.english)}, known.losesFilm};
        }
    }
    return {{format("vcdimager 的警告：{}", line), format("vcdimager warns: {}", line)}, false};
}

std::string runTool(const std::string& name, std::vector<std::string> arguments,
                    const ImageGrowth& growth, const CancelToken& cancel) {
    // Found as the window finds velmora1: never in the current directory.
    const char* searchPath = std::getenv("PATH");
    // With PATH unset the search gets an empty list.
    const auto program = findInSearchPath(name, searchPath != nullptr ? searchPath : "");
    if (!program) {
        fail(ExitCode::Output,
             format("找不到 {}，無法製作光碟映像：請安裝 vcdimager 套件（apt install vcdimager）。",
                    name),
             format("{} was not found, so no disc image can be made: install the vcdimager "
                    "package (apt install vcdimager).",
                    name));
    }
    // O_CLOEXEC keeps both ends out of any other program started meanwhile; a stray copy of the
    // write end would hold the pipe open after the tool is gone.
    std::array<int, 2> pipeEnds{};
    if (pipe2(pipeEnds.data(), O_CLOEXEC) != 0) {
        toolFailed(name, std::strerror(errno));
    }
    const ReadEnd readEnd(pipeEnds[0]);
    ChildProcess child;
    // By convention a program's first argument is its own name.
    arguments.insert(arguments.begin(), name);
    const int rc = child.start({*program, std::move(arguments), nullptr, pipeEnds[1]});
    // The parent's copy of the write end has to go, or read would never return 0 and the loop
    // below would not end. It is closed before rc is looked at, so a failed start does not leak
    // it.
    close(pipeEnds[1]);
    if (rc != 0) {
        toolFailed(name, std::strerror(rc));
    }
    std::string output;
    std::array<char, 4096> buffer{};
    for (;;) {
        pollfd watched{readEnd.fd(), POLLIN, 0};
        // Waits for output but gives up after kPollMillis, so the cancel and the progress get
        // their turn while the tool prints nothing. When the tool closes its end, poll reports
        // that too, without being asked.
        const int ready = poll(&watched, 1, kPollMillis);
        if (cancel.cancelled()) {
            failCancelled(); // the child is ended on the way out
        }
        if (ready > 0) {
            const ssize_t got = read(readEnd.fd(), buffer.data(), buffer.size());
            // Zero means that no write end is open any more; a failed read is negative and is
            // tried again on the next turn.
            if (got == 0) {
                break;
            }
            if (got > 0) {
                output.append(buffer.data(), static_cast<std::size_t>(got));
            }
        }
        // An expected size of 0 turns the reports off and keeps the division defined. Until the
        // tool has created the file its size reads as 0; an image larger than expected stays at
        // 1.0.
        if (growth.progress && growth.expectedBytes > 0) {
            growth.progress(std::min(1.0, static_cast<double>(fileSize(growth.file)) /
                                              static_cast<double>(growth.expectedBytes)));
        }
    }
    // Waiting only after the pipe's end means that the tool cannot be stuck on a full pipe.
    const int status = child.wait();
    // A tool ended by a signal has no exit status and counts as failed too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        toolFailed(name, lastLines(output));
    }
    return output;
}

std::vector<Message> imagerWarnings(const std::string& output) {
    std::vector<Message> warnings;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.starts_with(kWarningPrefix)) {
            continue;
        }
        const ImagerWarning warning = imagerWarning(line.substr(kWarningPrefix.size()));
        // Throws at the first such warning, so the ones gathered before it are dropped.
        if (warning.losesFilm) {
            fail(ExitCode::Output, format("無法製作光碟映像：{}", warning.message.chinese),
                 format("cannot make the disc image: {}", warning.message.english));
        }
        // Compares the translated text, so two lines that differ only in details such as a track
        // number become one message if the table knows them. Unknown lines keep their wording and
        // merge only when identical.
        if (std::ranges::find(warnings, warning.message.english, &Message::english) ==
            warnings.end()) {
            warnings.push_back(warning.message);
        }
    }
    return warnings;
}

std::vector<Message> runVcdimager(const ImagerJob& job, const std::function<void(double)>& progress,
                                  const CancelToken& cancel) {
    // Values joined to their options and "--" before the film, so no name reads as an option.
    std::vector<std::string> args{"--type=vcd2", "--iso-volume-label=" + job.label,
                                  "--cue-file=" + job.cue, "--bin-file=" + job.bin};
    // A film on a single disc gets no album options.
    if (job.volumes > 1) {
        args.push_back("--info-album-id=" + job.album);
        args.push_back(format("--volume-count={}", job.volumes));
        args.push_back(format("--volume-number={}", job.volume));
    }
    args.push_back("--");
    args.push_back(job.mpeg);
    const std::string output =
        runTool(kProgram, std::move(args), {job.bin, job.expectedBinBytes, progress}, cancel);
    // Reached only when the tool has exited with 0, since runTool throws otherwise.
    return imagerWarnings(output);
}

std::int64_t fileSize(const std::string& path) {
    struct stat st {};
    // A file that does not exist yet gives 0 rather than an error, which runTool's progress relies
    // on.
    return stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

} // namespace velmora::encoder::disc
