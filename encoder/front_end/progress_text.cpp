/*
 * Turns a run's counters and totals into short display text, keeping no state between calls. The
 * progress line averages its speed over the whole elapsed time and takes its ETA from
 * remainingSeconds, while the two summaries format the same three figures.
 */
#include "encoder/front_end/progress_text.h"

#include <cmath>
#include <cstdio>

namespace velmora::encoder {

double remainingSeconds(const Progress& progress) {
    if (progress.totalFrames <= 0 || progress.frames <= 0 || progress.elapsedSeconds <= 0) {
        return -1;
    }
    // 1000 of 3000 frames in 10 s leave 2000 × 10 / 1000 = 20 s; a count past the total gives 0,
    // since a negative result would mean unknown.
    const double left = static_cast<double>(progress.totalFrames - progress.frames);
    return std::max(0.0, left * progress.elapsedSeconds / static_cast<double>(progress.frames));
}

std::string progressLine(const Progress& progress, double frameRate) {
    const double fps = progress.elapsedSeconds > 0 ? progress.frames / progress.elapsedSeconds : 0;
    // Multiple of playback speed: 75 fps for a 25 fps film is 3.00×.
    const double speed = frameRate > 0 ? fps / frameRate : 0;
    char text[160];
    if (progress.totalFrames > 0) {
        const double percent =
            std::min(100.0, 100.0 * progress.frames / static_cast<double>(progress.totalFrames));
        std::snprintf(text, sizeof text, "%3.0f%%  %lld/%lld 幀 frames  %.1f fps  %.2f×  ETA %s",
                      percent, static_cast<long long>(progress.frames),
                      static_cast<long long>(progress.totalFrames), fps, speed,
                      clockText(remainingSeconds(progress)).c_str());
    } else {
        // Without a total there is neither a percentage nor an ETA.
        std::snprintf(text, sizeof text, "%lld 幀 frames  %.1f fps  %.2f×",
                      static_cast<long long>(progress.frames), fps, speed);
    }
    return text;
}

std::string summaryText(const Summary& summary) {
    char text[160];
    // Megabytes are decimal: 3,200,000 bytes print as 3.2 MB.
    std::snprintf(text, sizeof text, "%.1f MB, %s, %.0f kbit/s", summary.bytes / 1e6,
                  clockText(summary.seconds).c_str(), summary.averageKbits);
    return text;
}

std::string summaryChinese(const Summary& summary) {
    char text[160];
    std::snprintf(text, sizeof text, "%.1f MB，長度 %s，平均 %.0f kbit/s", summary.bytes / 1e6,
                  clockText(summary.seconds).c_str(), summary.averageKbits);
    return text;
}

} // namespace velmora::encoder
