#pragma once

#include "encoder/libav/owners.h"

#include <string>

namespace velmora::encoder {

// Runs each picture through a libavfilter graph of filters that give one picture for one.
class ColourFilters {
public:
    explicit ColourFilters(std::string description) : description_(std::move(description)) {}

    // The graph is made for the first picture and again whenever the size or format changes.
    av::Frame apply(const AVFrame* picture);

private:
    void build(const AVFrame* picture);

    std::string description_;
    av::FilterGraph graph_;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int format_ = -1;
};

} // namespace velmora::encoder
