// Sounds the writer stores compressed: a WAV image encoded to Ogg Vorbis by
// oggenc (vorbis-tools), through files in the temporary folder.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "GameData_Builder.h"

// Makes one round trip through disk: the WAV bytes go to a temporary file, oggenc encodes it to a
// second one, and that is read back before both are removed. The names carry the process id, so
// calls within one process share them and must not overlap. An empty result means failure.
std::vector<uint8_t> GameData_EncodeOgg(const std::vector<uint8_t>& wav, int quality, std::string* error)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string stem = (dir / ("datawriter_" + std::to_string(getpid()))).string();
    const std::string in = stem + ".wav";
    const std::string out = stem + ".ogg";
    // The stream is a temporary object, so the file is closed when this statement ends, before
    // oggenc opens it.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    const std::string command =
        "oggenc -Q -q " + std::to_string(quality) + " -o '" + out + "' '" + in + "' >/dev/null 2>&1";
    std::vector<uint8_t> bytes;
    if (std::system(command.c_str()) == 0) {
        std::ifstream file(out, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
    if (bytes.empty() && error) *error = "oggenc could not encode the sound (is vorbis-tools installed?)";
    return bytes;
}
