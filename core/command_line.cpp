#include "core/command_line.h"

#include <cstddef>

namespace velmora {
namespace {

class LineBuilder {
public:
    explicit LineBuilder(std::string program) : line_(std::move(program)) { line_ += ' '; }

    LineBuilder& option(std::string_view text) {
        line_ += text;
        line_ += ' ';
        return *this;
    }
    LineBuilder& number(long long value) { return option(std::to_string(value)); }
    LineBuilder& path(std::string_view text) { return option(quoteArgument(text)); }

    std::string take() && { return std::move(line_); }

private:
    std::string line_;
};

bool on(Flag flag) {
    return flag != 0;
}

} // namespace

std::string buildEncoderCommandLine(const ConversionSettings& s) {
    LineBuilder line("velmora1");
    if (on(s.ignoreAviErrors)) {
        line.option("-e");
    }
    if (on(s.useParameterFile)) {
        line.option("-p").path(s.parameterFilePath);
    }
    if (!on(s.videoOnly) && on(s.forceStereo)) {
        line.option("-j");
    }
    // The unsigned settings go out as the signed 32-bit numbers they have always been.
    line.option("-m").number(static_cast<std::int32_t>(s.motionSearchLevel));
    if (on(s.videoCdMode)) {
        line.option("-v");
    } else {
        line.option("-s").number(s.systemKbits);
        line.option("-y").number(static_cast<std::int32_t>(s.vbvBufferSize));
        if (on(s.clipVideo)) {
            line.option("-c")
                .number(static_cast<std::int32_t>(s.clipWidth))
                .number(static_cast<std::int32_t>(s.clipHeight));
        }
        if (on(s.videoOnly)) {
            line.option("-n");
            if (on(s.forceFrameRate)) {
                line.option("-f").number(static_cast<long long>(s.frameRateIndex) + 1);
            }
        } else {
            line.option("-l").number(static_cast<long long>(s.audioLayerIndex) + 1);
            line.option("-a").number(audioBitrate(s.audioLayerIndex, s.audioBitrateIndex));
        }
    }
    std::string text = std::move(line).take();
    text += quoteArgument(s.inputPath);
    text += ' ';
    // An empty output stays a separate (empty) argument, so the encoder derives its own.
    text += quoteArgument(s.outputPath);
    return text;
}

std::string quoteArgument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string_view::npos) {
        return std::string(argument);
    }
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Backslashes before a quote are escapes, so each one is doubled, plus one for it.
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    // Trailing backslashes stand before the closing quote.
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

std::vector<std::string> splitCommandLine(std::string_view line) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (true) {
        while (i < line.size() && blank(line[i])) {
            ++i;
        }
        if (i >= line.size()) {
            break;
        }
        std::string argument;
        bool inQuotes = false;
        while (i < line.size() && (inQuotes || !blank(line[i]))) {
            if (line[i] == '\\') {
                std::size_t backslashes = 0;
                while (i < line.size() && line[i] == '\\') {
                    ++backslashes;
                    ++i;
                }
                if (i < line.size() && line[i] == '"') {
                    argument.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) {
                        argument += '"';
                        ++i;
                    }
                } else {
                    argument.append(backslashes, '\\');
                }
            } else if (line[i] == '"') {
                inQuotes = !inQuotes;
                ++i;
            } else {
                argument += line[i++];
            }
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

} // namespace velmora
