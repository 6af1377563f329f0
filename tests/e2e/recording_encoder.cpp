// Stands in for velmora1: writes its arguments, one a line, and the show mode it was
// given into "arguments.txt" beside itself, then ends.

#include <cstdlib>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return 1;
    }
    const auto target = self.parent_path() / "arguments.txt";
    const auto partial = self.parent_path() / "arguments.txt.part";
    {
        std::ofstream out(partial, std::ios::binary);
        for (int i = 0; i < argc; ++i) {
            out << argv[i] << '\n';
        }
        const char* show = std::getenv("VELMORA_SHOW_MODE");
        out << "VELMORA_SHOW_MODE=" << (show != nullptr ? show : "") << '\n';
        if (!out) {
            return 1;
        }
    }
    // Whoever waits for the file sees it whole or not at all.
    std::filesystem::rename(partial, target, error);
    return error ? 1 : 0;
}
