#pragma once

#include "encoder/layer1/fft.h"
#include "encoder/layer1/tables.h"

#include <array>
#include <cstdint>
#include <vector>

namespace velmora::layer1 {

// Psychoacoustic model 1: tonal and noise maskers from a 512-point spectrum, their spread over
// the Bark scale and the threshold in quiet give the signal-to-mask ratio of each subband.
class PsychoacousticModel1 {
public:
    static constexpr int kFftSize = PowerSpectrum512::kSize;
    static constexpr int kLines = kFftSize / 2;

    PsychoacousticModel1(int sampleRate, int bitrateKbpsPerChannel);

    // samples: kFftSize samples centred on the frame's subband samples.
    // scalefactorDb: 20 log10 of the scale factor chosen for each subband.
    void signalToMask(const float* samples, const std::array<float, kSubbands>& scalefactorDb,
                      std::array<float, kSubbands>& smr);

private:
    struct Masker {
        float bark;
        float levelDb;
        float power;
        int line;
        bool tonal;
    };

    void findTonalMaskers();
    void findNoiseMaskers();
    void decimateMaskers();
    void globalThreshold();

    PowerSpectrum512 fft_;
    std::array<float, kFftSize> window_{};
    std::array<float, kFftSize> windowed_{};
    std::array<float, PowerSpectrum512::kBins> power_{};
    // Lines already claimed by a tonal masker; the rest feed the noise maskers.
    std::array<bool, kLines + 1> claimed_{};
    std::array<std::uint8_t, kLines + 1> candidate_{};
    // How many lines each side a tonal maximum must stand above, by line.
    std::array<std::uint8_t, kLines + 1> reach_{};

    std::array<float, kLines + 1> bark_{};
    std::array<float, kLines + 1> quietPower_{};
    std::array<int, kLines + 1> criticalBand_{};
    // Line that stands for each critical band's noise masker: its geometric mean.
    std::vector<int> bandCentre_;
    // First line of each critical band (lines 1..255), with one past the end at the back.
    std::vector<int> bandFirst_;

    // The lines where the threshold is evaluated: every line low down, sparser higher up.
    std::vector<int> gridLine_;
    std::vector<float> gridBark_;
    std::vector<float> gridThreshold_;
    std::array<int, kSubbands + 1> gridOfSubband_{};
    // First grid point at or above each eighth of a Bark, so that a masker finds its reach
    // without a search.
    std::vector<int> gridAtBark_;

    std::vector<Masker> maskers_;
    std::vector<Masker> kept_;
};

} // namespace velmora::layer1
