// Started by the launcher tests: writes its arguments (NUL-separated), the show mode it
// was given and its open descriptors to the file named by LAUNCHER_PROBE_OUT, then
// sleeps for LAUNCHER_PROBE_SLEEP seconds and marks the end with a ".done" file.
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* out = std::getenv("LAUNCHER_PROBE_OUT");
    if (out == nullptr) {
        return 2;
    }
    {
        std::string record;
        for (int i = 0; i < argc; ++i) {
            record += argv[i];
            record += '\0';
        }
        const char* showMode = std::getenv("VELMORA_SHOW_MODE");
        record += "show=";
        record += showMode ? showMode : "none";
        record += '\0';
        record += "fds=";
        if (DIR* fds = opendir("/proc/self/fd")) {
            const int own = dirfd(fds);
            while (const dirent* entry = readdir(fds)) {
                if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != own) {
                    record += entry->d_name;
                    record += ',';
                }
            }
            closedir(fds);
        }
        record += '\0';
        const std::string temporary = std::string(out) + ".part";
        std::ofstream(temporary, std::ios::binary) << record;
        std::rename(temporary.c_str(), out);
    }
    if (const char* seconds = std::getenv("LAUNCHER_PROBE_SLEEP")) {
        sleep(static_cast<unsigned>(std::atoi(seconds)));
        std::ofstream(std::string(out) + ".done") << "done";
    }
    return 0;
}
