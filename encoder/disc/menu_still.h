#pragma once

#include "encoder/cancel_token.h"
#include "encoder/setup/tv_system.h"

#include <string>
#include <vector>

namespace velmora::encoder::disc {

// One page of a disc's menu: its title and its films' names, numbered from `firstNumber`.
struct MenuPage {
    std::string title;
    std::vector<std::string> names;
    int firstNumber = 1;
    bool previous = false;
    bool next = false;
};
// The lines the page shows, names cut to fit: the title, "N. name" per film, then the keys.
std::vector<std::string> menuLines(const MenuPage& page);

// Draws the page with the product's font and writes it as a Video CD still picture (an
// MPEG-1 I-picture in a still's stream) to `path`. Throws EncoderError(Output) on failure.
void writeMenuStill(const MenuPage& page, const VideoCdPicture& format, const std::string& path,
                    const CancelToken& cancel);

} // namespace velmora::encoder::disc
